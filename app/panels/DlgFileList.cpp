/*
 * Builds the file list panel: two read-only tables sharing one rectangle, two tab buttons that
 * switch which one shows, and two push buttons. Every control click comes back through OnCommand.
 * The tabs call ShowList, while the folder and search buttons become commands queued to the
 * top-level window through PostCommandToMain. The event filter on the recording table's viewport
 * turns left presses and double clicks into posted WM_FILELIST_NOTIFY messages. OnSize and
 * eventFilter test m_recordList for null because they can run before OnInitDialog has made the
 * tables.
 */
#include "DlgFileList.h"

#include "ControlId.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "MemDCEx.h"
#include "QtConvert.h"
#include "Setting.h"
#include "SkinNames.h"
#include "WindowMessages.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr COLORREF kListBack = RGB(70, 70, 70);
constexpr COLORREF kListText = RGB(162, 162, 162);
constexpr int kMargin = 4;
constexpr int kTabWidth = 90;
constexpr int kTabHeight = 24;
constexpr int kButtonWidth = 90;

struct Column
{
    LangId text;
    int width;
};
// A width of 0 makes MakeList hide the column, so the Status column exists but never shows.
constexpr Column kRecordColumns[] = {{LangId::RecordingNumber, 68}, {LangId::Time, 68}, {LangId::Length, 55},
                                     {LangId::Status, 0}, {LangId::AlarmState, 68}};
constexpr Column kAlarmColumns[] = {{LangId::EventTime, 130}, {LangId::AlarmType, 68}};

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The column count N comes from the array size through the reference-to-array parameter, so each
// table gets exactly one column per entry.
template <size_t N> QTableWidget* MakeList(QWidget* parent, UINT id, const Column (&columns)[N])
{
    auto* list = new QTableWidget(0, static_cast<int>(N), parent);
    mfcx::SetControlId(list, id);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    for (size_t i = 0; i < N; ++i) {
        auto* header = new QTableWidgetItem(Text(columns[i].text));
        header->setTextAlignment(Qt::AlignCenter);
        list->setHorizontalHeaderItem(static_cast<int>(i), header);
        list->setColumnWidth(static_cast<int>(i), columns[i].width);
        if (columns[i].width == 0) list->setColumnHidden(static_cast<int>(i), true);
    }
    QPalette colours = list->palette();
    colours.setColor(QPalette::Base, mfcx::ToQColor(kListBack));
    colours.setColor(QPalette::Window, mfcx::ToQColor(kListBack));
    colours.setColor(QPalette::Text, mfcx::ToQColor(kListText));
    list->setPalette(colours);
    return list;
}

} // namespace

CDlgFileList::CDlgFileList(QWidget* parent) : mfcx::Dialog(parent)
{
}

bool CDlgFileList::OnInitDialog()
{
    mfcx::Dialog::OnInitDialog();
    setFont(CreateUiFont(12, 400)); // the controls' too
    const std::string normal = CSetting::GetInstance()->GetThemePath() + SkinNames::kBtnFileListNormal;
    const std::string over = CSetting::GetInstance()->GetThemePath() + SkinNames::kBtnFileListOver;
    m_recordTab.Create(this, mfcx::Rect(), kRecordTabId);
    m_alarmTab.Create(this, mfcx::Rect(), kAlarmTabId);
    for (CCxTovinButton* tab : {&m_recordTab, &m_alarmTab}) tab->SetImages(normal.c_str(), over.c_str());
    m_recordTab.SetText(Text(LangId::RecordingsTab));
    m_alarmTab.SetText(Text(LangId::AlarmsTab));

    m_recordList = MakeList(this, kRecordListId, kRecordColumns);
    m_alarmList = MakeList(this, kAlarmListId, kAlarmColumns);
    m_alarmList->hide();
    // Clicks on the rows and on the empty area below them.
    m_recordList->viewport()->installEventFilter(this);

    auto* findFolder = new QPushButton(Text(LangId::OpenFolder), this);
    mfcx::SetControlId(findFolder, kFindFolderId);
    // The push buttons route their clicks through SendCommand, so they reach OnCommand the same
    // way the skinned buttons' commands do.
    connect(findFolder, &QPushButton::clicked, this, [this] { SendCommand(kFindFolderId); });
    auto* findFile = new QPushButton(Text(LangId::Search), this);
    mfcx::SetControlId(findFile, kFindFileId);
    connect(findFile, &QPushButton::clicked, this, [this] { SendCommand(kFindFileId); });
    // Starts on the recording table, with its tab checked.
    ShowList(true);
    return true;
}

void CDlgFileList::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    if (m_recordList == nullptr) return;
    const mfcx::Rect client = GetClientRect();
    m_recordTab.MoveWindow(mfcx::Rect(kMargin, kMargin, kMargin + kTabWidth, kMargin + kTabHeight));
    m_alarmTab.MoveWindow(
        mfcx::Rect(kMargin * 2 + kTabWidth, kMargin, kMargin * 2 + kTabWidth * 2, kMargin + kTabHeight));
    int right = client.right - kMargin;
    // Buttons are placed right to left: search at the right edge, open folder to its left. With a
    // client right of 600, search spans 506..596 and the folder button 412..502; a button that is
    // not found still keeps its slot.
    for (UINT id : {kFindFileId, kFindFolderId}) {
        if (QWidget* button = mfcx::GetDlgItem(this, id)) button->setGeometry(right - kButtonWidth, kMargin, kButtonWidth, kTabHeight);
        right -= kButtonWidth + kMargin;
    }
    // The tables start below the tab row at y = 32; the max(…, 0) clamps keep a tiny client from
    // giving negative sizes.
    const int top = kMargin * 2 + kTabHeight;
    m_recordList->setGeometry(kMargin, top, std::max(client.Width() - 2 * kMargin, 0),
                              std::max(client.bottom - kMargin - top, 0));
    // The alarm list lies on the recording list, whichever is shown.
    m_alarmList->setGeometry(m_recordList->geometry());
}

void CDlgFileList::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.FillSolidRect(client, kListBack);
}

void CDlgFileList::ShowList(bool records)
{
    m_recordList->setVisible(records);
    m_alarmList->setVisible(!records);
    m_recordTab.SetCheck(records);
    m_alarmTab.SetCheck(!records);
}

mfcx::WndCore* CDlgFileList::MainWindow() const
{
    mfcx::WndCore* main = mfcx::WndCore::FromWidget(window());
    // When the panel is itself the top-level window, returning null stops it from posting commands
    // to itself.
    return main != this ? main : nullptr;
}

void CDlgFileList::PostCommandToMain(UINT command)
{
    mfcx::WndCore* main = MainWindow();
    if (main == nullptr) return;
    // Run from the event loop, as a posted command is: the button's click
    // has returned by then.
    QMetaObject::invokeMethod(
        main->Widget(),
        [widget = QPointer<QWidget>(main->Widget()), command] {
            // The QPointer turns null if the main widget is deleted before the queued call runs.
            // The window object is then looked up again rather than captured.
            if (mfcx::WndCore* target = widget ? mfcx::WndCore::FromWidget(widget) : nullptr)
                target->SendCommand(command);
        },
        Qt::QueuedConnection);
}

bool CDlgFileList::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kRecordTabId:
        ShowList(true);
        return true;
    case kAlarmTabId:
        ShowList(false);
        return true;
    case kFindFolderId:
        PostCommandToMain(kOpenFolderCommand);
        return true;
    case kFindFileId:
        PostCommandToMain(kSearchDialogCommand);
        return true;
    default:
        return mfcx::Dialog::OnCommand(id, code);
    }
}

bool CDlgFileList::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Only left-button presses and double clicks on the recording table's viewport are reported.
    // Qt sends a press before a double click, so a double click reaches the main window as 1020
    // and then 1021.
    if (m_recordList != nullptr && watched == m_recordList->viewport() && (press || doubleClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // On the empty area below the rows, indexAt gives an invalid index, so row is -1
            // there.
            const int row = m_recordList->indexAt(mouse->pos()).row();
            // The main window plays the row's group; after a double click
            // it shows the video panel, as its title bar's Video tab does.
            if (mfcx::WndCore* main = MainWindow()) {
                mfcx::PostMsg(main->GetSafeHwnd(), WM_FILELIST_NOTIFY, press ? 1020 : 1021, row);
                if (doubleClick) mfcx::PostMsg(main->GetSafeHwnd(), WM_TOP_BAR_COMMAND, kVideoTab);
            }
        }
    }
    // The event is always passed on, so the table still selects the clicked row.
    return mfcx::Dialog::eventFilter(watched, event);
}
