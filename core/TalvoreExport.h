#pragma once

// What the playback core publishes; everything else in it is hidden.
#define TALVORE_API extern "C" __attribute__((visibility("default")))
