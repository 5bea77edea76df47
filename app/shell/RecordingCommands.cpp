/*
 * Carries out the file panel's per-channel commands on the shown group list: removing a group,
 * deleting one or all channel files, and copying a channel file. Menu items and posted requests
 * end in the same DeleteChannel, DeleteAll or CopyChannel, and each looks the group up again by
 * index, so an index outside the list does nothing. Deletion asks first, makes the player stop
 * through the host, deletes each asked-for file once and reports every asked slot. It then hands
 * the shrunken group to groupChanged, or asks the main window to drop the group. Each copy runs in
 * its own modeless progress window, kept in m_copies until OnCopyEnded removes it.
 */
#include "RecordingCommands.h"

#include "Dialog.h"
#include "DialogFolders.h"
#include "FolderAlias.h"
#include "FolderUtil.h"
#include "Language.h"
#include "MsgBox.h"
#include "ReadProblemText.h"
#include "WindowMessages.h"

#include <QCursor>
#include <QFileDialog>
#include <QMenu>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace {

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

CRecordingCommands::SaveChooser& Chooser()
{
    // A function-local static holds the chooser set by SetSaveChooser; while it is empty,
    // CopyChannel uses the file dialog.
    static CRecordingCommands::SaveChooser chooser;
    return chooser;
}

QString ChooseWithDialog(QWidget* parent, const QString& proposed)
{
    QFileDialog dialog(parent, Text(LangId::CopyTitle), proposed, Text(LangId::AllFiles) + " (*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Cancelling, or accepting with no file selected, gives an empty string, which CopyChannel
    // takes as no copy.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

std::string NamePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = std::max(slash, backslash);
    // The name is the text after the last slash or backslash ("rec/ch1.avi" gives "ch1.avi"); a
    // path with neither separator gives an empty name.
    return last == nullptr ? std::string() : std::string(last + 1);
}

QString SlotLine(const _tagRecGroupItem& group, int slot, const std::string& text)
{
    // Channels are shown one-based: channel 0 reads as the channel word followed by 1.
    return Text(LangId::ChannelWord) + QString::number(group.channel[slot] + 1) + ':' +
           QString::fromStdString(CFolderAlias::Real(text));
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    std::error_code error;
    // A comparison that fails, such as with a target that does not exist yet, counts as different
    // files.
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

int DeleteRecordingFile(const std::string& path)
{
    // Empty and virtual-disk paths are refused with EINVAL, the same code as a non-regular file,
    // so ReadErrorWords words them as not a regular file.
    if (path.empty() || IsVirtualDiskPath(path.c_str())) return EINVAL;
    struct stat status{};
    // lstat does not follow links, so a symbolic link fails the regular-file test below and is
    // left alone rather than its target being deleted.
    if (lstat(path.c_str(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

CRecordingCommands::CRecordingCommands(Host host) : m_host(std::move(host)) {}

CRecordingCommands::~CRecordingCommands() = default;

bool CRecordingCommands::IsCopying() const
{
    return std::any_of(m_copies.begin(), m_copies.end(), [](const std::unique_ptr<CDlgCopyProgress>& window) {
        // Only copies still running count; a window whose copy has ended but which has not yet
        // been erased does not.
        return window->Copy().GetState() == CRecordingCopy::State::Running;
    });
}

CRecordingCommands::SaveChooser CRecordingCommands::SetSaveChooser(SaveChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

std::unique_ptr<QMenu> CRecordingCommands::BuildChannelMenu(int index, QWidget* owner)
{
    // The owner is remembered for CopyChannel's chooser and progress window, which come later from
    // the menu actions.
    m_owner = owner;
    const _tagRecGroupItem* group = m_host.shown->At(index);
    if (group == nullptr) return nullptr;
    auto menu = std::make_unique<QMenu>(owner);
    menu->addAction(Text(LangId::RemoveFromList), [this, index] { RemoveFromList(index); })->setData(kRemoveFromList);
    QMenu* copy = menu->addMenu(Text(LangId::Copy));
    QMenu* remove = menu->addMenu(Text(LangId::Delete));
    remove->addAction(Text(LangId::AllChannels), [this, index] { DeleteAll(index); })->setData(kDeleteAll);
    for (int slot = 0; slot < group->count && slot < kMaxGroupChannels; ++slot) {
        // A slot whose path has no folder gets no item.
        const std::string name = NamePart(group->path[slot]);
        if (name.empty()) continue;
        const QString label = SlotLine(*group, slot, name);
        QAction* copyItem = copy->addAction(label, [this, index, slot] { CopyChannel(index, slot); });
        QAction* deleteItem = remove->addAction(label, [this, index, slot] { DeleteChannel(index, slot); });
        // Only the first kMenuSlots slots carry command data, so the command-number route of
        // OnDeleteRequest and OnCopyRequest reaches no later slot; their menu actions still work.
        if (slot < kMenuSlots) {
            copyItem->setData(kFirstCopy + slot);
            deleteItem->setData(kFirstDelete + slot);
        }
    }
    return menu;
}

void CRecordingCommands::ShowChannelMenu(int index, QWidget* owner)
{
    std::unique_ptr<QMenu> menu = BuildChannelMenu(index, owner);
    if (menu) menu->exec(QCursor::pos());
}

bool CRecordingCommands::Matches(int index, const RecordingRequest& request) const
{
    const _tagRecGroupItem* group = m_host.shown->At(index);
    // A request acts only while the slot still holds the same channel and path, so a request built
    // against an older list does nothing.
    return group != nullptr && request.slot >= 0 && request.slot < group->count &&
           group->channel[request.slot] == request.channel && request.path == group->path[request.slot];
}

void CRecordingCommands::OnDeleteRequest(UINT command, int index, const RecordingRequest* request)
{
    if (request != nullptr) {
        if (Matches(index, *request)) DeleteChannel(index, request->slot);
        return;
    }
    // Without a request the command number picks the slot: kFirstDelete + 2 deletes slot 2.
    if (command >= kFirstDelete && command < kFirstDelete + kMenuSlots)
        DeleteChannel(index, static_cast<int>(command - kFirstDelete));
}

void CRecordingCommands::OnCopyRequest(UINT command, int index, const RecordingRequest* request)
{
    if (request != nullptr) {
        if (Matches(index, *request)) CopyChannel(index, request->slot);
        return;
    }
    if (command >= kFirstCopy && command < kFirstCopy + kMenuSlots)
        CopyChannel(index, static_cast<int>(command - kFirstCopy));
}

void CRecordingCommands::RemoveFromList(int index)
{
    if (m_host.shown->At(index) == nullptr) return;
    // Removal is left to the main window: command 1032 with index + 1 as the parameter, so group 0
    // is sent as 1.
    mfcx::PostMsg(m_host.mainWnd, WM_FILE_PANEL_REQUEST, 1032, index + 1);
}

void CRecordingCommands::DeleteAll(int index)
{
    const _tagRecGroupItem* group = m_host.shown->At(index);
    if (group == nullptr) return;
    QString question;
    std::vector<std::string> paths;
    for (int slot = 0; slot < group->count; ++slot) {
        question += SlotLine(*group, slot, group->path[slot]) + '\n';
        paths.emplace_back(group->path[slot]);
    }
    if (ShowMessageBox(question + '\n' + Text(LangId::DeleteQuestion), MB_OKCANCEL) != mfcx::kIdOk) return;
    DeleteFiles(index, paths);
}

void CRecordingCommands::DeleteChannel(int index, int slot)
{
    const _tagRecGroupItem* group = m_host.shown->At(index);
    // A slot past the group's channels holds nothing the user was shown.
    if (group == nullptr || slot < 0 || slot >= group->count) return;
    const QString question = SlotLine(*group, slot, group->path[slot]) + "\n\n" + Text(LangId::DeleteQuestion);
    if (ShowMessageBox(question, MB_OKCANCEL) != mfcx::kIdOk) return;
    DeleteFiles(index, {group->path[slot]});
}

void CRecordingCommands::DeleteFiles(int index, const std::vector<std::string>& paths)
{
    // The player lets go of the files first.
    if (m_host.stopPlaying) m_host.stopPlaying(index);
    const _tagRecGroupItem* group = m_host.shown->At(index);
    if (group == nullptr) return;
    const _tagRecGroupItem before = *group;
    _tagRecGroup kept{};
    // kept starts as the record part of the entry; only its path and channel slots are rebuilt
    // below.
    std::memcpy(&kept, &before, sizeof(_tagRecGroup));
    kept.count = 0;
    std::set<std::string> deleted;
    std::map<std::string, int> failed;
    QString report;
    for (int slot = 0; slot < before.count; ++slot) {
        const std::string path = before.path[slot];
        const bool asked = std::find(paths.begin(), paths.end(), path) != paths.end();
        // A path listed in several slots is deleted once, and later slots reuse the first outcome.
        if (asked && !deleted.count(path) && !failed.count(path)) {
            const int error = DeleteRecordingFile(path);
            if (error == 0) {
                deleted.insert(path);
            } else {
                failed[path] = error;
            }
        }
        // Deleted slots are reported and dropped; a failed one is reported with its reason and
        // kept.
        if (asked && deleted.count(path)) {
            report +=
                QString::fromStdString(CFolderAlias::Real(path)) + ' ' + Text(LangId::FileDeleted) + '\n';
            continue;
        }
        if (asked) {
            report += QString::fromStdString(CFolderAlias::Real(path)) + ' ' + Text(LangId::FileNotDeleted) +
                      " (" + ReadErrorWords(failed[path]) + ")\n";
        }
        // The slot stays, moved down to the next kept place.
        std::memcpy(kept.path[kept.count], before.path[slot], MAX_PATH);
        kept.channel[kept.count] = before.channel[slot];
        ++kept.count;
    }
    // Slots past the kept count are zeroed, so no deleted path lingers beyond count. Example: with
    // three slots and slot 1 deleted, slots 0 and 2 become 0 and 1, and slot 2 is cleared.
    for (int slot = kept.count; slot < kMaxGroupChannels; ++slot) {
        std::memset(kept.path[slot], 0, MAX_PATH);
        kept.channel[slot] = 0;
    }
    // The report is shown before the list is changed.
    ShowMessageBox(report);
    if (kept.count > 0) {
        if (m_host.groupChanged) m_host.groupChanged(index, before, kept);
    } else {
        // With no file left, the group leaves the list the same way as in RemoveFromList.
        mfcx::PostMsg(m_host.mainWnd, WM_FILE_PANEL_REQUEST, 1032, index + 1);
    }
}

void CRecordingCommands::CopyChannel(int index, int slot)
{
    const _tagRecGroupItem* group = m_host.shown->At(index);
    if (group == nullptr || slot < 0 || slot >= group->count) return;
    const std::string source = group->path[slot];
    const QString proposed =
        CDialogFolders::Proposed(CDialogFolders::Kind::Copies, QString::fromStdString(NamePart(source.c_str())));
    // A chooser set through SetSaveChooser takes the place of the dialog.
    const QString chosen = Chooser() ? Chooser()(m_owner, proposed) : ChooseWithDialog(m_owner, proposed);
    if (chosen.isEmpty()) return;
    // The chosen file is remembered for the next proposal even when the copy is then refused as a
    // copy onto itself.
    CDialogFolders::RememberFile(CDialogFolders::Kind::Copies, chosen);
    const std::string target = chosen.toStdString();
    // Copying a recording onto itself would destroy it.
    if (SameFile(source, target)) {
        ShowMessageBox(LangId::CopyOntoItself);
        return;
    }
    // An empty plug-in name is passed when the host supplies none.
    const char* plugin = m_host.pluginName ? m_host.pluginName() : nullptr;
    // A worker copies, with its own window: gigabytes going to a slow stick
    // hold no window of the program.
    auto copy = std::make_unique<CRecordingCopy>(plugin != nullptr ? plugin : "", source, target);
    auto window = std::make_unique<CDlgCopyProgress>(
        std::move(copy), [this](CDlgCopyProgress& ended, CRecordingCopy::State state) { OnCopyEnded(ended, state); },
        m_owner);
    // The window is centred on the owner's top-level window only when it was created and an owner
    // exists; it goes into m_copies either way.
    if (window->CreateModeless(m_owner) && m_owner != nullptr)
        window->move(m_owner->window()->geometry().center() - window->rect().center());
    m_copies.push_back(std::move(window));
}

void CRecordingCommands::OnCopyEnded(CDlgCopyProgress& window, CRecordingCopy::State state)
{
    // The window is hidden now and deleted later by the queued call.
    window.hide();
    // Once the window's own call has returned: the window goes, then the
    // user hears how the copy ended (a cancelled one left no file behind).
    const QString target = QString::fromStdString(window.Copy().Target());
    QMetaObject::invokeMethod(
        &m_calls,
        [this, ended = &window, state, target] {
            // The window is matched by address; erasing its unique_ptr destroys the window.
            std::erase_if(m_copies, [ended](const std::unique_ptr<CDlgCopyProgress>& w) { return w.get() == ended; });
            // Any state other than these three shows nothing.
            if (state == CRecordingCopy::State::Copied) ShowMessageBox(Text(LangId::FileCopied));
            if (state == CRecordingCopy::State::Failed) ShowMessageBox(Text(LangId::FileNotCopied) + '\n' + target);
            if (state == CRecordingCopy::State::Cancelled)
                ShowMessageBox(Text(LangId::CopyCancelled) + '\n' + target);
        },
        Qt::QueuedConnection);
}
