#pragma once

// What the GPS-frame library publishes (the class CGpsFrameQor, as
// exports.txt beside lists it); everything else in it is hidden.
#define SORNET_API __attribute__((visibility("default")))
