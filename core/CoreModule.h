#pragma once

// Where the core finds its files: the folder of the module that holds the
// core (libtalvore.so; a test program that links the core's classes counts
// as that module), and its ini file.

#include <string>

// The module's folder, ending with '/'; empty when it cannot be told.
std::string GetCoreFolder();
// The core's ini file ("libtalvore.ini"): the user's copy when there is
// one, else the one beside the module.
std::string GetCoreIniPath();
