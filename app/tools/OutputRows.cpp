/*
 * Builds and drives the folder, output and progress rows of the conversion and export dialogs. The
 * constructor parents every control to the dialog and gives the fields their ids; Create sets the
 * texts and makes the buttons, and Place does nothing until Create has made the start button. The
 * dialog passes its commands to OnCommand, which handles only the folder and output buttons. The
 * controls are public, so the dialog sets the output text and progress directly.
 */
#include "OutputRows.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "Language.h"
#include "MsgBox.h"
#include "ReadProblemText.h"
#include "ToolDialogs.h"

namespace {

// The step between rows and the height of each field.
constexpr int kRow = 30;
constexpr int kHeight = 24;
// The width a folder's text is shown in within a message.
constexpr int kMessagePathWidth = 600;

} // namespace

COutputRows::COutputRows(QWidget* dialog)
    : folderLabel(dialog), folder(dialog), changeFolder(dialog), openFolder(dialog), outputLabel(dialog),
      output(dialog), showOutput(dialog), progress(dialog), startStop(dialog), m_dialog(dialog)
{
    mfcx::SetControlId(&folder, kFolderId);
    mfcx::SetControlId(&output, kOutputId);
    mfcx::SetControlId(&progress, kProgressId);
    folder.setReadOnly(true);
    output.setReadOnly(true);
    // Progress is a percentage; the GPS export sets 0 at start and 100 at its end.
    progress.setRange(0, 100);
    progress.setValue(0);
}

void COutputRows::Create(const std::string& folderText, LangId startText)
{
    CLanguage* language = CLanguage::GetInstance();
    folderLabel.setText(language->GetString(LangId::OutputFolderLabel));
    outputLabel.setText(language->GetString(LangId::OutputFileLabel));
    folder.setText(QString::fromStdString(folderText));
    // The buttons get the ids the dialog forwards to OnCommand; start and stop is 100 wide, which
    // Place leaves room for.
    CreateTextButton(changeFolder, m_dialog, kChangeFolderId, LangId::ChangeFolder);
    CreateTextButton(openFolder, m_dialog, kOpenFolderId, LangId::OpenItem);
    CreateTextButton(showOutput, m_dialog, kShowOutputId, LangId::OpenItem);
    CreateWideButton(startStop, m_dialog, kStartStopId, startText, 100);
}

void COutputRows::Place(int y, int left, int right, int labelWidth)
{
    // A resize can come before Create; without the start button nothing is placed.
    if (!startStop.IsCreated()) return;
    const int field = left + labelWidth;
    folderLabel.setGeometry(left, y, labelWidth, kHeight);
    // The folder field leaves 172 pixels for two buttons: with right 604, change sits at 438 and
    // open at 524, each one pixel above the row.
    folder.setGeometry(field, y, right - field - 172, kHeight);
    changeFolder.move(right - 166, y - 1);
    openFolder.move(right - 80, y - 1);
    y += kRow;
    outputLabel.setGeometry(left, y, labelWidth, kHeight);
    output.setGeometry(field, y, right - field - 86, kHeight);
    showOutput.move(right - 80, y - 1);
    y += kRow + 6;
    // The progress bar leaves 112 pixels for the start and stop button at right - 100.
    progress.setGeometry(left, y, right - left - 112, kHeight);
    startStop.move(right - 100, y - 1);
}

bool COutputRows::OnCommand(UINT id, const std::function<void(const std::string& folder)>& store)
{
    switch (id) {
    case kChangeFolderId: {
        const std::string chosen = ChooseOutputFolder(m_dialog, folder.text().toStdString());
        // An empty choice keeps the folder and stores nothing, yet the command still counts as
        // handled.
        if (chosen.empty()) return true;
        folder.setText(QString::fromStdString(chosen));
        store(chosen);
        return true;
    }
    case kOpenFolderId:
        OpenOutputFolder(folder.text().toStdString());
        return true;
    case kShowOutputId:
        ShowExistingFile(output.text().toStdString());
        return true;
    default:
        return false;
    }
}

void COutputRows::ShowRunning(bool running, LangId buttonText)
{
    startStop.SetText(CLanguage::GetInstance()->GetString(buttonText));
    // Only the change button is locked during a task; the open button stays usable.
    changeFolder.setEnabled(!running);
}

void COutputRows::ShowFolderUsed(const std::string& used,
                                 const std::optional<CSetting::RefusedFolder>& refused)
{
    folder.setText(QString::fromStdString(used));
    // Without a refused folder only the shown folder changes.
    if (!refused) return;
    // A folder's text may run to thousands of bytes: its middle gives way.
    const QString named = folder.fontMetrics().elidedText(QString::fromStdString(refused->folder),
                                                          Qt::ElideMiddle, kMessagePathWidth);
    CLanguage* language = CLanguage::GetInstance();
    // The message: why the settings' folder was refused, that folder cut to 600 pixels, then the
    // folder the outputs go to.
    ShowMessageBox(language->GetString(LangId::OutputFolderRefused).arg(WriteErrorWords(refused->error)) +
                   '\n' + named + '\n' + language->GetString(LangId::OutputsWrittenTo) + '\n' +
                   QString::fromStdString(used));
}
