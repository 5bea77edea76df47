#pragma once

// What the voice engine library publishes (as exports.txt beside lists it);
// everything else in it is hidden.
#define VOICE_API extern "C" __attribute__((visibility("default")))
