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

CBrowseFolder::Picker& CurrentPicker()
{
    static CBrowseFolder::Picker picker = PickWithDialog;
    return picker;
}

} // namespace

CBrowseFolder::Picker CBrowseFolder::SetPicker(Picker picker)
{
    Picker old = std::move(CurrentPicker());
    CurrentPicker() = picker ? std::move(picker) : Picker(PickWithDialog);
    return old;
}

QString CBrowseFolder::SelectFolder(const wchar_t* initial, HWND owner)
{
    if (initial != nullptr) m_initialFolder = QString::fromWCharArray(initial);
    // A folder that is gone opens the dialog where the last one was chosen,
    // else at home.
    const QString start = CDialogFolders::Start(CDialogFolders::Kind::Folders, m_initialFolder);
    mfcx::WndCore* ownerWnd = owner != nullptr ? mfcx::WndCore::FromHandle(owner) : nullptr;
    const QString chosen = CurrentPicker()(ownerWnd != nullptr ? ownerWnd->Widget() : nullptr,
                                           CLanguage::GetInstance()->GetString(LangId::OpenFolder), start);
    // Only a folder of the file system counts.
    m_lastResult = !chosen.isEmpty() && QFileInfo(chosen).isDir() ? QDir::cleanPath(chosen) : QString();
    CDialogFolders::RememberFolder(CDialogFolders::Kind::Folders, m_lastResult);
    return m_lastResult;
}
