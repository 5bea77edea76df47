#pragma once

// Showing outputs in the desktop's file manager, and choosing the folders
// they go to. A file is shown selected in its folder through the
// freedesktop file manager interface (org.freedesktop.FileManager1
// ShowItems over the session bus) when a file manager offers it, else its
// folder is opened; a folder is opened by the desktop's handler of
// folders. Nothing runs through a shell.
//
// Tests replace the file manager and the folder picker with handlers.
//
// Thread: the user-interface thread.

#include <functional>
#include <string>

class QWidget;

// Shows the file selected in its folder; nothing for an empty path.
void ShowInFileManager(const std::string& file);
// Opens the folder; nothing for an empty path.
void OpenInFileManager(const std::string& folder);

// While set, the two calls above hand their path to the handler instead
// (`select`: ShowInFileManager). Returns the handler replaced; an empty one
// gives the desktop back.
using FileManagerHandler = std::function<void(const std::string& path, bool select)>;
FileManagerHandler SetFileManagerHandler(FileManagerHandler handler);

// The folder picker of the output folders: the folder chosen, starting at
// `start`, ending in '/'; empty when the user cancelled. Returns the picker
// replaced; an empty one gives the program's folder dialog back.
using FolderPicker = std::function<std::string(QWidget* parent, const std::string& start)>;
std::string PickFolder(QWidget* parent, const std::string& start);
FolderPicker SetFolderPicker(FolderPicker picker);
