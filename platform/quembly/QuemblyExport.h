#pragma once

// What the log-file library publishes; everything else in it is hidden.
#define QUEMBLY_API __attribute__((visibility("default")))
