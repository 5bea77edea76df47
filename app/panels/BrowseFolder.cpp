#include "BrowseFolder.h"

#include "DialogFolders.h"
#include "Language.h"
#include "WndCore.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace {

QString PickWithDialog(QWidget* owner, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

// The folder dialog that also lets a file (a disk image) be chosen: Qt's
// own dialog, since a folder dialog accepts folders only. Its Choose
// button, which a folder dialog greys while a file is chosen, stays
// enabled for a file.
class FolderOrFileDialog final : public QFileDialog
{
public:
    FolderOrFileDialog(QWidget* owner, const QString& title, const QString& start) : QFileDialog(owner, title, start)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        if (auto* buttons = findChild<QDialogButtonBox*>()) m_choose = buttons->button(QDialogButtonBox::Open);
        if (m_choose != nullptr) m_choose->installEventFilter(this);
    }

protected:
    void accept() override
    {
        if (FileChosen()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_choose && event->type() == QEvent::EnabledChange && !m_choose->isEnabled() && FileChosen())
            m_choose->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

private:
    bool FileChosen() const
    {
        const QStringList chosen = selectedFiles();
        return chosen.size() == 1 && QFileInfo(chosen.front()).isFile();
    }

    QPushButton* m_choose = nullptr;
};

QString PickFolderOrFileWithDialog(QWidget* owner, const QString& title, const QString& start)
{
    FolderOrFileDialog dialog(owner, title, start);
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
