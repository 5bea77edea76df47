#pragma once

// The picture report: the pictures captured from the playing channels in a
// grid (at most nine), the recorder's text and the vehicle's speed, and a
// map with the vehicle's place; beside it the notes dialog, from which the
// report is printed (two pages) or the chosen picture saved. The captured
// files are the report's: closing it deletes them (base + ".bmp" and
// base + ".jpg" of each picture) with the map snapshot of the last print.
//
// Use by the video view, after it captured each channel into base + ".jpg"
// and base + ".bmp":
//     CDlgGetPicture report;
//     report.AddPictures(bases);
//     report.SetPictureChannels(channels, groupChannels);
//     report.SetTerminalInfo(terminal);
//     report.SetPictureInfo(longitude, latitude, heading, speedText);
//     report.SetReading(time, status);
//     report.DoModal();
// An empty longitude or latitude shows the map's default position of the
// settings ([MAP]), and no place is told. The map's popup and a line under
// the recorder's text tell the picture's reading (time, place, speed, status);
// with more pictures than the grid holds, a line tells which channels it
// shows. The notes dialog stays in front of the report, and the dialogs
// its buttons open stand in front of it.
//
// A save or print that fails is reported to the user. Tests replace the
// save dialog (SetSaveFileChooser) and the printer choice (PrintWnd.h).
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "CxTextButton.h"
#include "DlgPopupBase.h"
#include "GMap.h"
#include "PrintWnd.h"
#include "WindowStacking.h"
#include "WndImg.h"

#include <QLabel>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDlgPrintNotes;
class QFontMetrics;

// The path to save a picture at, chosen by the user from the proposed path
// (the formats offered, ".jpg" added to a name without extension, the user
// asked before a file is replaced); empty when cancelled.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& proposedPath)>;
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);
enum class PictureFormats
{
    JpegAndBitmap,
    Jpeg,
};
// The path the user chose for a picture (the chooser set, else the save
// dialog); empty when cancelled. The dialog proposes the name in the
// folder a picture was last saved to, else in the user's pictures folder
// (CDialogFolders), and keeps the chosen folder for the next time.
QString ChooseSavePicture(QWidget* parent, const QString& proposedName,
                          PictureFormats formats = PictureFormats::JpegAndBitmap);

class CDlgGetPicture : public CDlgPopupBase, public IPrintPages
{
public:
    static constexpr UINT kMapId = 1020;
    static constexpr UINT kSpeedTextId = 1077;
    static constexpr UINT kRecorderTextId = 1078;
    static constexpr UINT kReadingTextId = 1079;
    static constexpr UINT kHintId = 1080;
    static constexpr UINT kCentreId = 1081;
    static constexpr UINT kFirstPictureId = 100;
    static constexpr UINT kPrintWndId = 200;
    static constexpr int kPictureWindows = 16;
    static constexpr UINT kMapTimer = 1;

    explicit CDlgGetPicture(QWidget* parent = nullptr);
    ~CDlgGetPicture() override;

    // Capture base paths, appended in order.
    void AddPictures(const std::vector<std::string>& bases);
    void SetTerminalInfo(const _tagTerminalInfo& terminal) { m_terminal = terminal; }
    void SetPictureInfo(const std::string& longitude, const std::string& latitude, int heading,
                        const QString& speedText);
    // The time of the pictures and the vehicle's status in words (empty
    // when the group recorded none).
    void SetReading(const QString& time, const QString& status);
    // The file name of the recording the pictures come from.
    void SetRecordingFile(const std::string& name) { m_recordingFile = name; }
    // The channel (from 1) each picture shows, and how many the group has.
    void SetPictureChannels(const std::vector<int>& channels, int groupChannels);
    // The lines under the recorder's text: the reading's fields, each with
    // its caption (on one line, or on as many lines of `width` pixels in
    // the font of `metrics` as they need, each field whole on one), then
    // which channels the grid shows when it cannot hold them all.
    QStringList ReadingLines(const QFontMetrics* metrics = nullptr, int width = 0) const;
    // The caption of picture `index` (from 0): its channel and the time of
    // day of the pictures, each when known.
    QString PictureCaption(size_t index) const;

    // Called by the notes dialog.
    void SaveCurrentPicture();
    void Print();

    int GetCurrent() const { return m_current; }
    CDlgPrintNotes* GetNotes() const { return m_notes.get(); }
    const std::vector<std::string>& GetPictures() const { return m_pictures; }
    CGMap& GetMap() { return m_map; }
    mfcx::Wnd& GetMapFrame() { return m_mapFrame; }

    void DrawPrintPage(QPainter& painter, int page, const report::PrintScale& scale,
                       const mfcx::Rect& pageRect) override;
    // The title with the vehicle, the recording's file and the pictures'
    // time (report::ReportName).
    QString DocumentName() const override;

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnTimer(UINT id) override;
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnDestroy() override;
    void OnOK() override {}
    void moveEvent(QMoveEvent* event) override;
    // The notes come forward with the report: shown before it, they would
    // stay behind the windows the report opens over.
    void showEvent(QShowEvent* event) override;
    // Each time the report comes forward (a window manager raises it over
    // its notes), the notes come in front of it again.
    void changeEvent(QEvent* event) override;
    // A press anywhere in the report is one more such time: a window
    // manager raises the window clicked, and raises a modal window by
    // raising the window it is modal for with it, over the notes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The reading's fields: "<caption>: <value>" for each value known.
    QStringList ReadingFields() const;
    // After a restack the window manager did on its own (the main window
    // chosen raises the modal report with it, the notes left below both),
    // the notes come in front of the report again.
    void KeepNotesInFront(const std::vector<WId>& stacking);
    void CentreMap();
    void PlaceBesideNotes();
    void RaiseNotes();
    void DrawReportPage(QPainter& painter, const report::PrintScale& scale, const mfcx::Rect& page);
    // Pictures laid out: at most a grid's.
    int GridCount() const;
    // The third terminal text (the name part of a saved picture) and the
    // fourth (shown in 1078), as the recorder wrote them.
    QString TerminalText(int index) const;

    CCxTextButton m_centre;
    std::vector<std::string> m_pictures; // capture bases
    std::string m_snapshot;              // the map of the last print; empty when none
    CGMap m_map;
    _tagTerminalInfo m_terminal{};
    std::string m_longitude;
    std::string m_latitude;
    bool m_placeGiven = false; // the position came from the recording, not the settings
    QString m_speedText;
    int m_heading = 0;
    QString m_time;
    std::string m_recordingFile;
    QString m_status;
    std::vector<int> m_channels; // of the pictures, from 1
    int m_groupChannels = 0;
    std::unique_ptr<CDlgPrintNotes> m_notes; // from OnInitDialog to OnDestroy
    std::unique_ptr<CWindowStacking> m_stacking; // while the report shows
    std::vector<std::unique_ptr<CWndImg>> m_cells;
    double m_aspect = report::PictureAspect(0, 0); // of the first picture
    bool m_placed = false;
    QPoint m_placedAt;
    CPrintWnd m_printWnd;
    int m_current = 0;
    QLabel m_hint;
    QLabel m_speed;
    QLabel m_recorder;
    QLabel m_reading;
    mfcx::Wnd m_mapFrame;
};
