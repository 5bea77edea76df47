#pragma once

// The GPS export dialog: takes the GPS and G-sensor data of one recording
// group, for a range inside it and the checked channels, out of the
// recordings through the GPS export library, as NMEA text, G-sensor text,
// a KML track or an Excel sheet (whose rows the dialog writes itself from
// the frames the library hands back). The checked channels go into one
// file, or, with "one file" unchecked, each into a file of its own one
// after another.
//
// An output that cannot be made or written is told as a failure with its
// reason, never as done.
//
// The video view makes one, hidden, and shows it with the group that
// plays.
//
// Thread: the user-interface thread. The library calls OnExportFrame on
// its reader threads (an Excel row, the only work done there) and
// OnExportEnd on its clock thread (posts WM_TASK_PROGRESS).

#include "DlgToolBase.h"
#include "FolderAlias.h"
#include "GpsDataExport.h"
#include "OutputRows.h"
#include "RecGroupItem.h"
#include "TimeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <string>
#include <vector>

class CExcelSheet;
struct SheetFailure;

// Why a sheet failed, in the user's language.
QString SheetFailureText(const SheetFailure& failure);

class CGPSExport : public CDlgToolBase
{
public:
    static constexpr UINT kListId = 1023;
    static constexpr UINT kSpanId = 1030;
    static constexpr UINT kStartId = 1032;
    static constexpr UINT kEndId = 1033;
    static constexpr UINT kTypeId = 1034;
    static constexpr UINT kOneFileId = 1035;

    // The export types, in the order of the type box.
    enum Type
    {
        kNmeaText = 0,
        kSensorText = 1,
        kKml = 2,
        kExcel = 3,
    };

    CGPSExport();
    ~CGPSExport() override;

    // The group to export, read by the plug-in that found it (empty: every
    // plug-in is tried), every channel checked, the range its whole span.
    // Ignored while an export runs.
    void SetSource(const _tagRecGroup& group, const std::string& plugin = {});
    // The recording it was shown with is no longer on screen: unless an
    // export runs, it forgets the group and hides.
    void ForgetSource();
    // The group it exports (empty when none).
    const _tagRecGroup& GetSource() const { return m_group; }
    bool IsExporting() const { return m_handle != nullptr; }
    // The outputs written since the last start, in order.
    const std::vector<std::string>& GetOutputs() const { return m_outputs; }
    void OnStartStop();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnCancel() override;

private:
    struct Job
    {
        std::vector<std::string> paths;
        std::vector<int> channels;
    };

    bool CheckRange();
    void ExportNextChannel();
    bool ExportOneFile(const Job& job);
    void OnTaskProgress();
    // Stops and closes the export and finishes its sheet; false (the user
    // told) when the output could not be written. `ended`: the export
    // reached its end; else it was stopped before (by the user, the
    // dialog's or the program's end), and what it wrote of its current
    // output is removed, so no shorter file stands under the whole one's
    // name.
    bool StopExport(bool ended);
    void Fail(const QString& reason);
    void EnableStartControls(bool enable);

    static void __stdcall OnExportFrame(int channel, const char* data, int length, int64_t pts, void* user);
    static int __stdcall OnExportEnd(int reason, void* user);

    CTimeEdit m_start;
    CTimeEdit m_end;
    QCheckBox m_oneFile;
    QComboBox m_type;
    QTreeWidget m_list;
    QLineEdit m_span;
    COutputRows m_rows;
    // Channels, recording time, range, start, end, export type.
    std::array<QLabel, 6> m_labels;

    _tagRecGroup m_group{};
    CFolderAlias::Hold m_groupHold; // keeps m_group's paths valid (a deep folder's short name)
    QDateTime m_groupStart;
    QDateTime m_groupEnd;
    std::array<int, kMaxGroupChannels> m_queue{};
    std::string m_plugin;
    GpsExportHandle m_handle = nullptr;
    // The sheet of an Excel export: made before the library starts and
    // closed after its Stop returned, so the reader threads see it set for
    // as long as they run.
    CExcelSheet* m_sheet = nullptr;
    std::vector<std::string> m_outputs;
    std::string m_writing; // the output being written, empty when none
    bool m_failed = false; // the run since the last start failed
};
