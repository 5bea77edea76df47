#pragma once

// The rows at the bottom of the conversion and export dialogs: the output
// folder with its change and open buttons, the current output file with
// its show button, and the progress bar with the start and stop button.
// The controls are children of the dialog; the dialog hands the rows its
// button commands.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "LanguageIds.h"
#include "Setting.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <functional>
#include <optional>
#include <string>

class COutputRows
{
public:
    static constexpr UINT kFolderId = 1001;
    static constexpr UINT kChangeFolderId = 1002;
    static constexpr UINT kOpenFolderId = 1006;
    static constexpr UINT kOutputId = 1009;
    static constexpr UINT kShowOutputId = 1010;
    static constexpr UINT kProgressId = 1014;
    static constexpr UINT kStartStopId = 1011;

    explicit COutputRows(QWidget* dialog);

    // The texts and buttons, the folder shown, the start button's text.
    void Create(const std::string& folder, LangId startText);
    // Places the rows from y down between the margins, the labels
    // labelWidth wide.
    void Place(int y, int left, int right, int labelWidth);
    // The folder buttons and the show button; a folder chosen is shown and
    // handed to `store`. False for another command.
    bool OnCommand(UINT id, const std::function<void(const std::string& folder)>& store);
    // The start button's text and the folder button while a task runs.
    void ShowRunning(bool running, LangId buttonText);
    // Shows the folder the outputs go to; when it stands in for a folder of
    // the settings that could not be used, the user is told why.
    void ShowFolderUsed(const std::string& used, const std::optional<CSetting::RefusedFolder>& refused);

    QLabel folderLabel;
    QLineEdit folder;
    CCxButton changeFolder;
    CCxButton openFolder;
    QLabel outputLabel;
    QLineEdit output;
    CCxButton showOutput;
    QProgressBar progress;
    CCxButton startStop;

private:
    QWidget* m_dialog;
};
