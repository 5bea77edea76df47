#include "BrowseFolder.h"

#include "DialogFolders.h"
#include "Language.h"
#include "WndCore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QString PickWithDialog(QWidget* owner, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

// The folder dialog that also lets a file be chosen: Qt's own dialog, since
// a folder dialog accepts folders only.
class FolderOrFileDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isFile()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

QString PickFolderOrFileWithDialog(QWidget* owner, const QString& title, const QString& start)
{
    FolderOrFileDialog dialog(owner, title, start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

CBrowseFolder::Picker& CurrentPicker()
{
    static CBrowseFolder::Picker picker = PickWithDialog;
    return picker;
}

bool g_pickerReplaced = false; // a test's picker answers for both kinds

} // namespace

CBrowseFolder::Picker CBrowseFolder::SetPicker(Picker picker)
{
    Picker old = std::move(CurrentPicker());
    g_pickerReplaced = static_cast<bool>(picker);
    CurrentPicker() = picker ? std::move(picker) : Picker(PickWithDialog);
    return old;
}

QString CBrowseFolder::SelectFolder(const wchar_t* initial, HWND owner)
{
    return Select(initial, owner, false);
}

QString CBrowseFolder::SelectFolderOrFile(const wchar_t* initial, HWND owner)
{
    return Select(initial, owner, true);
}

QString CBrowseFolder::Select(const wchar_t* initial, HWND owner, bool files)
{
    if (initial != nullptr) m_initialFolder = QString::fromWCharArray(initial);
    // A folder that is gone opens the dialog where the last one was chosen,
    // else at home.
    const QString start = CDialogFolders::Start(CDialogFolders::Kind::Folders, m_initialFolder);
    mfcx::WndCore* ownerWnd = owner != nullptr ? mfcx::WndCore::FromHandle(owner) : nullptr;
    const Picker& pick = files && !g_pickerReplaced ? Picker(PickFolderOrFileWithDialog) : CurrentPicker();
    const QString chosen = pick(ownerWnd != nullptr ? ownerWnd->Widget() : nullptr,
                                CLanguage::GetInstance()->GetString(LangId::OpenFolder), start);
    // Only a folder (or, when asked for, a file) of the file system counts.
    const QFileInfo info(chosen);
    const bool counts = !chosen.isEmpty() && (info.isDir() || (files && info.isFile()));
    m_lastResult = counts ? QDir::cleanPath(chosen) : QString();
    if (counts && info.isFile()) {
        CDialogFolders::RememberFile(CDialogFolders::Kind::Folders, m_lastResult);
    } else {
        CDialogFolders::RememberFolder(CDialogFolders::Kind::Folders, m_lastResult);
    }
    return m_lastResult;
}
