#pragma once

// The folder picker: the system's folder dialog (Qt's), opened at a given
// folder when it exists, answering the chosen folder or an empty text when
// the user cancels. The main window's open-folder command and the
// conversion and export dialogs use it.
//
// Thread: the user-interface thread.

#include "WinWindow.h"

#include <QString>

#include <functional>

class QWidget;

class CBrowseFolder
{
public:
    // Shows the dialog over owner with the title, opened at start; answers
    // the folder chosen, empty when cancelled.
    using Picker = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;

    virtual ~CBrowseFolder() = default;

    // The picker from now on (Qt's folder dialog by default; an empty one
    // restores it); returns the one it replaces. For tests.
    static Picker SetPicker(Picker picker);

    // initial (when not null) becomes the folder the picker opens at; while
    // it does not exist the picker opens where a folder was last chosen, else
    // at home (CDialogFolders). The answer is also kept as the last result.
    QString SelectFolder(const wchar_t* initial, HWND owner);
    // As SelectFolder, but a file may be chosen too (an image of a recorder
    // disk, which opens as a folder does); answers the folder or the file.
    QString SelectFolderOrFile(const wchar_t* initial, HWND owner);
    const QString& GetLastResult() const { return m_lastResult; }
    const QString& GetInitialFolder() const { return m_initialFolder; }

private:
    QString Select(const wchar_t* initial, HWND owner, bool files);

    QString m_lastResult;
    QString m_initialFolder;
};
