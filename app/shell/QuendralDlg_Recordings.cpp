// The main window's copy and delete of recordings: the channel menu and the
// requests of the lists and the video view's panes, acting on the shown
// groups.

#include "DlgPanelVideo.h"
#include "QuendralDlg.h"
#include "RecordingCommands.h"
#include "WindowMessages.h"


// OnRecordingMessage uses m_recordings without a null check, so this must have run before any of
// its three messages arrive.
void CQuendralDlg::MakeRecordingCommands()
{
    CRecordingCommands::Host host;
    // The pointer stays valid for the commands' whole life: m_session is declared before
    // m_recordings, so it is destroyed after it.
    host.shown = &m_session.Shown();
    host.mainWnd = GetSafeHwnd();
    host.pluginName = [this] { return m_session.PluginName(); };
    host.stopPlaying = [this](int index) {
        CDlgVideo& video = m_panelVideo->GetVideoView();
        // Play stops only when the video view has that very group open, so acting on another group
        // leaves playback running.
        if (video.IsOpen() && video.GetCurFileIndex() == index) video.StopPlay();
    };
    host.groupChanged = [this](int index, const _tagRecGroupItem& before, const _tagRecGroup& kept) {
        // Handing the change to the session lets the panels that observe it redraw the group.
        m_session.UpdateGroup(index, before, kept);
    };
    m_recordings = std::make_unique<CRecordingCommands>(std::move(host));
}

bool CQuendralDlg::OnRecordingMessage(const mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_CHANNEL_MENU:
        m_recordings->ShowChannelMenu(static_cast<int>(msg.wParam), this);
        return true;
    case WM_DELETE_RECORDING:
        m_recordings->OnDeleteRequest(static_cast<UINT>(msg.wParam), static_cast<int>(msg.lParam),
                                      msg.Payload<RecordingRequest>());
        return true;
    case WM_COPY_RECORDING:
        m_recordings->OnCopyRequest(static_cast<UINT>(msg.wParam), static_cast<int>(msg.lParam),
                                    msg.Payload<RecordingRequest>());
        return true;
    default:
        return false;
    }
}
