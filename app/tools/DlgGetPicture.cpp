/*
 * Builds the picture report: a grid of captured pictures, the recorder's text, the reading's lines
 * and a map, next to a modeless notes dialog. Callers pass everything in through the setters
 * before OnInitDialog runs. OnInitDialog creates the map, labels, sixteen image cells and the
 * notes, then places the two windows side by side. OnSizeClient recomputes the layout through
 * report::LayoutReport. A click on a cell arrives as WM_PICTURE_SELECT and chooses the current
 * picture, which SaveCurrentPicture copies out. Print captures a map snapshot and draws page 1
 * itself and any other page through the notes. OnDestroy deletes the captured files and the
 * snapshot.
 */
#include "DlgGetPicture.h"

#include "ControlId.h"
#include "DialogFolders.h"
#include "DrawHelpers.h"
#include "DlgPrintNotes.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "QtConvert.h"
#include "RecordedText.h"
#include "Setting.h"
#include "SystemHelpers.h"
#include "WinFile.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace {

constexpr mfcx::Size kReportSize(640, 640);
constexpr mfcx::Size kCentreSize(160, 26);
const QString kFieldGap = QStringLiteral("    "); // between the reading's fields on a line

// This is a function-local static, so a chooser installed by SetSaveFileChooser stays in force for
// every later save; while it is empty, the real dialog is used.
SaveFileChooser& Chooser()
{
    static SaveFileChooser chooser;
    return chooser;
}

// With PictureFormats::Jpeg only the JPEG filter is offered; otherwise a BMP filter follows it.
// The default suffix adds "jpg" to a name typed without one. Cancelling, or accepting with no
// file, returns empty.
QString ChooseSaveFile(QWidget* parent, const QString& proposedPath, PictureFormats formats)
{
    const QString jpeg = CLanguage::GetInstance()->GetString(LangId::JpegFiles);
    QFileDialog dialog(parent, QString(), proposedPath,
                       formats == PictureFormats::Jpeg
                           ? jpeg
                           : jpeg + ";;" + CLanguage::GetInstance()->GetString(LangId::BmpFiles));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("jpg");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

// The wait cursor while the report prints.
class CWaitCursor
{
public:
    // Lives for one scope: in Print the cursor is restored before any failure message appears.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The error_code overload does not throw, so a missing file or a failed delete is ignored.
void RemoveFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace

// Returns the chooser it replaced, so a test can put it back afterwards.
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser)
{
    SaveFileChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

QString ChooseSavePicture(QWidget* parent, const QString& proposedName, PictureFormats formats)
{
    const QString proposed = CDialogFolders::Proposed(CDialogFolders::Kind::Pictures, proposedName);
    // An installed chooser receives only the parent and the path, so `formats` reaches only the
    // real dialog.
    const QString chosen = Chooser() ? Chooser()(parent, proposed) : ChooseSaveFile(parent, proposed, formats);
    // This also runs after a cancel, with an empty path.
    CDialogFolders::RememberFile(CDialogFolders::Kind::Pictures, chosen);
    return chosen;
}

CDlgGetPicture::CDlgGetPicture(QWidget* parent)
    : CDlgPopupBase(parent), m_centre(this), m_printWnd(this), m_hint(this), m_speed(this), m_recorder(this),
      m_reading(this), m_mapFrame(this)
{
    resize(kReportSize.cx, kReportSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_hint, kHintId);
    mfcx::SetControlId(&m_speed, kSpeedTextId);
    mfcx::SetControlId(&m_reading, kReadingTextId);
    mfcx::SetControlId(&m_recorder, kRecorderTextId);
    // These fixed label sizes go to LayoutReport; m_reading is not sized here because OnSizeClient
    // takes its height from heightForWidth.
    for (QLabel* label : {&m_hint, &m_speed, &m_recorder}) label->resize(kReportSize.cx / 2 - 20, 20);
}

// Defined here so that unique_ptr<CDlgPrintNotes> is destroyed where that type is complete.
CDlgGetPicture::~CDlgGetPicture() = default;

void CDlgGetPicture::AddPictures(const std::vector<std::string>& bases)
{
    // Calls add to the list, so calling twice keeps the pictures from both.
    m_pictures.insert(m_pictures.end(), bases.begin(), bases.end());
}

void CDlgGetPicture::SetPictureInfo(const std::string& longitude, const std::string& latitude, int heading,
                                    const QString& speedText)
{
    // Only stored here; OnInitDialog decides from them whether the place was given, so these must
    // be called before the dialog opens.
    m_longitude = longitude;
    m_latitude = latitude;
    m_heading = heading;
    m_speedText = speedText;
}

void CDlgGetPicture::SetReading(const QString& time, const QString& status)
{
    m_time = time;
    m_status = status;
}

void CDlgGetPicture::SetPictureChannels(const std::vector<int>& channels, int groupChannels)
{
    // m_channels runs parallel to m_pictures but may be shorter, and every reader checks the index
    // first.
    m_channels = channels;
    m_groupChannels = groupChannels;
}

QStringList CDlgGetPicture::ReadingFields() const
{
    CLanguage* language = CLanguage::GetInstance();
    QStringList fields;
    // The place is shown only when the caller gave it, never when it was filled in from the
    // settings.
    const QString place = m_placeGiven ? QString::fromStdString(m_longitude + ", " + m_latitude) : QString();
    for (const auto& [caption, value] :
         {std::pair{LangId::Time, m_time}, std::pair{LangId::MapLocation, place}, std::pair{LangId::Speed, m_speedText},
          std::pair{LangId::MapStatus, m_status}})
        if (!value.isEmpty()) fields << language->GetString(caption) + ": " + value;
    return fields;
}

QStringList CDlgGetPicture::ReadingLines(const QFontMetrics* metrics, int width) const
{
    const QStringList fields = ReadingFields();
    QStringList lines;
    // Fields go on a line while they fit, each whole: a caption stays with
    // its value.
    for (const QString& field : fields) {
        // Without metrics every field fits, so all of them share one line. A field wider than
        // `width` still gets a line of its own. Example: with width 300, a field of 120 px, a 20
        // px gap and a field of 150 px, 290 ≤ 300, so both share one line.
        const bool fits =
            metrics == nullptr || metrics->horizontalAdvance(lines.isEmpty() ? field : lines.back() + kFieldGap + field) <= width;
        if (!lines.isEmpty() && fits) {
            lines.back() += kFieldGap + field;
        } else {
            lines << field;
        }
    }
    const size_t shown = std::min<size_t>(m_pictures.size(), report::kMaxGridPictures);
    // Example with a grid limit of 9, 12 pictures and at least 9 channels known: the line lists
    // the first 9 channel numbers.
    if (m_pictures.size() > shown && m_channels.size() >= shown) {
        QStringList numbers;
        for (size_t i = 0; i < shown; ++i)
            numbers << QString::number(m_channels[i]);
        lines << CLanguage::GetInstance()->GetString(LangId::ReportChannelsShown)
                     .arg(numbers.join(", "))
                     .arg(std::max<int>(m_groupChannels, static_cast<int>(m_pictures.size())));
    }
    return lines;
}

QString CDlgGetPicture::PictureCaption(size_t index) const
{
    QStringList parts;
    if (index < m_channels.size())
        parts << CLanguage::GetInstance()->GetString(LangId::ChannelWord) + QString::number(m_channels[index]);
    // The time of day: the date is the reading's, above the pictures, and
    // a narrow cell keeps the seconds.
    if (!m_time.isEmpty()) parts << m_time.section(' ', -1);
    return parts.join("  ");
}

int CDlgGetPicture::GridCount() const
{
    return std::min<int>(static_cast<int>(m_pictures.size()), report::kMaxGridPictures);
}

QString CDlgGetPicture::TerminalText(int index) const
{
    // `index` selects one of the terminal's texts, and at most kTerminalTextLength characters of
    // it are read.
    return RecordedText(m_terminal.text[index], kTerminalTextLength);
}

bool CDlgGetPicture::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CSetting* setting = CSetting::GetInstance();
    int mapType = 0;
    int zoom = 0;
    std::string page, longitude, latitude;
    // Only the settings' position is used here, and only when the caller gave none.
    setting->GetMapSettings(mapType, page, longitude, latitude, zoom);
    // Both coordinates must be given: a longitude without a latitude falls back entirely to the
    // settings.
    m_placeGiven = !m_longitude.empty() && !m_latitude.empty();
    if (!m_placeGiven) {
        m_longitude = longitude;
        m_latitude = latitude;
    }
    m_mapFrame.Create(this, mfcx::Rect(), kMapId);
    // Zoom 16. The timer starts only if InitMap succeeds, and OnTimer keeps polling every 500 ms
    // until loading completes.
    if (m_map.InitMap(mapType, m_mapFrame.GetSafeHwnd(), m_longitude, m_latitude, 16)) SetTimer(kMapTimer, 500);

    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::ReportTitle));
    m_centre.Create(this, mfcx::Rect(mfcx::Point(), kCentreSize), kCentreId);
    m_centre.SetImages(nullptr, nullptr);
    m_centre.SetWindowText(language->GetString(LangId::CentreVehicle));
    m_hint.setText(language->GetString(LangId::PrintHint));
    // A field the recording left empty is left out, caption and all.
    const QString driver = TerminalText(3);
    // The label is filled but hidden, and its size is still passed to LayoutReport.
    m_speed.setText(m_speedText.isEmpty() ? QString() : language->GetString(LangId::Speed) + ' ' + m_speedText);
    // The speed is told in the reading's line, beside the time and place it
    // was read at, not on a line of its own above them.
    m_speed.hide();
    m_recorder.setText(driver.isEmpty() ? QString() : language->GetString(LangId::Driver) + ' ' + driver);
    // There are no metrics yet, so this is a single line; OnSizeClient wraps it again for the real
    // width.
    m_reading.setText(ReadingLines().join('\n'));
    // A narrow report (a small desktop) breaks the line between fields
    // (OnSizeClient); a field wider than the report breaks too rather than
    // be cut.
    m_reading.setWordWrap(true);

    m_printWnd.Create(this, mfcx::Rect(), kPrintWndId, false);
    m_printWnd.SetPages(this);
    // All sixteen cells are created whatever the picture count; the ones with no picture keep no
    // image and are hidden by OnSizeClient.
    for (int i = 0; i < kPictureWindows; ++i) {
        auto cell = std::make_unique<CWndImg>(this);
        cell->Create(this, mfcx::Rect(), kFirstPictureId + static_cast<UINT>(i), false);
        cell->SetUserValue(i);
        cell->SetClickNotify(GetSafeHwnd(), WM_PICTURE_SELECT);
        cell->SetDblClickNotify(GetSafeHwnd(), WM_PICTURE_SELECT);
        cell->SetKeepProportions(true);
        if (static_cast<size_t>(i) < m_pictures.size()) {
            cell->LoadImage((m_pictures[static_cast<size_t>(i)] + ".bmp").c_str());
            cell->SetCaption(PictureCaption(static_cast<size_t>(i)));
        }
        m_cells.push_back(std::move(cell));
    }
    // The layout uses the aspect ratio of the first cell's picture for every cell.
    const mfcx::Size first = m_cells.front()->GetPictureSize();
    m_aspect = report::PictureAspect(first.cx, first.cy);

    m_notes = std::make_unique<CDlgPrintNotes>(this);
    m_notes->resize(size());
    m_notes->CreateModeless(this);
    m_notes->SetOwner(this);
    // The current picture starts at 0, which is also the one the notes first show.
    m_current = 0;
    if (!m_pictures.empty()) m_notes->SetPicture(m_pictures.front() + ".bmp", PictureCaption(0));
    // The pair is placed first, because placing may shrink the report; the explicit layout then
    // uses the final size.
    PlaceBesideNotes();
    OnSizeClient(width(), height());
    return true;
}

// The pair side by side in the middle of the desktop, the report on the
// left, each as tall as the report and at most half the desktop wide; on a
// desktop lower than the report both are as tall as the desktop, so that
// their buttons stay on it.
void CDlgGetPicture::PlaceBesideNotes()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Example: a 1920x1040 desktop and a 640x640 report give the report at (320, 200) and the
    // notes at (960, 200). On a 1024x600 desktop each is 512x600, starting at (0, 0) and (512, 0).
    const QRect desktop = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int pairWidth = std::min(width(), desktop.width() / 2);
    const int pairHeight = std::min(height(), desktop.height());
    const int left = desktop.left() + (desktop.width() - 2 * pairWidth) / 2;
    const int top = desktop.top() + (desktop.height() - pairHeight) / 2;
    setGeometry(left, top, pairWidth, pairHeight);
    m_notes->setGeometry(left + pairWidth, top, pairWidth, pairHeight);
    // The position after setGeometry, which moveEvent then holds the report to.
    m_placedAt = pos();
    m_placed = true;
    m_notes->SetPlaced();
}

void CDlgGetPicture::moveEvent(QMoveEvent* event)
{
    CDlgPopupBase::moveEvent(event);
    // Any later move is undone, so the report stays where PlaceBesideNotes put it.
    if (m_placed && pos() != m_placedAt) move(m_placedAt);
}

void CDlgGetPicture::showEvent(QShowEvent* event)
{
    CDlgPopupBase::showEvent(event);
    // The report's own window sees every press before its controls do.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    if (m_notes == nullptr) return;
    m_notes->show();
    m_notes->raise();
    if (m_stacking == nullptr)
        m_stacking = std::make_unique<CWindowStacking>([this](const std::vector<WId>& stacking) { KeepNotesInFront(stacking); });
}

void CDlgGetPicture::changeEvent(QEvent* event)
{
    CDlgPopupBase::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RaiseNotes();
}

bool CDlgGetPicture::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only observed here; the base class still decides whether it is consumed.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) RaiseNotes();
    return CDlgPopupBase::eventFilter(watched, event);
}

void CDlgGetPicture::KeepNotesInFront(const std::vector<WId>& stacking)
{
    // Raises the notes only when both windows are visible and StandsAbove finds the report over
    // the notes in `stacking`.
    if (isVisible() && m_notes != nullptr && m_notes->isVisible() && StandsAbove(stacking, winId(), m_notes->winId()))
        m_notes->raise();
}

void CDlgGetPicture::RaiseNotes()
{
    if (m_notes != nullptr && m_notes->isVisible()) m_notes->raise();
}

void CDlgGetPicture::OnSizeClient(int width, int height)
{
    // Size events that arrive before OnInitDialog has created the controls are ignored.
    if (!m_centre.IsCreated() || m_cells.empty()) return;
    const int count = GridCount();
    const report::GridShape shape = report::GridShapeFor(count);
    const QFontMetrics metrics(m_reading.font());
    // The reading is wrapped again on each resize. Empty text gives a zero size, so the layout
    // reserves no room for it.
    m_reading.setText(ReadingLines(&metrics, width - 20).join('\n'));
    const mfcx::Size reading = m_reading.text().isEmpty()
                                   ? mfcx::Size()
                                   : mfcx::Size(width - 20, m_reading.heightForWidth(width - 20));
    const report::ReportPlaces places = report::LayoutReport(
        mfcx::Size(width, height), shape, m_aspect, mfcx::Size(m_recorder.width(), m_recorder.height()),
        mfcx::Size(m_speed.width(), m_speed.height()), mfcx::Size(m_hint.width(), m_hint.height()),
        kCentreSize, reading);
    m_recorder.move(places.recorderText.left, places.recorderText.top);
    m_speed.move(places.speedText.left, places.speedText.top);
    m_reading.setGeometry(places.readingText.left, places.readingText.top, places.readingText.Width(),
                          places.readingText.Height());
    m_hint.move(places.hint.left, places.hint.top);
    m_centre.MoveWindow(places.centre);
    // A grid's cells past the last picture stay empty.
    for (size_t k = 0; k < m_cells.size(); ++k) {
        // Only the first `count` cells that have a place are shown; every cell after them is
        // hidden.
        if (k < std::min(places.cells.size(), static_cast<size_t>(count))) {
            m_cells[k]->MoveWindow(places.cells[k]);
            m_cells[k]->ShowWindow(true);
        } else {
            m_cells[k]->ShowWindow(false);
        }
    }
    m_mapFrame.MoveWindow(places.map);
    m_map.MoveWnd();
}

void CDlgGetPicture::OnTimer(UINT id)
{
    if (id != kMapTimer) return CDlgPopupBase::OnTimer(id);
    // The timer keeps firing until the map finishes loading. The marker is then drawn once, and
    // the timer is killed.
    if (!m_map.IsLoadComplete()) return;
    const QString place = m_placeGiven ? QString::fromStdString(m_longitude + ", " + m_latitude) : QString();
    // When the place came from the settings, the marker sits at that position but its popup gives
    // no place.
    m_map.ShowVehicle(0, " ", m_longitude, m_latitude, m_speedText, {m_time, place, m_status}, m_heading);
    CentreMap();
    KillTimer(kMapTimer);
}

void CDlgGetPicture::CentreMap()
{
    // The settings' position can be empty too, and then the map is left where it is.
    if (!m_longitude.empty() && !m_latitude.empty()) m_map.SetCenter(m_longitude, m_latitude);
}

bool CDlgGetPicture::OnCommand(UINT id, UINT code)
{
    if (id == kCentreId) {
        CentreMap();
        return true;
    }
    return CDlgPopupBase::OnCommand(id, code);
}

LRESULT CDlgGetPicture::OnMessage(mfcx::Msg& msg)
{
    if (msg.message != WM_PICTURE_SELECT) return CDlgPopupBase::OnMessage(msg);
    // The wParam is the picture index; an index out of range changes nothing, and the result is 0
    // either way.
    const auto index = static_cast<size_t>(msg.wParam);
    if (index < m_pictures.size()) {
        m_current = static_cast<int>(index);
        if (m_notes != nullptr) m_notes->SetPicture(m_pictures[index] + ".bmp", PictureCaption(index));
    }
    return 0;
}

void CDlgGetPicture::OnDestroy()
{
    KillTimer(kMapTimer);
    m_map.FreeMap();
    // The stacking watcher stops first, so its callback, which uses m_notes, cannot run while the
    // notes are torn down.
    m_stacking.reset();
    if (m_notes != nullptr) {
        m_notes->DestroyWindow();
        m_notes.reset();
    }
    // Both files are removed for every base whichever of them exists, and failures are ignored.
    for (const std::string& base : m_pictures) {
        RemoveFile(base + ".bmp");
        RemoveFile(base + ".jpg");
    }
    if (!m_snapshot.empty()) RemoveFile(m_snapshot);
    m_snapshot.clear();
    CDlgPopupBase::OnDestroy();
}

void CDlgGetPicture::SaveCurrentPicture()
{
    if (static_cast<size_t>(m_current) >= m_pictures.size()) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The proposed name comes from terminal text 2, the local time and the current index, and the
    // caller appends ".jpg".
    const std::string name = report::ProposedPictureName(TerminalText(2).toStdString(), local, m_current);
    // In front of the notes, whose button asked for it.
    QWidget* front = m_notes != nullptr ? static_cast<QWidget*>(m_notes.get()) : this;
    const QString chosen = ChooseSavePicture(front, QString::fromStdString(name) + ".jpg");
    if (chosen.isEmpty()) return;

    // The suffix is lowercased, so "a.JPG" copies base + ".jpg"; an unsupported suffix such as
    // "a.png" leaves source empty and shows the failure message.
    const QString extension = QFileInfo(chosen).suffix().toLower();
    const std::string& base = m_pictures[static_cast<size_t>(m_current)];
    std::string source;
    if (extension == "jpg") source = base + ".jpg";
    if (extension == "bmp") source = base + ".bmp";
    // The dialog asked before an existing file is replaced; the copy
    // replaces it whole or not at all.
    if (source.empty() || !CopyFileA(source.c_str(), chosen.toStdString().c_str(), FALSE))
        ShowMessageBox(CLanguage::GetInstance()->GetString(LangId::SavePictureFailed) + '\n' + chosen);
}

void CDlgGetPicture::Print()
{
    CPrintWnd::Result result;
    {
        CWaitCursor wait;
        // Each print reserves a new file and deletes it if the capture fails. The previous
        // snapshot is then deleted, and m_snapshot keeps the new path only if that file exists.
        const std::string snapshot = ReserveTempFile("quendral", ".bmp");
        if (!snapshot.empty() && !CaptureWindowToBmp(&m_mapFrame, snapshot)) RemoveFile(snapshot);
        if (!m_snapshot.empty()) RemoveFile(m_snapshot);
        m_snapshot = std::filesystem::exists(snapshot) ? snapshot : std::string();
        // The print dialog in front of the notes, whose button asked for it.
        result = m_printWnd.PrintPicture(m_notes != nullptr ? static_cast<QWidget*>(m_notes.get()) : this);
    }
    // This runs after the wait cursor's scope has closed, so the message appears with the normal
    // cursor.
    if (result == CPrintWnd::Result::Failed) ShowMessageBox(LangId::PrintFailed);
}

void CDlgGetPicture::DrawPrintPage(QPainter& painter, int page, const report::PrintScale& scale,
                                   const mfcx::Rect& pageRect)
{
    // Page 1 is the report itself; every other page is drawn by the notes, or left blank without
    // them.
    if (page == 1) {
        DrawReportPage(painter, scale, pageRect);
    } else if (m_notes != nullptr) {
        m_notes->DrawPrintPage(painter, scale, pageRect);
    }
}

QString CDlgGetPicture::DocumentName() const
{
    return QString::fromStdString(report::ReportName(
        CLanguage::GetInstance()->GetString(LangId::ReportTitle).toStdString(), TerminalText(2).toStdString(),
        m_recordingFile, m_time.toStdString()));
}

void CDlgGetPicture::DrawReportPage(QPainter& painter, const report::PrintScale& scale, const mfcx::Rect& page)
{
    // y runs down the page, moving by each drawn height and by the gaps between blocks.
    int y = page.top + scale.Top();
    y = DrawPrintTitle(painter, page, y, CLanguage::GetInstance()->GetString(LangId::ReportTitle));
    y += 2 * scale.Gap();
    painter.setFont(PrintFont(kPrintTextPoints));
    if (!m_recorder.text().isEmpty()) y += DrawPrintText(painter, scale.Side(), y, m_recorder.text()) + scale.Gap();
    const QStringList reading = ReadingLines();
    for (const QString& line : reading)
        y += DrawPrintText(painter, scale.Side(), y, line);
    if (!reading.isEmpty()) y += scale.Gap();

    const int count = GridCount();
    const report::GridShape shape = report::GridShapeFor(count);
    const mfcx::Rect grid = report::PrintGridArea(page.Width(), scale.Side(), y, shape, m_aspect);
    // The gap between cells is twice the horizontal scale.
    const std::vector<mfcx::Rect> cells = report::GridCells(grid, shape, static_cast<int>(scale.xs * 2));
    painter.setFont(PrintFont(kPrintCaptionPoints));
    // A grid's cells past the last picture stay blank.
    for (size_t k = 0; k < std::min(cells.size(), static_cast<size_t>(count)); ++k) {
        const mfcx::Rect drawn = DrawPictureFile(painter, m_pictures[k] + ".bmp", cells[k]);
        DrawPictureCaption(painter, mfcx::ToQRect(drawn), PictureCaption(k));
    }
    y = grid.bottom + scale.Gap();
    if (!m_snapshot.empty()) {
        // The snapshot spans the grid's width at the map frame's on-screen height scaled by ys,
        // just below the grid.
        const int bottom = static_cast<int>(y + scale.ys * m_mapFrame.GetClientRect().Height());
        DrawPictureFile(painter, m_snapshot, mfcx::Rect(grid.left, y, grid.right, bottom));
    }
}
