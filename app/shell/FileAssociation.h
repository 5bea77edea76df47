#pragma once

// File associations, the freedesktop way and for the user alone: a
// recording type is a MIME type of its own ("application/x-zorvane-264" for
// the type name "ZORVANE.264"), declared by a shared-mime-info package that
// maps the extension to it, opened by the program's desktop entry
// (ZorvanePlayer.desktop, which lists the types it opens), and made the
// type's default in the user's mimeapps.list. The files live in
// $XDG_DATA_HOME (applications/, mime/packages/) and $XDG_CONFIG_HOME
// (mimeapps.list); nothing outside the user's folders changes.
//
// Extensions are ".264"-like: a dot and 1 to 32 letters, digits, '_', '+'
// or '-'; anything else is refused.
//
// Thread: the user-interface thread.

#include <string>

// 1 when the extension maps to the type, the type's default is the
// program's desktop entry, and that entry opens it with `programPath`; 0
// otherwise (also for a refused extension).
int IsFileAssociated(const std::string& extension, const std::string& typeName, const std::string& programPath);
// Makes the extension open with the program: the type's package (with the
// description), the desktop entry (with the icon) and the default; then
// the desktop's databases are told. False when a file could not be written.
bool RegisterFileAssociation(const std::string& extension, const std::string& programPath,
                             const std::string& typeName, const std::string& iconPath,
                             const std::string& description);
// Undoes RegisterFileAssociation for the type; entries of other programs
// stay. False when a file could not be changed.
bool RemoveFileAssociation(const std::string& extension, const std::string& typeName);

// Whether the text is an extension as above.
bool IsExtension(const std::string& extension);

// The MIME type of a type name: "application/x-" and the name in lower case
// with every other character than a letter or digit as '-'.
std::string MimeTypeOf(const std::string& typeName);
// The desktop entry's command for the program: the path quoted as the
// desktop entry format asks, then the file argument.
std::string DesktopExecOf(const std::string& programPath);
