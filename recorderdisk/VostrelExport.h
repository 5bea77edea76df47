#pragma once

// What the recorder disk reader publishes; everything else in it is hidden.
#define VOSTREL_API extern "C" __attribute__((visibility("default")))
