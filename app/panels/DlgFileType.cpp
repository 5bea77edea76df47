/*
 * Builds the search filter panel: a place row of drive buttons and an open-folder button, an hour
 * row of an all-day button and twelve two-hour slots, an optional row of type check boxes with an
 * alarm-type button, and a query button. OnCommand turns clicks into changes of m_selectedPlace,
 * m_typeFlags, m_hourMask or m_alarmMask, and GetTypeFilter and GetHourMask turn that state into
 * search values. Query disables the filter and posts a request to the top-level window. Mount
 * events arm a timer that rebuilds the place row after three quiet seconds, and Relayout wraps the
 * hour buttons to fit.
 */
#include "DlgFileType.h"

#include "DlgAlarmType.h"
#include "ControlId.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "MountWatcher.h"
#include "Setting.h"
#include "SkinNames.h"
#include "SystemHelpers.h"
#include "WinTime.h"
#include "WindowMessages.h"

#include <QFontMetrics>

namespace {

constexpr int kRowLeft = 94;
constexpr int kStep = 44;
constexpr int kButtonWidth = 40;
constexpr int kRowHeight = 22;
constexpr int kSlots = 12;
constexpr COLORREF kLabelColour = RGB(0, 105, 255);

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

std::string ThemeFile(const char* name)
{
    return CSetting::GetInstance()->GetThemePath() + name;
}

// A mount point's button shows its last name ("/" for the root), cut to
// the button in the button's font; the tip holds the whole path.
QString DriveLabel(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
    return QFontMetrics(CreateUiFont(12, 400)).elidedText(QString::fromStdString(name), Qt::ElideRight, kButtonWidth - 4);
}

CDlgFileType::DriveLister& DriveListerHook()
{
    // A function-local static shared by every panel; it starts as GetLocalDrives and
    // SetDriveLister swaps it.
    static CDlgFileType::DriveLister lister = GetLocalDrives;
    return lister;
}

bool RunAlarmTypeDialog(QWidget* parent, int& mask)
{
    CDlgAlarmType dialog(parent);
    dialog.SetAlarmMask(mask);
    // On cancel the caller's mask is left untouched, and false tells ChooseAlarmTypes to keep its
    // own.
    if (dialog.DoModal() != mfcx::kIdOk) return false;
    mask = dialog.GetAlarmMask();
    return true;
}

CDlgFileType::AlarmTypeChooser& AlarmTypeChooserHook()
{
    static CDlgFileType::AlarmTypeChooser chooser = RunAlarmTypeDialog;
    return chooser;
}

} // namespace

CDlgFileType::CDlgFileType(QWidget* parent)
    : mfcx::Dialog(parent), m_placeLabel(this), m_hourLabel(this), m_typeLabel(this),
      m_typeFont(CreateUiFont(14, 400)), m_lastDeviceChange(GetTickCount())
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, QColor(GetRValue(kLabelColour), GetGValue(kLabelColour), GetBValue(kLabelColour)));
    m_placeLabel.setPalette(colours);
    m_hourLabel.setPalette(colours);
    m_typeLabel.setPalette(colours);
    mfcx::SetControlId(&m_placeLabel, kPlaceLabelId);
    mfcx::SetControlId(&m_hourLabel, kHourLabelId);
    mfcx::SetControlId(&m_typeLabel, kTypeLabelId);
}

CDlgFileType::~CDlgFileType() = default;

CDlgFileType::DriveLister CDlgFileType::SetDriveLister(DriveLister lister)
{
    // An empty function restores the default lister; the old one is returned so a caller can put
    // it back.
    return std::exchange(DriveListerHook(), lister ? std::move(lister) : DriveLister(GetLocalDrives));
}

CDlgFileType::AlarmTypeChooser CDlgFileType::SetAlarmTypeChooser(AlarmTypeChooser chooser)
{
    return std::exchange(AlarmTypeChooserHook(), chooser ? std::move(chooser) : AlarmTypeChooser(RunAlarmTypeDialog));
}

DWORD CDlgFileType::Ticks() const
{
    // An injected tick source replaces GetTickCount when set; OnDeviceChange and CheckDriveChange
    // read the time only through here.
    return m_ticks ? m_ticks() : GetTickCount();
}

bool CDlgFileType::OnInitDialog()
{
    m_tips.AddButtonTips(this);
    m_placeLabel.setText(Text(LangId::PlaceRow));
    m_hourLabel.setText(Text(LangId::HourRow));
    m_typeLabel.setText(Text(LangId::FileType));
    // BuildHours must run before Relayout, which does nothing while m_hours is empty.
    BuildPlaces();
    BuildTypes();
    BuildHours();

    m_query = std::make_unique<CCxTovinButton>(this);
    m_query->Create(this, mfcx::Rect(), kQueryId);
    m_query->SetImages(ThemeFile(SkinNames::kBtnQuery).c_str(), ThemeFile(SkinNames::kBtnQuerySel).c_str());
    m_query->SetText(Text(LangId::Query));
    m_query->SetTextColor(RGB(0, 0, 0), RGB(40, 40, 250));

    m_mountWatcher = std::make_unique<CMountWatcher>([this] { OnDeviceChange(); });
    SelectPlace(0);
    Relayout();
    return true;
}

void CDlgFileType::BuildPlaces()
{
    for (auto& place : m_places) place->DestroyWindow();
    m_places.clear();
    // Drive buttons appear only when the ShowDisk setting is nonzero; otherwise the row holds just
    // the folder button.
    m_drives = CSetting::GetInstance()->GetShowDisk() != 0 ? DriveListerHook()() : std::vector<std::string>();
    auto add = [this](UINT id, const QString& text, const char* hot, int width) {
        auto button = std::make_unique<CCxTovinButton>(this);
        button->Create(this, mfcx::Rect(0, 0, width, kRowHeight), id);
        button->SetImages(ThemeFile(SkinNames::kPanelBtnNormal).c_str(), ThemeFile(hot).c_str());
        button->SetText(text);
        button->SetTextColor(RGB(0, 0, 0), RGB(255, 255, 255));
        // New buttons take the current enabled state, so a rebuild while the filter is disabled
        // keeps them disabled.
        button->EnableWindow(m_filterEnabled);
        m_places.push_back(std::move(button));
    };
    for (size_t i = 0; i < m_drives.size(); ++i) {
        // Drive i gets id kDriveFirstId + i, which OnCommand maps back to place index i.
        add(kDriveFirstId + static_cast<UINT>(i), DriveLabel(m_drives[i]), SkinNames::kPanelBtnSel, kButtonWidth);
        const QString whole = QString::fromStdString(m_drives[i]);
        m_tips.AddTip(m_places.back()->Widget(), &whole);
    }
    // The folder button is always last and 90 px wide; OnCommand selects it as place
    // GetPlaceCount() - 1.
    add(kFolderId, Text(LangId::OpenFolder), SkinNames::kPanelBtnSelLarge, 90);
}

void CDlgFileType::BuildTypes()
{
    // With the setting off, m_types stays empty: GetTypeFilter then reports everything, and
    // Relayout skips the row.
    if (CSetting::GetInstance()->GetShowAlarmType() == 0) {
        m_typeLabel.hide();
        return;
    }
    const QFontMetrics metrics(m_typeFont);
    // Type -1 is All, 0 is normal and 1 is alarm; SetTypeCheck ties the alarm-type button's
    // visibility to the entry with type 1.
    const std::pair<int, LangId> entries[] = {{-1, LangId::All}, {0, LangId::Normal}, {1, LangId::AlarmTypeAny}};
    for (size_t i = 0; i < std::size(entries); ++i) {
        TypeEntry entry;
        entry.type = entries[i].first;
        entry.text = Text(entries[i].second);
        entry.width = metrics.horizontalAdvance(entry.text) + 22;
        entry.box = std::make_unique<QCheckBox>(entry.text, this);
        entry.box->setFont(m_typeFont);
        mfcx::SetControlId(entry.box.get(), kTypeFirstId + static_cast<UINT>(i));
        // The panel keeps the boxes' states; a click only asks for the change.
        connect(entry.box.get(), &QCheckBox::clicked, this, [this, i] { SendCommand(kTypeFirstId + static_cast<UINT>(i)); });
        entry.box->show();
        m_types.push_back(std::move(entry));
    }
    m_typeFlags.assign(m_types.size(), false);

    m_alarmType = std::make_unique<CCxTovinButton>(this);
    m_alarmType->Create(this, mfcx::Rect(), kAlarmTypeId);
    m_alarmType->SetImages(ThemeFile(SkinNames::kPanelBtnNormal).c_str(), ThemeFile(SkinNames::kPanelBtnSelLarge).c_str());
    m_alarmType->SetText(Text(LangId::AlarmType));
    m_alarmType->SetTextColor(RGB(0, 0, 0), RGB(255, 255, 255));
    // Flipping All from false checks every box, so the panel starts with all types shown and the
    // alarm-type button visible.
    ToggleType(0);
}

void CDlgFileType::BuildHours()
{
    const std::string hover = ThemeFile(SkinNames::kPanelHourHover);
    const std::string normal = ThemeFile(SkinNames::kPanelHourNormal);
    const std::string pressed = ThemeFile(SkinNames::kPanelHourSel);
    for (int slot = 0; slot <= kSlots; ++slot) {
        auto button = std::make_unique<CButtonSTEX>(this);
        button->Create(this, mfcx::Rect(0, 0, kButtonWidth, kRowHeight), slot == 0 ? kAllDayId : kSlotBaseId + slot);
        button->SetBitmaps(hover.c_str(), normal.c_str(), pressed.c_str(), normal.c_str());
        // Slot k covers hours 2k-2 to 2k-1: slot 3 reads "4-6", and its tip reads
        // "04:00:00-05:59:59".
        const QString caption = slot == 0 ? Text(LangId::All) : QString::asprintf("%d-%d", 2 * slot - 2, 2 * slot);
        button->SetTextBitmap(&caption, true, true, 0, 0, RGB(0, 0, 0), RGB(0, 0, 0));
        if (slot > 0) {
            const QString tip = QString::asprintf("%02d:00:00-%02d:59:59", 2 * slot - 2, 2 * slot - 1);
            m_tips.AddTip(button->Widget(), &tip);
        }
        m_hours.push_back(std::move(button));
    }
    // From every hour to none chosen.
    ToggleAllDay();
}

void CDlgFileType::GetTypeFilter(bool& normal, int& alarmMask) const
{
    // Without a type row nothing is filtered: normal recordings are included and every alarm bit
    // is set (-1).
    if (m_types.empty()) {
        normal = true;
        alarmMask = -1;
        return;
    }
    // The alarm types chosen with the alarm-type button narrow the alarm
    // recordings shown (bit 0: those whose kind the recorder does not name).
    const bool all = m_typeFlags[0];
    normal = all || m_typeFlags[1];
    // With only Normal checked, this gives normal = true and alarmMask = 0.
    alarmMask = all || m_typeFlags[2] ? m_alarmMask : 0;
}

int CDlgFileType::GetHourMask() const
{
    // Bit 0 of m_hourMask is the all-day button. That bit, and an empty choice below, both mean
    // every hour (-1).
    if ((m_hourMask & 1) != 0) return -1;
    int hours = 0;
    for (int slot = 1; slot <= kSlots; ++slot)
        if ((m_hourMask & (1 << slot)) != 0) hours |= 3 << (2 * (slot - 1));
    return hours == 0 ? -1 : hours;
}

void CDlgFileType::EnableFilter(bool enable)
{
    m_filterEnabled = enable;
    for (auto& place : m_places) place->EnableWindow(enable);
    for (auto& hour : m_hours) hour->EnableWindow(enable);
    for (TypeEntry& entry : m_types) entry.box->setEnabled(enable);
    if (m_query) m_query->EnableWindow(enable);
    if (m_alarmType) m_alarmType->EnableWindow(enable);
}

void CDlgFileType::SelectPlace(int index)
{
    // Ignores the current index and any out-of-range one, so reselecting is a no-op.
    if (index == m_selectedPlace || index < 0 || index >= GetPlaceCount()) return;
    if (m_selectedPlace >= 0 && m_selectedPlace < GetPlaceCount()) m_places[m_selectedPlace]->SetCheck(false);
    m_selectedPlace = index;
    m_places[index]->SetCheck(true);
    // Choosing the folder leaves m_selectedDrive at the last drive chosen.
    if (index < static_cast<int>(m_drives.size())) m_selectedDrive = m_drives[index];
}

void CDlgFileType::ToggleType(size_t index)
{
    if (index >= m_types.size()) return;
    if (index == 0) {
        const bool all = !m_typeFlags[0];
        for (size_t i = 0; i < m_types.size(); ++i) SetTypeCheck(i, all);
        return;
    }
    const bool checked = !m_typeFlags[index];
    SetTypeCheck(index, checked);
    bool others = true;
    for (size_t i = 1; i < m_types.size(); ++i)
        if (i != index && !m_typeFlags[i]) others = false;
    // Checking the last unchecked specific box also checks All, and unchecking any box clears All.
    // From all three checked, a click on Alarm leaves only Normal; a second click checks Alarm and
    // All again.
    if (checked && others) SetTypeCheck(0, true);
    if (!checked && m_typeFlags[0]) SetTypeCheck(0, false);
}

void CDlgFileType::SetTypeCheck(size_t index, bool checked)
{
    m_typeFlags[index] = checked;
    m_types[index].box->setChecked(checked);
    if (m_types[index].type == 1 && m_alarmType) m_alarmType->ShowWindow(checked);
}

void CDlgFileType::ToggleAllDay()
{
    // If all-day is off, -1 sets every bit (all-day and all twelve slots); if it is on, 0 clears
    // them all.
    m_hourMask = (m_hourMask & 1) == 0 ? -1 : 0;
    ShowHourSelection();
}

void CDlgFileType::ToggleSlot(int slot)
{
    // With all-day on (-1), clicking slot 3 clears that bit here and bit 0 below, leaving the
    // other eleven slots chosen.
    m_hourMask ^= 1 << slot;
    if (m_hourMask != -1) {
        bool every = true;
        for (int k = 1; k <= kSlots; ++k)
            if ((m_hourMask & (1 << k)) == 0) every = false;
        // All twelve slots set collapse to -1 so the all-day button lights; otherwise the all-day
        // bit is cleared.
        m_hourMask = every ? -1 : m_hourMask & ~1;
    }
    ShowHourSelection();
}

void CDlgFileType::ShowEveryHour()
{
    // As at the start: no hour chosen, every hour shown.
    m_hourMask = 0;
    // ShowHourSelection indexes all 13 buttons, so it waits until BuildHours has made them.
    if (static_cast<int>(m_hours.size()) > kSlots) ShowHourSelection();
}

void CDlgFileType::ShowHourSelection()
{
    // Only the full -1 mask lights all-day; a mask of 0 lights nothing, which GetHourMask still
    // reads as every hour.
    m_hours[0]->SetSelected(m_hourMask == -1);
    for (int slot = 1; slot <= kSlots; ++slot) m_hours[slot]->SetSelected((m_hourMask & (1 << slot)) != 0);
}

void CDlgFileType::ChooseAlarmTypes()
{
    int mask = m_alarmMask;
    if (AlarmTypeChooserHook()(this, mask)) m_alarmMask = mask;
}

void CDlgFileType::Query()
{
    // The filter stays disabled until a caller passes true to EnableFilter.
    EnableFilter(false);
    if (mfcx::WndCore* main = mfcx::WndCore::FromWidget(window()))
        mfcx::PostMsg(main->GetSafeHwnd(), WM_FILE_PANEL_REQUEST, kFilterCommand, 0);
}

bool CDlgFileType::OnCommand(UINT id, UINT code)
{
    if (id >= kDriveFirstId && id < kDriveFirstId + m_drives.size()) {
        const int before = m_selectedPlace;
        SelectPlace(static_cast<int>(id - kDriveFirstId));
        // The parent is told about a drive only when the selection actually changed, so a click on
        // the checked drive sends nothing.
        if (m_selectedPlace != before && !m_selectedDrive.empty()) {
            if (mfcx::WndCore* parent = GetParentWnd()) parent->SendMsg(WM_FILTER_COMMAND, kOpenDiskCommand, 0);
        }
        return true;
    }
    if (id == kFolderId) {
        SelectPlace(GetPlaceCount() - 1);
        if (mfcx::WndCore* main = mfcx::WndCore::FromWidget(window()))
            mfcx::PostMsg(main->GetSafeHwnd(), WM_COMMAND, kOpenFolderCommand, 0);
        return true;
    }
    if (id >= kTypeFirstId && id < kTypeFirstId + m_types.size()) {
        ToggleType(id - kTypeFirstId);
        return true;
    }
    if (id == kAllDayId) {
        ToggleAllDay();
        return true;
    }
    // The lower bound is exclusive because kSlotBaseId + 0 would be slot 0, which uses kAllDayId
    // instead.
    if (id > kSlotBaseId && id <= kSlotBaseId + kSlots) {
        ToggleSlot(static_cast<int>(id - kSlotBaseId));
        return true;
    }
    if (id == kQueryId) {
        Query();
        return true;
    }
    if (id == kAlarmTypeId && m_alarmType) {
        ChooseAlarmTypes();
        return true;
    }
    return mfcx::Dialog::OnCommand(id, code);
}

void CDlgFileType::OnDeviceChange()
{
    // Each mount event stamps the time and arms the one-second timer, so a burst of events ends in
    // a single rebuild three seconds after the last one.
    m_lastDeviceChange = Ticks();
    SetTimer(kDriveTimer, 1000);
    m_driveTimer = true;
}

void CDlgFileType::CheckDriveChange()
{
    // Unsigned, so the difference holds across the tick count's wrap.
    if (static_cast<DWORD>(Ticks() - m_lastDeviceChange) < 3000) return;
    KillTimer(kDriveTimer);
    m_driveTimer = false;
    BuildPlaces();
    // The rebuilt buttons are all unchecked; resetting the index keeps SelectPlace(0) from
    // skipping index 0 as already selected.
    m_selectedPlace = -1;
    SelectPlace(0);
    Relayout();
}

void CDlgFileType::OnTimer(UINT id)
{
    if (id == kDriveTimer) {
        CheckDriveChange();
        return;
    }
    mfcx::Dialog::OnTimer(id);
}

void CDlgFileType::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    Relayout();
}

void CDlgFileType::Relayout()
{
    const mfcx::Rect client = GetClientRect();
    if (!IsCreated() || client.IsEmpty() || m_hours.empty()) return;
    m_placeLabel.setGeometry(10, 10, 80, kRowHeight);
    int x = kRowLeft;
    for (size_t i = 0; i < m_places.size(); ++i) {
        const int width = i + 1 == m_places.size() ? 90 : kButtonWidth;
        m_places[i]->MoveWindow(mfcx::Rect(x, 10, x + width, 10 + kRowHeight));
        x += kStep;
    }

    const mfcx::Rect query(client.right - 100, client.top + 20, client.right - 20, client.top + 58);
    // A row beside the query button ends before it.
    const auto rowEnd = [&](int top) { return top < query.bottom ? query.left - 4 : client.right; };
    m_hourLabel.setGeometry(10, 36, 80, kRowHeight);
    x = kRowLeft;
    int y = 36;
    for (auto& hour : m_hours) {
        // A button that would reach the row end wraps, except the first in a row. At width 500,
        // six buttons fit the first row and the other seven go to a second row at y 62, giving a
        // bottom of 84.
        if (x + kButtonWidth >= rowEnd(y) && x != kRowLeft) {
            x = kRowLeft;
            y += 26;
        }
        hour->MoveWindow(mfcx::Rect(x, y, x + kButtonWidth, y + kRowHeight));
        x += kStep;
    }
    int bottom = y + kRowHeight;

    if (!m_types.empty()) {
        const int y3 = bottom + 4;
        m_typeLabel.setGeometry(10, y3, 80, kRowHeight);
        x = kRowLeft;
        for (TypeEntry& entry : m_types) {
            entry.box->setGeometry(x, y3, entry.width, kRowHeight);
            x += entry.width + 4;
        }
        m_alarmType->MoveWindow(mfcx::Rect(x, y3, x + 80, y3 + kRowHeight));
        bottom = y3 + kRowHeight;
    }
    m_query->MoveWindow(query);

    // Every row must show, also when the hour buttons wrap.
    m_neededHeight = client.top + bottom + 4;
    if (client.Height() < m_neededHeight) {
        // A client that is too short asks the parent to lay out again by posting WM_SIZE;
        // m_neededHeight holds the height wanted.
        if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_SIZE, 0, 0);
    } else {
        Invalidate();
    }
}

void CDlgFileType::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    FillSolidRect(dc, client, RGB(255, 255, 255));
    DrawRoundRectFrame(dc, client.left, client.top, client.right, client.bottom, 8, 8, RGB(127, 127, 127));
    DrawCornerMarks(dc, client.left, client.top, client.right, client.bottom, RGB(230, 230, 230), 1, 1, 1, 1);
}

void CDlgFileType::OnDestroy()
{
    // The timer and mount watcher go first, so no drive rebuild or device callback reaches a panel
    // being torn down.
    KillTimer(kDriveTimer);
    m_driveTimer = false;
    m_mountWatcher.reset();
    for (auto& place : m_places) place->DestroyWindow();
    m_places.clear();
    m_hours.clear();
    m_types.clear();
    m_query.reset();
    m_alarmType.reset();
    mfcx::Dialog::OnDestroy();
}
