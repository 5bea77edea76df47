#pragma once

// What the log-file library publishes (as exports.txt beside lists it);
// everything else in it is hidden.
#define QUEMBLY_API __attribute__((visibility("default")))
