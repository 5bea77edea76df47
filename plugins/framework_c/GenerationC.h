#pragma once

// What a plug-in on the partner recorders' framework generation defines
// beside the hooks every plug-in has (PluginHooks.h).

// True when the export of that name writes its name as a level-2 log line
// before it runs.
bool PluginTracesExport(const char* exportName);
