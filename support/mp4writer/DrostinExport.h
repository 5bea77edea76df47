#pragma once

// What the MP4 writer library publishes (the MP4Writer* functions, as
// exports.txt beside lists them); everything else in it is hidden.
#define DROSTIN_API extern "C" __attribute__((visibility("default")))
