#pragma once

// What the GPS export library publishes (as exports.txt beside lists it);
// everything else in it is hidden.
#define HORVEND_API extern "C" __attribute__((visibility("default")))
