#pragma once

// What the voice engine library publishes; everything else in it is hidden.
#define VOICE_API extern "C" __attribute__((visibility("default")))
