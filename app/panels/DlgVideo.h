#pragma once

// The multi-channel video view: sixteen channel panes laid out by a pane
// arrangement, and one player that drives the playback core. It plays a
// group of the main window's group list (up to 16 channels on one clock,
// channel i in pane i), plays the next group at the end (or the first again
// with the LOOP setting), and stops. The panes ask it for the play state
// and hand it their commands (active pane, layouts, mirroring, full
// screen, delete and copy requests).
//
// Thread: the user-interface thread. The core's end callback only posts.

#include "AVPlayer.h"
#include "ArrangeWindow.h"
#include "Dialog.h"
#include "WndVideo.h"

#include <array>
#include <memory>

class CQuendralDlg;
class CRecGroupList;

class CDlgVideo : public mfcx::Dialog
{
public:
    static constexpr int kPaneCount = 16;
    static constexpr UINT kFirstPaneId = 1101;

    explicit CDlgVideo(QWidget* parent = nullptr);
    ~CDlgVideo() override;

    // The groups it plays: the main window's list, kept by reference (it
    // outlives the view). A new list makes its first group the current one.
    void SetGroupList(CRecGroupList* list);
    const CRecGroupList* GetFileList() const { return m_list; }
    int GetCurFileIndex() const { return m_current; }
    // The current group; null when the index is outside the list.
    const _tagRecGroupItem* GetCurrentGroup() const;
    // Channels of the current group (0 without one).
    int GetChannelCount() const;
    void SetPluginName(const char* name) { m_player.SetPluginName(name); }
    CAVPlayer& GetPlayer() { return m_player; }
    bool IsOpen() const { return m_player.IsOpen(); }

    // Plays group `index` of the list; false for an index outside it or a
    // group that cannot be opened (the user is told unless a password was
    // refused).
    bool PlayFileAt(int index);
    // Plays the first group holding the file (the exact path first, then
    // the path in another letter case); false when none holds it.
    bool PlayFileByPath(const char* path);
    void StopPlay();
    const _tagTerminalInfo& GetTerminalInfo() const { return m_terminal; }
    const _tagRecFileInfo& GetFileInfo() const { return m_fileInfo; }
    bool IsFullScreen() const { return m_fullScreen; }
    void SetFullScreen(bool on);

    // Panes.
    CWndVideo* GetVideoWnd(int index);
    // Pane i becomes the active pane (the red border); the sound follows it
    // while a group plays with sound on.
    void SetActiveWnd(int index);
    int GetActiveIndex() const { return m_active; }
    // Pane i alone, or back to the grid.
    void ToggleMaximizeWnd(int index);
    void RefitAllWnds();
    // Layout code 10 shows the active pane alone; other codes lay out the
    // grid.
    void ArrangeWnds(int code);
    void SetSplit1();
    void SetSplit4();
    void SetSplit9();
    void SetSplit16();
    const CArrangeWindow& GetArrangement() const { return m_arrange; }

    // Mirroring of channels, kept across groups.
    void ToggleMirror(int channel);
    bool IsMirrored(int channel) const;
    bool AreAllMirrored() const;
    void ToggleMirrorAll();
    // The main window's full screen.
    void ToggleFullScreen();
    // Asks the main window to delete or copy the file of the channel slot
    // of the current group (WM_DELETE_RECORDING, WM_COPY_RECORDING).
    void RequestDelete(int slot);
    void RequestCopy(int slot);

    // The rectangle the panes share.
    mfcx::Rect VideoArea() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    bool PlayFiles(const _tagRecGroup& group);
    // The channel whose sound plays: the active pane's when the group has
    // it, else 0.
    int SoundChannel() const;
    void OnVideoInitDraw(int channel);
    void OnPlayEnd();
    void Layout();
    CQuendralDlg* MainWnd() const;

    static int __stdcall OnEndCallback(int code, void* user);

    std::array<std::unique_ptr<CWndVideo>, kPaneCount> m_panes;
    CArrangeWindow m_arrange;
    std::array<bool, kPaneCount> m_mirrored{};
    int m_active = 0;
    bool m_fullScreen = false;
    bool m_soundOn = true;
    CAVPlayer m_player;
    _tagTerminalInfo m_terminal{};
    _tagRecFileInfo m_fileInfo{};
    CRecGroupList* m_list = nullptr; // not owned
    int m_listener = 0;              // the id of this view's listener on m_list
    int m_current = 0;
    int m_layoutCode = 20; // the layout asked for last
};
