#pragma once

// Symbols of the platform layer are the only ones it publishes (each name
// listed in exports.txt beside, or it stays hidden); it is one
// shared library so that its process-wide state (the debug-output sink, later
// the window registry) exists once per process.
#define WINPORT_API __attribute__((visibility("default")))
