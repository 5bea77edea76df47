#pragma once

// The filter panel above the preview pages: row 1 chooses where to search
// (one button per mounted disk, and the folder button), row 2 the two-hour
// slots of the day, row 3 the recording types (all, normal, alarm) and for
// alarm recordings the alarm types. The query button asks the main window
// to filter the found groups again (WM_FILE_PANEL_REQUEST 1032); the main
// window reads the choice through GetTypeFilter and GetHourMask and enables
// the panel again. Row 1 is built again three seconds after the last
// change of the computer's mounted disks.
//
// Thread: the user-interface thread.

#include "ButtonSTEX.h"
#include "CxTovinButton.h"
#include "Dialog.h"
#include "TipSmart.h"

#include <QCheckBox>
#include <QLabel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMountWatcher;

class CDlgFileType : public mfcx::Dialog
{
public:
    static constexpr UINT kDriveFirstId = 201; // drive i is 201 + i
    static constexpr UINT kFolderId = 299;
    static constexpr UINT kTypeFirstId = 301; // type entry i is 301 + i
    static constexpr UINT kSlotBaseId = 400;  // slot k (1..12, hours 2k-2 and 2k-1) is 400 + k
    static constexpr UINT kAllDayId = 499;
    static constexpr UINT kQueryId = 501;
    static constexpr UINT kAlarmTypeId = 502;
    static constexpr UINT kPlaceLabelId = 1156;
    static constexpr UINT kTypeLabelId = 1157;
    static constexpr UINT kHourLabelId = 1158;
    static constexpr UINT kDriveTimer = 2012;
    static constexpr WPARAM kOpenDiskCommand = 1023; // WM_FILTER_COMMAND to the parent
    static constexpr WPARAM kFilterCommand = 1032;   // WM_FILE_PANEL_REQUEST to the main window
    static constexpr UINT kOpenFolderCommand = 57601;

    // The mount points row 1 offers, in order.
    using DriveLister = std::function<std::vector<std::string>()>;
    // The alarm-type chooser: shows the mask and answers whether the user
    // confirmed a new one (then in `mask`).
    using AlarmTypeChooser = std::function<bool(QWidget* parent, int& mask)>;

    explicit CDlgFileType(QWidget* parent = nullptr);
    ~CDlgFileType() override;

    // Replace the mounted disks (GetLocalDrives) and the alarm-type dialog
    // for every panel made from now on; each answers the one it replaced.
    static DriveLister SetDriveLister(DriveLister lister);
    static AlarmTypeChooser SetAlarmTypeChooser(AlarmTypeChooser chooser);
    // The clock of the drive refresh (GetTickCount by default).
    void SetTickSource(std::function<DWORD()> ticks) { m_ticks = std::move(ticks); }

    // Normal recordings shown, and the alarm recordings shown by their
    // alarm bits (-1 all, 0 none). Without a type row: everything.
    void GetTypeFilter(bool& normal, int& alarmMask) const;
    // Bit h: hour h of the day is shown; -1 for every hour (also when no
    // slot is chosen).
    int GetHourMask() const;
    // No hour chosen, as at the start: groups shown afresh are shown at
    // every hour.
    void ShowEveryHour();
    const std::string& GetSelectedDisk() const { return m_selectedDrive; }
    // Every place, type and hour button and the query and alarm-type
    // buttons.
    void EnableFilter(bool enable);
    // The computer's disks changed: row 1 is built again once three seconds
    // passed without another change.
    void OnDeviceChange();
    // The drive timer's work: builds row 1 again when the last change is
    // three seconds old, and ends the timer.
    void CheckDriveChange();
    bool IsDriveTimerRunning() const { return m_driveTimer; }
    // Lays the panel out again (the main window's call after a search).
    void Relayout();
    // The height the rows need; the parent is asked for it (WM_SIZE 0, 0)
    // when the panel is lower.
    int GetNeededHeight() const { return m_neededHeight; }

    int GetPlaceCount() const { return static_cast<int>(m_places.size()); }
    int GetSelectedPlace() const { return m_selectedPlace; }

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnTimer(UINT id) override;
    bool OnCommand(UINT id, UINT code) override;
    void OnDestroy() override;

private:
    struct TypeEntry
    {
        std::unique_ptr<QCheckBox> box;
        int type = 0; // -1 all, 0 normal, 1 alarm
        QString text;
        int width = 0;
    };

    void BuildPlaces();
    void BuildTypes();
    void BuildHours();
    void SelectPlace(int index);
    void ToggleType(size_t index);
    void SetTypeCheck(size_t index, bool checked);
    void ToggleAllDay();
    void ToggleSlot(int slot);
    void ShowHourSelection();
    void ChooseAlarmTypes();
    void Query();
    DWORD Ticks() const;

    QLabel m_placeLabel;
    QLabel m_hourLabel;
    QLabel m_typeLabel;
    std::vector<std::unique_ptr<CCxTovinButton>> m_places; // drives, then the folder button
    std::vector<std::unique_ptr<CButtonSTEX>> m_hours;     // all day, then slots 1..12
    std::unique_ptr<CCxTovinButton> m_query;
    std::unique_ptr<CCxTovinButton> m_alarmType; // null without the type row
    std::vector<std::string> m_drives;
    std::vector<TypeEntry> m_types;
    std::vector<bool> m_typeFlags; // by type entry; entry 0 is "all"
    int m_hourMask = -1;           // bit 0 all day, bit k slot k
    int m_alarmMask = -1;
    int m_selectedPlace = -1;
    std::string m_selectedDrive;
    int m_neededHeight = 0;
    bool m_filterEnabled = true; // a rebuilt places row follows it
    QFont m_typeFont;
    DWORD m_lastDeviceChange = 0;
    bool m_driveTimer = false;
    std::function<DWORD()> m_ticks;
    std::unique_ptr<CMountWatcher> m_mountWatcher;
    CTipSmart m_tips;
};
