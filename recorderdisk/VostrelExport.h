#pragma once

// What the recorder disk reader publishes; everything else in it is hidden.
#define VOSTREL_API extern "C" __attribute__((visibility("default")))
// The same for the functions published under their C++ names.
#define VOSTREL_CPP_API __attribute__((visibility("default")))
