#pragma once

// Copy and delete of recordings, for the main window: removing a group from
// the list, deleting the files of one channel or of all channels of a group,
// and copying one channel's file where the user chooses (through the core,
// so that the format's plug-in copies its own file layout). The lists and
// the video view's pane menu ask for them with messages to the main window:
// WM_CHANNEL_MENU (the channel menu of a group), WM_DELETE_RECORDING and
// WM_COPY_RECORDING, whose payload (a RecordingRequest) names the channel
// and file the user chose.
//
// A copy runs on a worker of its own, shown in a window with its progress
// and a Cancel button (CDlgCopyProgress); several may run at once. The
// copy is written beside its target and renamed over it only when whole,
// so a copy cancelled, failed or cut short by the end of the program
// leaves the target as it was. The end of the commands (with the main
// window) cancels the copies that still run and waits for them.
//
// A group is named by its index in the shown groups (the list the senders
// show), and a request that names a channel or file the group no longer
// holds is dropped, so nothing is done to a group or file other than the
// one the user chose. A delete asks first, naming every file; it stops the
// group's playback before any file goes, removes regular files only (never
// a recorder disk's "Z://" path, a folder or a link's target) and reports
// each file. A copy onto the recording itself is refused.
//
// Thread: the user-interface thread.

#include "DlgCopyProgress.h"
#include "Message.h"
#include "RecGroupList.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

// What a lists or a pane asks to delete or copy: the group's slot, with the
// channel and file it showed there.
struct RecordingRequest
{
    int slot = 0;
    int channel = 0;
    std::string path;
};

class CRecordingCommands
{
public:
    // Menu commands of the channel menu.
    static constexpr UINT kRemoveFromList = 32799;
    static constexpr UINT kDeleteAll = 32798;
    static constexpr UINT kFirstDelete = 32789; // + slot 0..7
    static constexpr UINT kFirstCopy = 32800;   // + slot 0..7
    static constexpr int kMenuSlots = 8;

    // What the commands need of the main window.
    struct Host
    {
        CRecGroupList* shown = nullptr;          // the shown groups
        HWND mainWnd = nullptr;                  // receives WM_FILE_PANEL_REQUEST 1032
        std::function<const char*()> pluginName; // of the current search
        // Stops playing when the group at the index plays.
        std::function<void(int index)> stopPlaying;
        // The shown group at the index is left with `kept` after a delete:
        // the owner of the lists updates it there and in its other lists.
        std::function<void(int index, const _tagRecGroupItem& before, const _tagRecGroup& kept)> groupChanged;
    };

    explicit CRecordingCommands(Host host);
    // Cancels the copies that still run and waits for their workers.
    ~CRecordingCommands();
    CRecordingCommands(const CRecordingCommands&) = delete;
    CRecordingCommands& operator=(const CRecordingCommands&) = delete;

    // WM_CHANNEL_MENU: the group becomes the selected one and its channel
    // menu is shown at the cursor. Ignored for an index outside the list.
    void ShowChannelMenu(int index, QWidget* owner);
    // The menu itself (for the index given; its actions run the commands).
    std::unique_ptr<QMenu> BuildChannelMenu(int index, QWidget* owner);
    // WM_DELETE_RECORDING and WM_COPY_RECORDING: the command (32789 + slot,
    // 32800 + slot), the group index and the request, when it has one.
    void OnDeleteRequest(UINT command, int index, const RecordingRequest* request);
    void OnCopyRequest(UINT command, int index, const RecordingRequest* request);

    void RemoveFromList(int index);
    void DeleteAll(int index);
    void DeleteChannel(int index, int slot);
    // Asks where to copy the slot's file, then starts the copy (see above).
    void CopyChannel(int index, int slot);
    // Whether a copy still runs.
    bool IsCopying() const;

    // The copy's save dialog: the path chosen for the proposed path (the
    // file's name in the folder of the last copy, else home), or empty. The
    // program's file dialog by default; tests set their own.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    static SaveChooser SetSaveChooser(SaveChooser chooser);

private:
    // Deletes the slots that hold any of the paths (each file once); the
    // group keeps the rest, in order. Reports, then updates the lists.
    void DeleteFiles(int index, const std::vector<std::string>& paths);
    // Whether the request still names the group's slot.
    bool Matches(int index, const RecordingRequest& request) const;
    // A copy's window tells its end: the window goes, the user hears how
    // it ended.
    void OnCopyEnded(CDlgCopyProgress& window, CRecordingCopy::State state);

    Host m_host;
    QWidget* m_owner = nullptr; // the parent of the copy's save dialog and windows
    std::vector<std::unique_ptr<CDlgCopyProgress>> m_copies; // running, or ended and going
    QObject m_calls; // the context of calls queued to this object: they go with it
};

// Deletes the file when it is a regular file (a link, folder, device or
// recorder disk path is refused without being touched). 0, or the errno.
int DeleteRecordingFile(const std::string& path);
