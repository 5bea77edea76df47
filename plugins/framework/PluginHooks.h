#pragma once

// What the shared plug-in glue asks of each plug-in, and the glue's helpers.

#include <string>

// Defined by each plug-in: its start and stop at AVFILE_Initialize and
// AVFILE_UnInitialize (0 for plug-ins with nothing to start), and the
// reading of its "config.ini" at load (the user's copy when there is one,
// else the file beside the plug-in).
int PluginInitialize();
int PluginUnInitialize();
void PluginReadConfig(const char* configPath);

// Defined once per framework generation (PluginGeneration.cpp): the line an
// export writes to the plug-in's log before it runs, named after the export.
void TraceExport(const char* exportName);

// A folder text that ends with a separator, as the searches expect.
std::string FolderText(const char* folder);
