#pragma once

// The player's settings dialog. System: language, panes, the remembered
// password, file associations. Map: map type and its service key, GPS
// correction and track, speed unit. Video: the panels shown, playing on,
// the watermark check, hardware decoding, and the four on-screen texts
// with their places.
//
// The values are read from the settings store when the dialog is made and
// written back on OK, after the on-screen text places passed their range
// checks (nothing is written until all pass). Three controls act at once,
// even when the dialog is then cancelled: the pane split (handed to the
// split handler), the password button (clears the remembered password) and
// the file association button (runs its dialog). A change of the language
// or of the map type, and a new map service key, need a restart: the
// dialog says so, asks the settings store for the restart and closes the
// main window. A setting that could not be saved is reported.
//
// The hardware-decoding box is offered only where hardware decoding is
// available (IsHardwareDecodingAvailable); elsewhere it is shown disabled,
// with a tip that tells why.
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DlgPopupBase.h"
#include "RecGroupItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <functional>
#include <vector>

class CConfigDlg : public CDlgPopupBase
{
public:
    static constexpr UINT kLanguageId = 1017;
    static constexpr UINT kSplitId = 1104;
    static constexpr UINT kClearPasswordsId = 1097;
    static constexpr UINT kAssociationsId = 1189;
    static constexpr UINT kFixGpsId = 1015;
    static constexpr UINT kTrackGpsId = 1014;
    static constexpr UINT kMapTypeId = 1114;
    static constexpr UINT kMapKeyId = 1192;
    static constexpr UINT kSpeedUnitId = 1261;
    static constexpr UINT kHideMapId = 1021;
    static constexpr UINT kHideCurveId = 1026;
    static constexpr UINT kShowBarId = 1030;
    static constexpr UINT kLoopId = 1205;
    static constexpr UINT kWatermarkId = 1022;
    static constexpr UINT kTimeEntryId = 1031;
    static constexpr UINT kHardwareId = 1214;
    static constexpr UINT kQuillmarId = 1215;

    // The controls of one on-screen text: its box, place combo (left or
    // right), horizontal and vertical offsets.
    struct OsdIds
    {
        UINT show;
        UINT position;
        UINT left;
        UINT top;
    };
    // I/O alarm, ACC state, company and driver, plate number.
    static constexpr std::array<OsdIds, 4> kOsdIds = {
        OsdIds{1025, 1108, 1041, 1042}, OsdIds{1027, 1110, 1043, 1050}, OsdIds{1028, 1111, 1055, 1056},
        OsdIds{1029, 1115, 1061, 1062}};

    // Applies a pane split at once: panes per row and column, 1..4.
    using SplitHandler = std::function<void(int wndNum)>;

    explicit CConfigDlg(QWidget* parent = nullptr);

    // The video view's split; without one the dialog stores the split
    // ([VIDEO] WNDNUM) itself.
    void SetSplitHandler(SplitHandler handler) { m_splitHandler = std::move(handler); }
    // The window closed for a restart; the application's main window when
    // none is set.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }
    // The found recording groups for the file association list (not owned).
    void SetGroupList(const std::vector<_tagRecGroupItem>* groups) { m_groups = groups; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    void OnOK() override;

private:
    // The values the controls show, as the settings store held them.
    struct OsdValues
    {
        int show;
        int position;
        int left;
        int top;
    };
    struct Values
    {
        int fixGps;
        int trackGps;
        int hideMap;
        int hideCurve;
        int showBar;
        int loop;
        int watermark;
        int timeEntry;
        int hardware;
        int quillmar;
        int multi; // [CONFIG] Multi, written back as loaded
        std::array<OsdValues, 4> osd;
    };

    void FillCombos();
    void ShowValues();
    Values ReadValues() const;
    // The range checks of the I/O alarm and ACC places; false (with the
    // message shown and the field focused) at the first that fails.
    bool CheckPlaces(const Values& values);
    void WriteValues(const Values& values);
    void OnMapKey();
    void RequestRestart();

    Values m_values;
    int m_languageAtStart = 0; // the language combo's selection as the dialog opened
    int m_mapTypeAtStart = 0;  // [MAP] TYPE as the dialog opened
    SplitHandler m_splitHandler;
    QPointer<QWidget> m_mainWindow;
    const std::vector<_tagRecGroupItem>* m_groups = nullptr;

    CCxButton m_ok;
    CCxButton m_cancel;
    QGroupBox m_systemGroup;
    QGroupBox m_mapGroup;
    QGroupBox m_videoGroup;
    QLabel m_languageLabel;
    QComboBox m_language;
    QLabel m_splitLabel;
    QComboBox m_split;
    QPushButton m_clearPasswords;
    QPushButton m_associations;
    QLabel m_mapTypeLabel;
    QComboBox m_mapType;
    QPushButton m_mapKey;
    QLabel m_speedUnitLabel;
    QComboBox m_speedUnit;
    QCheckBox m_fixGps;
    QCheckBox m_trackGps;
    QCheckBox m_hideMap;
    QCheckBox m_hideCurve;
    QCheckBox m_showBar;
    QCheckBox m_loop;
    QCheckBox m_watermark;
    QCheckBox m_timeEntry;
    QCheckBox m_hardware;
    QCheckBox m_quillmar;
    struct OsdControls
    {
        QCheckBox show;
        QLabel positionLabel;
        QComboBox position;
        QLabel leftLabel;
        QSpinBox left;
        QLabel leftUnit;
        QLabel topLabel;
        QSpinBox top;
        QLabel topUnit;
    };
    std::array<OsdControls, 4> m_osd;
};
