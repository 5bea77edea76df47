#pragma once

// Symbols of the platform layer are the only ones it publishes (each also
// listed in exports.txt beside, which the export check holds); it is one
// shared library so that its process-wide state (the debug-output sink, later
// the window registry) exists once per process.
#define WINPORT_API __attribute__((visibility("default")))
