/*
 * A settings dialog: the constructor copies the current CSetting values into m_values and gives
 * the controls their ids and parent, OnInitDialog sets the texts, fills the combos, shows m_values
 * and only then connects the pane and button signals, and OnOK reads the controls into a copy,
 * checks the on-screen text offsets, writes everything inside one WriteTogether call and asks for
 * a restart when the language or map type changed. m_values stays as it was at opening, so writes
 * can compare old and new values, and m_languageAtStart and m_mapTypeAtStart decide the restart.
 * OnSizeClient places every control from the client width.
 */
#include "ConfigDlg.h"

#include "AVPlay.h"
#include "ControlId.h"
#include "DialogHelpers.h"
#include "DlgFileRelation.h"
#include "DlgGoogleKey.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "HardwareDecoding.h"
#include "Language.h"
#include "MsgBox.h"
#include "QuendralApp.h"
#include "QuendralDlg.h"
#include "Setting.h"

#include <algorithm>
#include <tuple>

namespace {

// Dialog size applied by the constructor's resize.
constexpr mfcx::Size kSize(660, 548);
// Vertical step between rows in OnSizeClient.
constexpr int kRow = 28;
// Highest accepted offset for the I/O alarm and ACC texts; CheckPlaces accepts 0 up to this bound
// inclusive and names both ends in its message.
constexpr int kMaxLeft = 720;
constexpr int kMaxTop = 576;
// Wide enough that any typed number reaches the range checks.
constexpr int kSpinLimit = 99999;

// Combo index i is stored as i + 1 through SetWndNum, and m_wndNum - 1 clamped to 0..3 selects the
// entry.
constexpr LangId kSplitTexts[] = {LangId::OnePane, LangId::FourPanes, LangId::NinePanes, LangId::SixteenPanes};
constexpr LangId kSpeedUnitTexts[] = {LangId::KilometresPerHour, LangId::MilesPerHour, LangId::Knots};
// Same order as m_osd and m_values.osd (I/O alarm, ACC, driver, plate), which CheckPlaces and
// WriteValues rely on.
constexpr LangId kOsdTexts[] = {LangId::ShowIoAlarm, LangId::ShowAccStatus, LangId::ShowDriver, LangId::ShowPlate};

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The range message: the text's first "%d" becomes the lowest value, the
// second the highest (the text comes from a file, so it is never handed to
// a printf-style formatter).
QString RangeMessage(LangId id, int low, int high)
{
    QString text = Text(id);
    // Example: "from %d to %d" with 0 and 720 gives "from 0 to 720"; with a single "%d" the high
    // value is dropped, and with none the text is returned unchanged.
    for (const int value : {low, high}) {
        const int at = text.indexOf(QStringLiteral("%d"));
        if (at < 0) break;
        text.replace(at, 2, QString::number(value));
    }
    return text;
}

// std::clamp needs low <= high; every call here passes constant bounds that satisfy it.
int Clamp(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

} // namespace

CConfigDlg::CConfigDlg(QWidget* parent)
    : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_systemGroup(this), m_mapGroup(this), m_videoGroup(this),
      m_languageLabel(this), m_language(this), m_splitLabel(this), m_split(this), m_clearPasswords(this),
      m_associations(this), m_mapTypeLabel(this), m_mapType(this), m_mapKey(this), m_speedUnitLabel(this),
      m_speedUnit(this), m_fixGps(this), m_trackGps(this), m_hideMap(this), m_hideCurve(this), m_showBar(this),
      m_loop(this), m_watermark(this), m_timeEntry(this), m_hardware(this), m_quillmar(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    CSetting* setting = CSetting::GetInstance();
    m_values.fixGps = setting->m_fixGps;
    m_values.trackGps = setting->m_trackGps;
    // The settings store "show" while the dialog asks "hide", so the value is inverted here and
    // again in WriteValues.
    m_values.hideMap = setting->GetShowMap() == 0 ? 1 : 0;
    m_values.hideCurve = setting->GetShowCurve() == 0 ? 1 : 0;
    m_values.showBar = setting->GetShowBar();
    m_values.loop = setting->GetLoop();
    m_values.watermark = setting->m_watermark;
    m_values.timeEntry = setting->GetShowCtrlInputTime();
    m_values.hardware = setting->GetDxva2();
    m_values.quillmar = setting->GetShowQuillmarWatermark();
    // multi has no control; ReadValues copies it from m_values and WriteValues writes it back
    // unchanged.
    m_values.multi = setting->GetMulti();
    // texts[i] feeds m_values.osd[i], so this order must match kOsdTexts.
    const CSetting::OsdText* texts[] = {&setting->m_ioAlarmOsd, &setting->m_accOsd, &setting->m_driverOsd,
                                        &setting->m_licenseNumOsd};
    for (size_t i = 0; i < m_values.osd.size(); ++i)
        m_values.osd[i] = OsdValues{texts[i]->show, texts[i]->position, texts[i]->left, texts[i]->top};
    // Read later to show the map key button, select the map type and decide in OnOK whether a
    // restart is needed.
    m_mapTypeAtStart = setting->m_mapType;

    const std::pair<QWidget*, UINT> ids[] = {
        {&m_language, kLanguageId},   {&m_split, kSplitId},         {&m_clearPasswords, kClearPasswordsId},
        {&m_associations, kAssociationsId}, {&m_fixGps, kFixGpsId},  {&m_trackGps, kTrackGpsId},
        {&m_mapType, kMapTypeId},     {&m_mapKey, kMapKeyId},       {&m_speedUnit, kSpeedUnitId},
        {&m_hideMap, kHideMapId},     {&m_hideCurve, kHideCurveId}, {&m_showBar, kShowBarId},
        {&m_loop, kLoopId},           {&m_watermark, kWatermarkId}, {&m_timeEntry, kTimeEntryId},
        {&m_hardware, kHardwareId},   {&m_quillmar, kQuillmarId}};
    // These ids let OnCommand route the button clicks.
    for (const auto& [control, id] : ids) mfcx::SetControlId(control, id);
    // The OSD controls are the only ones given their parent here, one group of nine per on-screen
    // text.
    for (size_t i = 0; i < m_osd.size(); ++i) {
        OsdControls& osd = m_osd[i];
        for (QWidget* control : std::initializer_list<QWidget*>{&osd.show, &osd.positionLabel, &osd.position,
                                                                &osd.leftLabel, &osd.left, &osd.leftUnit,
                                                                &osd.topLabel, &osd.top, &osd.topUnit})
            control->setParent(this);
        mfcx::SetControlId(&osd.show, kOsdIds[i].show);
        mfcx::SetControlId(&osd.position, kOsdIds[i].position);
        mfcx::SetControlId(&osd.left, kOsdIds[i].left);
        mfcx::SetControlId(&osd.top, kOsdIds[i].top);
        // Without buttons, the ±kSpinLimit range lets out-of-range typed values reach CheckPlaces
        // instead of being clipped by the spin box.
        for (QSpinBox* number : {&osd.left, &osd.top}) {
            number->setRange(-kSpinLimit, kSpinLimit);
            number->setButtonSymbols(QAbstractSpinBox::NoButtons);
        }
    }
    m_mapKey.setText(Text(LangId::MapKeyButton));
}

bool CConfigDlg::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(Text(LangId::SettingsTitle));
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    CreateTextButton(m_cancel, this, mfcx::kIdCancel, LangId::Cancel);
    const std::pair<QLabel*, LangId> labels[] = {{&m_languageLabel, LangId::Language},
                                                 {&m_splitLabel, LangId::Panes},
                                                 {&m_mapTypeLabel, LangId::MapType},
                                                 {&m_speedUnitLabel, LangId::SpeedUnit}};
    for (const auto& [label, id] : labels) label->setText(Text(id));
    m_systemGroup.setTitle(Text(LangId::SystemGroup));
    m_mapGroup.setTitle(Text(LangId::MapGroup));
    m_videoGroup.setTitle(Text(LangId::VideoGroup));
    m_clearPasswords.setText(Text(LangId::ClearPasswords));
    m_associations.setText(Text(LangId::FileAssociations));
    const std::pair<QCheckBox*, LangId> checks[] = {
        {&m_fixGps, LangId::FixGps},         {&m_trackGps, LangId::TrackGps},      {&m_hideMap, LangId::HideMap},
        {&m_hideCurve, LangId::HideCurves},  {&m_showBar, LangId::ShowControlBar}, {&m_loop, LangId::PlayNext},
        {&m_watermark, LangId::CheckWatermark}, {&m_timeEntry, LangId::ShowTimeEntry},
        {&m_hardware, LangId::HardwareDecoding}, {&m_quillmar, LangId::ShowCustomerWatermark}};
    for (const auto& [check, id] : checks) check->setText(Text(id));
    for (size_t i = 0; i < m_osd.size(); ++i) {
        OsdControls& osd = m_osd[i];
        osd.show.setText(Text(kOsdTexts[i]));
        osd.positionLabel.setText(Text(LangId::Position));
        osd.leftLabel.setText(Text(LangId::OffsetX));
        osd.topLabel.setText(Text(LangId::OffsetY));
        osd.leftUnit.setText(Text(LangId::Pixels));
        osd.topUnit.setText(Text(LangId::Pixels));
    }

    CSetting* setting = CSetting::GetInstance();
    // Enabled only while a password exists; OnCommand disables it after clearing.
    m_clearPasswords.setEnabled(setting->HasPassword());
    // The map key button is shown only when the map type at opening is 0.
    m_mapKey.setVisible(m_mapTypeAtStart == 0);
    m_quillmar.setVisible(setting->GetEnableQuillmar() != 0);
    if (!IsHardwareDecodingAvailable()) {
        m_hardware.setEnabled(false);
        m_hardware.setToolTip(Text(LangId::NoHardwareDecoder));
    }
    // FillCombos must run before ShowValues, because ShowValues selects OSD position items that
    // FillCombos adds.
    FillCombos();
    ShowValues();

    // Connected once the values stand, so that only the user's choices act.
    QObject::connect(&m_split, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int selection) {
        // An index of -1 means the combo has no selection, so nothing is applied.
        if (selection < 0) return;
        // The pane count (selection + 1) goes to m_splitHandler when one is set, otherwise
        // straight into the settings; either way it acts at once rather than in OnOK.
        if (m_splitHandler) {
            m_splitHandler(selection + 1);
        } else {
            CSetting::GetInstance()->SetWndNum(selection + 1);
        }
    });
    // Each button reports its own control id with the clicked code, the same path OnCommand
    // handles for other commands.
    for (QPushButton* button : {&m_clearPasswords, &m_associations, &m_mapKey}) {
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, button] { OnCommand(mfcx::GetControlId(button), mfcx::kCommandClicked); });
    }
    return true;
}

void CConfigDlg::FillCombos()
{
    CSetting* setting = CSetting::GetInstance();
    setting->FillLanguageCombo(m_language);
    // Kept so OnOK can tell whether the language changed; the same index selects the language of
    // the map type captions.
    m_languageAtStart = m_language.currentIndex();

    for (const LangId id : kSplitTexts) m_split.addItem(Text(id));
    // Example: m_wndNum 4 selects index 3; 0 or anything above 4 is clamped to the first or last
    // entry.
    m_split.setCurrentIndex(Clamp(setting->m_wndNum - 1, 0, 3));

    for (const CSetting::MapTypeItem& type : setting->GetMapTypes(m_languageAtStart))
        ComboAddItem(&m_mapType, QString::fromStdString(type.caption), static_cast<quintptr>(type.value));
    // Selects the item whose data equals the map type at opening.
    ComboFindItemData(&m_mapType, static_cast<quintptr>(m_mapTypeAtStart), true);

    for (const LangId id : kSpeedUnitTexts) m_speedUnit.addItem(Text(id));
    m_speedUnit.setCurrentIndex(Clamp(setting->GetSpeedUnit() - 1, 0, 2));

    for (OsdControls& osd : m_osd) {
        osd.position.addItem(Text(LangId::PositionLeft));
        osd.position.addItem(Text(LangId::PositionRight));
    }
}

void CConfigDlg::ShowValues()
{
    const std::pair<QCheckBox*, int> checks[] = {
        {&m_fixGps, m_values.fixGps},       {&m_trackGps, m_values.trackGps},   {&m_hideMap, m_values.hideMap},
        {&m_hideCurve, m_values.hideCurve}, {&m_showBar, m_values.showBar},     {&m_loop, m_values.loop},
        {&m_watermark, m_values.watermark}, {&m_timeEntry, m_values.timeEntry}, {&m_hardware, m_values.hardware},
        {&m_quillmar, m_values.quillmar}};
    for (const auto& [check, value] : checks) check->setChecked(value != 0);
    for (size_t i = 0; i < m_osd.size(); ++i) {
        m_osd[i].show.setChecked(m_values.osd[i].show != 0);
        // 0 is the left item and 1 the right one, in the order FillCombos adds them.
        m_osd[i].position.setCurrentIndex(Clamp(m_values.osd[i].position, 0, 1));
        m_osd[i].left.setValue(m_values.osd[i].left);
        m_osd[i].top.setValue(m_values.osd[i].top);
    }
}

CConfigDlg::Values CConfigDlg::ReadValues() const
{
    // Starting from m_values carries over fields without a control, such as multi, and leaves
    // m_values untouched for comparison.
    Values values = m_values;
    values.fixGps = m_fixGps.isChecked() ? 1 : 0;
    values.trackGps = m_trackGps.isChecked() ? 1 : 0;
    values.hideMap = m_hideMap.isChecked() ? 1 : 0;
    values.hideCurve = m_hideCurve.isChecked() ? 1 : 0;
    values.showBar = m_showBar.isChecked() ? 1 : 0;
    values.loop = m_loop.isChecked() ? 1 : 0;
    values.watermark = m_watermark.isChecked() ? 1 : 0;
    values.timeEntry = m_timeEntry.isChecked() ? 1 : 0;
    values.hardware = m_hardware.isChecked() ? 1 : 0;
    values.quillmar = m_quillmar.isChecked() ? 1 : 0;
    for (size_t i = 0; i < m_osd.size(); ++i) {
        values.osd[i] = OsdValues{m_osd[i].show.isChecked() ? 1 : 0, m_osd[i].position.currentIndex(),
                                  m_osd[i].left.value(), m_osd[i].top.value()};
    }
    return values;
}

bool CConfigDlg::CheckPlaces(const Values& values)
{
    // I/O alarm left and top, then ACC left and top; the driver and plate
    // places are not limited.
    struct Check
    {
        QSpinBox* field;
        int value;
        int high;
        LangId message;
    };
    const Check checks[] = {{&m_osd[0].left, values.osd[0].left, kMaxLeft, LangId::OffsetXRange},
                            {&m_osd[0].top, values.osd[0].top, kMaxTop, LangId::OffsetYRange},
                            {&m_osd[1].left, values.osd[1].left, kMaxLeft, LangId::OffsetXRange},
                            {&m_osd[1].top, values.osd[1].top, kMaxTop, LangId::OffsetYRange}};
    for (const Check& check : checks) {
        // Example: an I/O alarm left of -5 fails, shows the range 0 to 720, focuses that field and
        // returns false, so OnOK keeps the dialog open; only the first failing field is reported.
        if (check.value >= 0 && check.value <= check.high) continue;
        ShowMessageBox(RangeMessage(check.message, 0, check.high));
        check.field->setFocus();
        return false;
    }
    return true;
}

void CConfigDlg::WriteValues(const Values& values)
{
    CSetting* setting = CSetting::GetInstance();
    // Binds the four entries in kOsdTexts order.
    const auto& [io, acc, driver, plate] = values.osd;
    setting->SetWatermark(values.watermark);
    setting->SetIOAlarm(io.show);
    setting->SetOsdPos(io.left, io.top, io.position);
    setting->SetAcc(acc.show);
    setting->SetAccOsdPos(acc.left, acc.top, acc.position);
    setting->SetDriver(driver.show);
    setting->SetDriverOsdPos(driver.left, driver.top, driver.position);
    setting->SetLicenseNum(plate.show);
    setting->SetLicenseNumOsdPos(plate.left, plate.top, plate.position);
    setting->SetShowMap(values.hideMap != 0 ? 0 : 1);
    setting->SetShowCurve(values.hideCurve != 0 ? 0 : 1);
    setting->SetShowBar(values.showBar);
    setting->SetLoop(values.loop);
    setting->SetMulti(values.multi);
    // The speed unit is read from its combo here, not from values.
    setting->SetSpeedUnit(m_speedUnit.currentIndex() + 1);
    // Written only when the feature is enabled and the box changed since opening.
    if (setting->GetEnableQuillmar() != 0 && values.quillmar != m_values.quillmar)
        setting->SetShowQuillmarWatermark(values.quillmar);
    if (values.timeEntry != m_values.timeEntry) setting->SetShowCtrlInputTime(values.timeEntry);
    // Hardware decoding is written when there is no application object or IsWinXP() returns 0.
    if (CQuendralApp::GetApp() == nullptr || CQuendralApp::GetApp()->IsWinXP() == 0) {
        setting->SetDxva2(values.hardware);
        AVPLAY_SetDefaultDxva2Mode(values.hardware);
    }
    // Uses the selected item's data; with no selection the map type at opening is kept.
    const int mapType = m_mapType.currentIndex() >= 0 ? static_cast<int>(m_mapType.currentData().toULongLong())
                                                      : m_mapTypeAtStart;
    setting->SetMapConfig(mapType, values.trackGps, values.fixGps);
}

void CConfigDlg::OnOK()
{
    const Values values = ReadValues();
    if (!CheckPlaces(values)) return;
    CSetting* setting = CSetting::GetInstance();
    setting->TakeFailedWrites(); // count this dialog's writes alone
    setting->WriteTogether([&] {
        WriteValues(values);
        // setting->m_mapType is read after WriteValues has called SetMapConfig.
        if (m_language.currentIndex() != m_languageAtStart || setting->m_mapType != m_mapTypeAtStart)
            setting->SetLanguage(m_language.currentIndex() + 1);
    });
    if (setting->TakeFailedWrites() != 0) ShowMessageBox(LangId::SettingsNotSaved);
    // RequestRestart shows its message and queues closing the main window before this dialog ends
    // with OK.
    if (m_language.currentIndex() != m_languageAtStart || setting->m_mapType != m_mapTypeAtStart) RequestRestart();
    EndDialog(mfcx::kIdOk);
}

bool CConfigDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kClearPasswordsId:
        CSetting::GetInstance()->ClearPasswords();
        m_clearPasswords.setEnabled(false);
        return true;
    case kAssociationsId: {
        // m_groups is handed to the file association dialog, which runs modally.
        CDlgFileRelation relation(this);
        relation.SetGroupList(m_groups);
        relation.DoModal();
        return true;
    }
    case kMapKeyId:
        OnMapKey();
        return true;
    default:
        return CDlgPopupBase::OnCommand(id, code);
    }
}

void CConfigDlg::OnMapKey()
{
    CSetting* setting = CSetting::GetInstance();
    // The key before the key dialog runs; a restart follows only if the key afterwards is
    // non-empty and different.
    const std::string kept = setting->GetGoogleKey();
    CDlgGoogleKey key(this);
    if (key.DoModal() != mfcx::kIdOk) return;
    const std::string now = setting->GetGoogleKey();
    if (now.empty() || now == kept) return;
    // The dialog then ends without going through OnOK, so values changed in its other controls are
    // not written here.
    RequestRestart();
    EndDialog(mfcx::kIdOk);
}

void CConfigDlg::RequestRestart()
{
    ShowMessageBox(LangId::RestartNeeded);
    // Flag set in the settings before the main window is closed.
    CSetting::GetInstance()->m_restartRequested = 1;
    QWidget* mainWindow = m_mainWindow;
    // Without an explicit m_mainWindow, the application's main window is used when the application
    // exists.
    if (mainWindow == nullptr && CQuendralApp::GetApp() != nullptr) mainWindow = CQuendralApp::GetApp()->GetMainWnd();
    // Closed from the event loop, after this dialog has ended.
    if (mainWindow != nullptr) QMetaObject::invokeMethod(mainWindow, "close", Qt::QueuedConnection);
}

void CConfigDlg::OnSizeClient(int width, int height)
{
    // Content starts one pixel below the title bar.
    const int top = GetTitleHeight() + 1;
    const int half = width / 2;
    auto labelled = [](QLabel& label, QWidget& control, int x, int y, int labelWidth, int controlWidth) {
        label.setGeometry(x, y, labelWidth, 24);
        control.setGeometry(x + labelWidth, y, controlWidth, 24);
    };
    // System
    int y = top + 8;
    // Each of the first two groups is 2 * 28 + 32 = 88 pixels high, and y then moves by 2 * 28 +
    // 40 = 96, leaving an 8 pixel gap.
    m_systemGroup.setGeometry(12, y, width - 24, 2 * kRow + 32);
    labelled(m_languageLabel, m_language, 26, y + 22, 100, 170);
    labelled(m_splitLabel, m_split, half, y + 22, 100, 170);
    m_clearPasswords.setGeometry(26, y + 22 + kRow + 2, 270, 24);
    m_associations.setGeometry(half, y + 22 + kRow + 2, 270, 24);
    // Map
    y += 2 * kRow + 40;
    m_mapGroup.setGeometry(12, y, width - 24, 2 * kRow + 32);
    labelled(m_mapTypeLabel, m_mapType, 26, y + 22, 100, 120);
    m_mapKey.setGeometry(250, y + 22, 50, 24);
    labelled(m_speedUnitLabel, m_speedUnit, half, y + 22, 100, 170);
    m_fixGps.setGeometry(26, y + 22 + kRow + 2, half - 40, 22);
    m_trackGps.setGeometry(half, y + 22 + kRow + 2, half - 40, 22);
    // Video: two columns of boxes, then one row per on-screen text.
    y += 2 * kRow + 40;
    // 8 * 28 + 30 = 254 pixels: four rows of check boxes and four on-screen text rows.
    m_videoGroup.setGeometry(12, y, width - 24, 8 * kRow + 30);
    QCheckBox* boxes[] = {&m_hideMap, &m_hideCurve, &m_showBar,  &m_loop,
                          &m_watermark, &m_timeEntry, &m_hardware, &m_quillmar};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        // Even indices go left, odd ones right; example: i = 5 is the right column, row 2, at y +
        // 22 + 56.
        boxes[i]->setGeometry(i % 2 == 0 ? 26 : half, y + 22 + static_cast<int>(i / 2) * kRow, half - 40, 22);
    }
    // The offsets' labels and units are as wide as their texts (one letter
    // in English, two characters in Chinese).
    auto textWidth = [](const QLabel& label) { return label.fontMetrics().horizontalAdvance(label.text()) + 4; };
    for (size_t i = 0; i < m_osd.size(); ++i) {
        OsdControls& osd = m_osd[i];
        // The on-screen text rows follow the four rows of check boxes, so i = 0 lands on row 4.
        const int row = y + 22 + (4 + static_cast<int>(i)) * kRow;
        osd.show.setGeometry(26, row, 224, 22);
        labelled(osd.positionLabel, osd.position, 256, row, 60, 80);
        int x = 400;
        for (auto [label, number, unit] : {std::tuple{&osd.leftLabel, &osd.left, &osd.leftUnit},
                                           std::tuple{&osd.topLabel, &osd.top, &osd.topUnit}}) {
            // Example: a 12 pixel label at x 400 puts the number at 412 to 462, its unit at 464,
            // and the next label at 464 plus the unit width plus 6.
            labelled(*label, *number, x, row, textWidth(*label), 50);
            x += textWidth(*label) + 52;
            unit->setGeometry(x, row, textWidth(*unit), 24);
            x += textWidth(*unit) + 6;
        }
    }
    // The buttons exist only after OnInitDialog creates them, and a resize can come earlier.
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
    (void)height;
}
