#pragma once

// Where the program's file dialogs open. A dialog never opens in the
// working folder of the process (the program's folder when it was started
// from a menu): it opens in the folder given to it when that exists, else
// in the folder last chosen in a dialog of its kind during this run, else
// in a folder of the user's that suits the kind: the pictures folder of
// the desktop (XDG_PICTURES_DIR) for pictures, its documents folder
// (XDG_DOCUMENTS_DIR) for reports, else the home folder.
//
// Thread: the user-interface thread.

#include <QString>

class CDialogFolders
{
public:
    enum class Kind
    {
        Pictures, // captured pictures saved
        Copies,   // recordings copied
        Folders,  // folders chosen: recordings to open, output folders
        Reports,  // printed reports saved as PDF files
    };

    // The folder a dialog of the kind opens in (without a trailing '/').
    static QString Start(Kind kind, const QString& given = {});
    // The name in Start(kind): the path a save dialog proposes.
    static QString Proposed(Kind kind, const QString& name);
    // The user chose this file (its folder is kept) or folder.
    static void RememberFile(Kind kind, const QString& file);
    static void RememberFolder(Kind kind, const QString& folder);
};
