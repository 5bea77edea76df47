#pragma once

// What the H.265 decoder kit publishes; everything else in it is hidden.
#define H265KIT_API extern "C" __attribute__((visibility("default")))
