#pragma once

// What the playback core publishes; everything else in it is hidden. A
// published name is listed in exports.txt beside, or it stays hidden too.
#define TALVORE_API extern "C" __attribute__((visibility("default")))
