#pragma once

// What the playback core publishes; everything else in it is hidden. Each
// published name is listed in exports.txt beside (the export check holds
// the two together).
#define TALVORE_API extern "C" __attribute__((visibility("default")))
