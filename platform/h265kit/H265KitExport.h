#pragma once

// What the H.265 decoder kit publishes (as exports.txt beside lists it);
// everything else in it is hidden.
#define H265KIT_API extern "C" __attribute__((visibility("default")))
