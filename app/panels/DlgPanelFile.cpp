/*
 * Lays out and runs the file-mode panel. LayoutFor turns the client rectangle and the settings
 * into rectangles, and Relayout moves the day navigator, the filter panel, the preview pages or
 * file list, and the recording strip into them. SetSession puts one listener on the search session
 * and one on its shown group list: ShowFindings pushes the days, date, plug-in name and left-out
 * files, and OnShownChanged rebuilds the strip and, on a reset, loads the first preview page.
 * Filter commands become WM_FILE_PANEL_REQUEST posts to the top-level window. The free functions
 * draw the frame that the video panel shares and centre windows.
 */
#include "DlgPanelFile.h"

#include "DlgTop.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "QuendralDlg.h"
#include "SearchSession.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr COLORREF kFrameColour = RGB(127, 127, 127);
constexpr COLORREF kBarBottomColour = RGB(183, 183, 183);
constexpr int kCalendarWidth = 172;
constexpr int kListLeft = 175;
constexpr int kLeastStripHeight = 130;

} // namespace

// Example: client (0,0,800,600), no alarm types, strip shown, filterAsks 0. Then H 600, strip
// max(120,130)=130, filter 80, calendar (3,5,175,464), filter (175,5,797,85), list
// (175,85,797,464) and strip (3,466,797,596).
CDlgPanelFile::Layout CDlgPanelFile::LayoutFor(const mfcx::Rect& client, bool showAlarmType, bool showTimeChannel,
                                               int filterAsks)
{
    const int L = client.left;
    const int T = client.top;
    const int R = client.right;
    const int B = client.bottom;
    const int H = B - T;
    // The recording strip takes a fifth, but at least what shows its rows
    // and their labels apart under the axis.
    const int strip = std::max(static_cast<int>(H * 0.2), kLeastStripHeight);
    // The filter panel's own request wins only when it is higher; for example, 130 asked with
    // alarm types shown gives 130, and 100 gives 114.
    const int filter = std::max(showAlarmType ? 114 : 80, filterAsks);
    Layout layout;
    // A height of H - strip - 11 ends the calendar at B - strip - 6, which is the same bottom that
    // listEnd gets when the strip is shown.
    layout.calendar = mfcx::Rect(L + 3, T + 5, L + 3 + kCalendarWidth, T + 5 + (H - strip - 11));
    layout.filter = mfcx::Rect(L + kListLeft, T + 5, R - 3, T + 5 + filter);
    const int bottom = B - 4;
    int listEnd = bottom;
    if (showTimeChannel) {
        listEnd = bottom - strip - 2;
    } else {
        // The strip rectangle is still computed below, but stripShown false makes Relayout hide
        // the strip window.
        layout.calendar.bottom = bottom;
        layout.stripShown = false;
    }
    layout.list = mfcx::Rect(L + kListLeft, T + 5 + filter, R - 3, listEnd);
    layout.strip = mfcx::Rect(L + 3, bottom - strip, R - 3, bottom);
    return layout;
}

CDlgPanelFile::CDlgPanelFile(QWidget* parent) : mfcx::Dialog(parent)
{
}

CDlgPanelFile::~CDlgPanelFile()
{
    DropSession();
}

void CDlgPanelFile::SetSession(CSearchSession* session)
{
    // Removing the old listeners first means repeated calls never leave callbacks into this panel
    // on an earlier session; a null session leaves the panel unbound.
    DropSession();
    m_session = session;
    if (m_session == nullptr) return;
    // The preview pages listen first: a change of the list makes their load
    // stale before this panel starts the next one.
    if (m_preview) m_preview->SetFileList(&m_session->Shown());
    // Both listener ids are kept only so that DropSession can remove them.
    m_sessionListener = m_session->AddListener([this](CSearchSession::Change) { ShowFindings(); });
    m_shownListener = m_session->Shown().AddListener(
        [this](CRecGroupList::Change change, int) { OnShownChanged(static_cast<int>(change)); });
    ShowFindings();
}

void CDlgPanelFile::DropSession()
{
    // This is a no-op without a session, so the destructor and OnDestroy can both call it.
    if (m_session == nullptr) return;
    m_session->RemoveListener(m_sessionListener);
    m_session->Shown().RemoveListener(m_shownListener);
    m_session = nullptr;
}

void CDlgPanelFile::ShowFindings()
{
    // This dereferences m_session without a check; it is reached only from SetSession after its
    // null test or from that session's listener.
    const CSearchSession& session = *m_session;
    m_calendar.SetRecordDays(session.Days(), session.Groups());
    // Year 0 means the session has no date, so the navigator keeps its current date.
    if (const RecDate date = session.Date(); date.year != 0) SetDate(date);
    if (!m_preview) return;
    m_preview->SetPluginName(session.PluginName());
    m_preview->GetProblemsLink()->SetProblems(session.LeftOut());
}

void CDlgPanelFile::OnShownChanged(int change)
{
    const auto what = static_cast<CRecGroupList::Change>(change);
    // A group's picture or damage mark is the pages' own to show.
    if (what == CRecGroupList::Change::Updated) return;
    const CRecGroupList& shown = m_session->Shown();
    m_channelRecord.SetRecordList(&shown.Items());
    // An empty list clears the strip and never starts a preview load.
    if (shown.Count() == 0) {
        m_channelRecord.ClearRecords();
        return;
    }
    m_channelRecord.ResetRows();
    m_channelRecord.LoadRecords();
    // Only Reset, a whole new list, loads previews; other non-Updated changes stop after the strip
    // has reloaded its rows.
    if (what != CRecGroupList::Change::Reset) return;
    if (m_preview) {
        m_preview->LoadPreviewPage();
    } else {
        // Without preview pages the done message is posted to itself, so OnMessage still asks the
        // parent to reload its picker.
        mfcx::PostMsg(GetSafeHwnd(), WM_PREVIEW_PAGE_DONE);
    }
}

bool CDlgPanelFile::OnInitDialog()
{
    m_preview = std::make_unique<CDlgPreview>();
    // The preview pages and the filter panel are optional: when Create fails the pointer is reset,
    // and the forwarding methods below check it.
    if (!m_preview->Create(this, mfcx::Rect(), kPreviewId, true)) m_preview.reset();
    m_calendar.Create(this, mfcx::Rect(), kCalendarId, true);
    m_filter = std::make_unique<CDlgFileType>();
    if (!m_filter->Create(this, mfcx::Rect(), kFilterId, true)) m_filter.reset();
    m_channelRecord.Create(this, mfcx::Rect(), kChannelRecordId, true);
    // The children were created with empty rectangles; this places them.
    Relayout();
    return true;
}

void CDlgPanelFile::OnDestroy()
{
    // Listeners are removed first, so no session change can reach the children being destroyed
    // below.
    DropSession();
    for (mfcx::Dialog* dialog : {static_cast<mfcx::Dialog*>(m_preview.get()), static_cast<mfcx::Dialog*>(m_filter.get())})
        if (dialog != nullptr) dialog->DestroyWindow();
    m_preview.reset();
    m_filter.reset();
    m_fileList.DestroyWindow();
    m_calendar.DestroyWindow();
    m_channelRecord.DestroyWindow();
    mfcx::Dialog::OnDestroy();
}

void CDlgPanelFile::SwitchView(int view)
{
    // Any other value is ignored and keeps m_view.
    if (view != 0 && view != 1) return;
    m_view = view;
    if (m_preview) m_preview->ShowWindow(view == 0);
    // Switching to the previews hides the file list only if it exists, so it is never created just
    // to be hidden.
    if (view == 1 || m_fileList.IsCreated()) GetFileList().ShowWindow(view == 1);
}

CDlgFileList& CDlgPanelFile::GetFileList()
{
    // Made when first shown or asked for: the preview pages show first, and
    // making the list would hold back the first picture.
    if (!m_fileList.IsCreated() && m_channelRecord.IsCreated()) {
        m_fileList.Create(this, mfcx::Rect(), kFileListId, false);
        // The new list needs the shared list rectangle at once.
        Relayout();
    }
    return m_fileList;
}

void CDlgPanelFile::EnableFilter(bool enable)
{
    if (m_filter) m_filter->EnableFilter(enable);
}

std::string CDlgPanelFile::GetSelectedDisk() const
{
    return m_filter ? m_filter->GetSelectedDisk() : std::string();
}

void CDlgPanelFile::GetTypeFilter(bool& normal, int& alarmMask) const
{
    // These defaults, every normal recording and every alarm, hold when there is no filter panel.
    normal = true;
    alarmMask = -1;
    if (m_filter) m_filter->GetTypeFilter(normal, alarmMask);
}

int CDlgPanelFile::GetHourMask() const
{
    return m_filter ? m_filter->GetHourMask() : -1;
}

void CDlgPanelFile::ShowEveryHour()
{
    if (m_filter) m_filter->ShowEveryHour();
}

void CDlgPanelFile::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Relayout();
}

void CDlgPanelFile::Relayout()
{
    // Not before OnInitDialog has made the children.
    if (!m_channelRecord.IsCreated()) return;
    CSetting* setting = CSetting::GetInstance();
    // The settings are read on every layout, so a changed option takes effect at the next resize
    // or request.
    const Layout layout = LayoutFor(GetClientRect(), setting->GetShowAlarmType() != 0,
                                    setting->GetShowTimeChannel() != 0, m_filter ? m_filter->GetNeededHeight() : 0);
    m_calendar.MoveWindow(layout.calendar);
    if (m_filter) m_filter->MoveWindow(layout.filter);
    // The preview pages and the file list get the same rectangle; SwitchView decides which one is
    // visible.
    if (m_preview) m_preview->MoveWindow(layout.list);
    if (m_fileList.IsCreated()) m_fileList.MoveWindow(layout.list);
    m_channelRecord.MoveWindow(layout.strip);
    m_channelRecord.ShowWindow(layout.stripShown);
    Invalidate();
}

void CDlgPanelFile::PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    // window() is the top-level widget. Nothing is posted when the panel itself is top-level, and
    // the post is asynchronous.
    if (mfcx::WndCore* main = mfcx::WndCore::FromWidget(window()); main != nullptr && main != this)
        mfcx::PostMsg(main->GetSafeHwnd(), message, wParam, lParam);
}

void CDlgPanelFile::OnFilterCommand(WPARAM command, LPARAM view)
{
    switch (command) {
    case kSwitchViewCommand:
        if (view == kPreviewView) SwitchView(0);
        if (view == kFileListView) SwitchView(1);
        break;
    case kOpenDiskCommand:
        // The open-disk command becomes main-window request 1027; both query commands below become
        // 1032, and unknown commands or views do nothing.
        PostToMain(WM_FILE_PANEL_REQUEST, 1027, 0);
        break;
    case kQueryCommand:
    case kQueryAllCommand:
        PostToMain(WM_FILE_PANEL_REQUEST, 1032, 0);
        break;
    default:
        break;
    }
}

LRESULT CDlgPanelFile::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_FILTER_COMMAND:
        OnFilterCommand(msg.wParam, msg.lParam);
        return 0;
    case WM_SIZE:
        // The filter panel asks for the height its rows need.
        Relayout();
        return 0;
    case WM_CALENDAR_SELECT:
        // The day navigator tells the main window itself.
        return 0;
    case WM_CHANNEL_RECORD_LOADED:
        m_channelRecord.Invalidate();
        return 0;
    case WM_PREVIEW_PAGE_DONE:
        // Posted to the parent, so the picker reloads only after this message has been handled.
        if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_RELOAD_PICKER);
        return 0;
    default:
        return mfcx::Dialog::OnMessage(msg);
    }
}

void CDlgPanelFile::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    FillRectByColor(dc, client, RGB(230, 230, 230));
    DrawPanelCorners(dc, client);
    // Tab 0, File, is this panel's own, so the top line stays open under it.
    DrawTabJoin(dc, client, TitleTabIn(*this, 0), TitleTabIn(*this, 1));
}

void CenterWindowOn(mfcx::WndCore* wnd, mfcx::WndCore* over)
{
    if (wnd == nullptr) return;
    QRect area;
    // The window rectangle of `over` is used, otherwise the primary screen's available area; the
    // frame size is used so that the title bar is counted too.
    if (over != nullptr) {
        const mfcx::Rect rect = over->GetWindowRect();
        area = QRect(rect.left, rect.top, rect.Width(), rect.Height());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    QWidget* widget = wnd->Widget();
    const QSize size = widget->frameGeometry().size();
    widget->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void DrawPanelCorners(mfcx::DC& dc, const mfcx::Rect& client)
{
    dc.MoveTo(client.left - 1, client.bottom - 4);
    DrawArc(dc, kFrameColour, client.left + 4, client.bottom - 4, 5, 180, 90);
    dc.MoveTo(client.right + 2, client.bottom - 6);
    DrawArc(dc, kFrameColour, client.right - 3, client.bottom - 6, 5, 270, 90);
}

void DrawTabJoin(mfcx::DC& dc, const mfcx::Rect& client, const mfcx::Rect& ownTab, const mfcx::Rect& otherTab)
{
    const int y = client.top + 1;
    // The line at top + 1 runs from the left edge to the own tab and from the tab's right edge to
    // the right edge, leaving the gap under the tab.
    DrawLine(dc, {client.left, y}, {ownTab.left, y}, kFrameColour, mfcx::PenStyle::Solid);
    DrawLine(dc, {ownTab.right, y}, {client.right, y}, kFrameColour, mfcx::PenStyle::Solid);
    if (otherTab.IsEmpty()) return;
    // A one-pixel row on the other tab's bottom edge gets the bar colour, with its two end pixels
    // in the frame colour.
    const mfcx::Rect row(otherTab.left, otherTab.bottom - 1, otherTab.right, otherTab.bottom);
    FillRectByColor(dc, row, kBarBottomColour);
    FillRectByColor(dc, mfcx::Rect(row.left, row.top, row.left + 1, row.bottom), kFrameColour);
    FillRectByColor(dc, mfcx::Rect(row.right - 1, row.top, row.right, row.bottom), kFrameColour);
}

mfcx::Rect TitleTabIn(const mfcx::WndCore& panel, int tab)
{
    const auto* main = dynamic_cast<const CQuendralDlg*>(panel.GetParentWnd());
    const CDlgTop* top = main != nullptr ? main->GetTopBar() : nullptr;
    if (top == nullptr || !top->IsCreated() || !top->IsWindowVisible()) return {};
    const mfcx::Rect rect = top->GetTabRect(tab);
    // The top bar is a different window, so its tab is mapped through screen coordinates into the
    // panel's client coordinates.
    const mfcx::Point topLeft = panel.ScreenToClient(top->ClientToScreen({rect.left, rect.top}));
    return mfcx::Rect(topLeft.x, topLeft.y, topLeft.x + rect.Width(), topLeft.y + rect.Height());
}
