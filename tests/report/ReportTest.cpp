// The capture popup, the picture report, its notes dialog and printing:
// the layouts as tables; the map snapshot's BMP file; and the whole way of
// a capture: a demo group played through the real core, each channel
// captured to JPEG and BMP, shown in the popup and the report, saved in
// each format and printed into a PDF file that poppler's tools read back.
// The windows are drawn into the build folder's screenshots/ for a look.

#include "AVPlay.h"
#include "ControlId.h"
#include "DaxDemo.h"
#include "DlgCapture.h"
#include "DlgGetPicture.h"
#include "DlgPrintNotes.h"
#include "FullDisk.h"
#include "Language.h"
#include "MapTestSupport.h"
#include "PrintWnd.h"
#include "PrivateProfile.h"
#include "ProgramFolderTest.h"
#include "ReportLayout.h"
#include "SystemHelpers.h"
#include "Tarrow.h"
#include "TarrowTest.h"
#include "TileServer.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessUntil;
using testsupport::ReadFile;

using testsupport::kMapLoadMs;

// A poppler tool's standard output; empty when it failed.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const std::string& path)
{
    for (const QString& line : RunTool("pdfinfo", {QString::fromStdString(path)}).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return 0;
}

// Page `page` of the PDF rendered at `resolution` pixels per inch.
QImage PdfPage(const std::string& path, int page, const fs::path& folder, int resolution = 40)
{
    const QString prefix = QString::fromStdString((folder / ("page" + std::to_string(page))).string());
    RunTool("pdftoppm", {"-r", QString::number(resolution), "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page),
                         QString::fromStdString(path), prefix});
    return QImage(prefix + ".png");
}

// The images a page of the PDF places, each as its resolution across and
// down (pixels per inch): the two are equal for a picture drawn in its own
// proportions.
std::vector<std::pair<double, double>> PdfImageResolutions(const std::string& path, int page)
{
    std::vector<std::pair<double, double>> images;
    const QString list = RunTool("pdfimages", {"-list", "-f", QString::number(page), "-l", QString::number(page),
                                               QString::fromStdString(path)});
    for (const QString& line : list.split('\n').mid(2)) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        if (columns.size() >= 14 && columns[2] == "image")
            images.emplace_back(columns[12].toDouble(), columns[13].toDouble());
    }
    return images;
}

// The height in points of the first word of the page that starts with
// `word`; 0 when there is none.
double PdfWordHeight(const std::string& path, int page, const QString& word)
{
    const QString boxes = RunTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page),
                                                QString::fromStdString(path), "-"});
    const QRegularExpression box(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto match = box.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(3).startsWith(word)) return found.captured(2).toDouble() - found.captured(1).toDouble();
    }
    return 0;
}

// The share of the region's pixels that are not near white.
double InkShare(const QImage& image, const QRect& region)
{
    int ink = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) < 230) ++ink;
    return static_cast<double>(ink) / (region.width() * region.height());
}

// The window manager's stacking of its windows, bottom first; empty without
// a window manager.
std::vector<WId> Stacking()
{
    std::vector<WId> ids;
    const QString text = RunTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    if (!text.contains('#')) return ids;
    for (const QString& word : text.mid(text.indexOf('#') + 1).split(',', Qt::SkipEmptyParts))
        ids.push_back(static_cast<WId>(word.trimmed().toULongLong(nullptr, 16)));
    return ids;
}

// Both windows are managed and `front` stands in front of `back`.
bool InFront(const QWidget& front, const QWidget& back)
{
    const std::vector<WId> ids = Stacking();
    const auto f = std::find(ids.begin(), ids.end(), front.winId());
    const auto b = std::find(ids.begin(), ids.end(), back.winId());
    return f != ids.end() && b != ids.end() && f > b;
}

// A press of the pointer's left button at the point of the screen, as the
// user's, through the window manager; then xdotool's further commands.
bool ClickOnScreen(QPoint at, const QStringList& then = {})
{
    return QProcess::execute("xdotool", QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()),
                                                    "click", "1"} + then) == 0;
}

// A point of the window on the screen that none of the others cover; null
// when there is none.
QPoint FreeSpot(const QWidget& window, const std::vector<const QWidget*>& others)
{
    const QRect area = window.frameGeometry();
    for (int y = area.top() + 40; y < area.bottom(); y += 20)
        for (int x = area.left() + 20; x < area.right(); x += 20)
            if (std::none_of(others.begin(), others.end(),
                             [&](const QWidget* other) { return other->frameGeometry().contains(x, y); }))
                return {x, y};
    return {};
}

// Every pixel of the region is black: an empty cell, not a picture that
// happens to show a black bar there.
bool IsBlack(const QImage& image, const QRect& region)
{
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) >= 16) return false;
    return true;
}

// --- Layouts -------------------------------------------------------------

TEST(ReportLayout, GridShapesFollowThePictureCount)
{
    const std::vector<std::pair<int, report::GridShape>> cases = {
        {0, {1, 1}}, {1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}}, {4, {2, 2}},
        {5, {2, 3}}, {6, {2, 3}}, {7, {3, 3}}, {9, {3, 3}}, {16, {3, 3}}};
    for (const auto& [count, shape] : cases) EXPECT_EQ(report::GridShapeFor(count), shape) << count;
}

TEST(ReportLayout, FivePicturesTakeTwoRowsOfThreeCells)
{
    // A 640-pixel client: W = 620, two rows of (int)(620 / 3 x 9 / 16) = 116
    // pixels under the 20-pixel recorder text, for 16:9 pictures.
    const report::ReportPlaces places = report::LayoutReport({640, 640}, report::GridShapeFor(5), 9.0 / 16,
                                                             {300, 20}, {300, 20}, {300, 20}, {160, 26});
    EXPECT_EQ(places.band, mfcx::Rect(10, 60, 630, 292));
    ASSERT_EQ(places.cells.size(), 6u);
    // Columns of 206 pixels, 2 pixels apart; the last ends at the band's edge.
    EXPECT_EQ(places.cells[0], mfcx::Rect(10, 60, 214, 174));
    EXPECT_EQ(places.cells[1], mfcx::Rect(218, 60, 422, 174));
    EXPECT_EQ(places.cells[5], mfcx::Rect(424, 178, 630, 292));
    EXPECT_EQ(places.centre, mfcx::Rect(470, 584, 630, 610));
    EXPECT_EQ(places.hint, mfcx::Rect(10, 590, 310, 610));
    EXPECT_EQ(places.map, mfcx::Rect(10, 302, 630, 554));

    const report::NotesPlaces notes = report::LayoutNotes({640, 640}, {110, 26}, 9.0 / 16);
    EXPECT_EQ(notes.print, mfcx::Rect(520, 584, 630, 610));
    EXPECT_EQ(notes.save, mfcx::Rect(380, 584, 490, 610));
    // The notes keep a third of the 434 pixels the picture (with its gaps)
    // and the notes share; the picture, 289 high, keeps its 16 : 9 and is
    // centred.
    EXPECT_EQ(notes.notes, mfcx::Rect(10, 349, 630, 494));
    EXPECT_EQ(notes.picture, mfcx::Rect(63, 30, 577, 319));
}

// Cells and pictures keep the pictures' proportions where the report has
// room, in the window and on the page; a low window gives the map its
// least height and the cells what is left.
TEST(ReportLayout, CellsTakeThePicturesProportions)
{
    for (const double aspect : {9.0 / 16, 3.0 / 4, 240.0 / 352}) {
        for (const int count : {1, 3, 5, 9}) {
            const std::string what = std::to_string(aspect) + " x" + std::to_string(count);
            const report::GridShape shape = report::GridShapeFor(count);
            const report::ReportPlaces places = report::LayoutReport({640, 1000}, shape, aspect, {300, 20},
                                                                     {300, 20}, {300, 20}, {160, 26});
            // A cell is its column's width less the gaps, the row's height
            // less the gaps: within a few pixels of the proportions.
            const mfcx::Rect& cell = places.cells.front();
            EXPECT_NEAR(cell.Height(), cell.Width() * aspect, 4) << what;
            const mfcx::Rect grid = report::PrintGridArea(4800, 487, 1000, shape, aspect);
            EXPECT_NEAR(grid.Height() / shape.rows, grid.Width() / shape.cols * aspect, 1) << what;
        }
    }
    const report::ReportPlaces low = report::LayoutReport({640, 400}, report::GridShapeFor(9), 9.0 / 16,
                                                          {300, 20}, {300, 20}, {300, 20}, {160, 26});
    EXPECT_EQ(low.map.Height(), report::kMinMapHeight);
    EXPECT_GT(low.band.Height(), 0);
}

TEST(ReportLayout, TheNotesBoxStaysUsableAtEverySize)
{
    for (const mfcx::Size client : {mfcx::Size{400, 300}, mfcx::Size{640, 640}, mfcx::Size{960, 640},
                                    mfcx::Size{640, 1040}, mfcx::Size{960, 1040}}) {
        const report::NotesPlaces notes = report::LayoutNotes(client, {110, 26}, 240.0 / 352);
        const std::string size = std::to_string(client.cx) + "x" + std::to_string(client.cy);
        EXPECT_GE(notes.notes.Height(), report::kMinNotesHeight) << size;
        EXPECT_GE(notes.notes.top, notes.picture.bottom + 30) << size;
        EXPECT_EQ(notes.notes.bottom, notes.print.top - 90) << size;
        EXPECT_LE(notes.picture.Width(), client.cx - 20) << size;
        EXPECT_NEAR(notes.picture.Height() * 352.0 / 240, notes.picture.Width(), 1.0) << size;
    }
}

TEST(ReportLayout, PrintScaleFromA600DpiPrinterAndA96DpiScreen)
{
    const report::PrintScale scale{600.0 / 96, 600.0 / 96};
    EXPECT_EQ(scale.Top(), 375);
    EXPECT_EQ(scale.Side(), 487);
    EXPECT_EQ(scale.Gap(), 62);
    // A 4800-pixel page: a grid 3826 wide, rows of (int)(1913 x 240 / 352).
    const mfcx::Rect grid = report::PrintGridArea(4800, 487, 1000, report::GridShapeFor(3), 240.0 / 352);
    EXPECT_EQ(grid, mfcx::Rect(487, 1000, 4313, 1000 + 2 * 1304));
    const std::vector<mfcx::Rect> cells = report::GridCells(grid, {2, 2}, static_cast<int>(scale.xs * 2));
    EXPECT_EQ(cells[1].left, 487 + 1913 + 12);
    EXPECT_EQ(cells[0].right, 487 + 1913 - 12);
    EXPECT_EQ(cells[3].right, grid.right);
    EXPECT_EQ(cells[3].bottom, grid.bottom);
}

TEST(ReportLayout, ProposedNamesAreTimesOrTheRecorderTextMadeSafe)
{
    std::tm time{};
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"", 1, "2024-03-01 09-05-07_2"},
        {"BUS 12", 0, "BUS 12_20240301_090507_1"},
        {"../A/B:C*?", 0, "_._A_B_C___20240301_090507_1"},
        {".hidden", 2, "_hidden_20240301_090507_3"},
        {"tab\there", 0, "tab_here_20240301_090507_1"},
    };
    for (const auto& [text, index, name] : cases)
        EXPECT_EQ(report::ProposedPictureName(text, time, index), name) << text;
}

// The report names what it shows: the vehicle, the recording and the time,
// each safe in a file name, and nothing that is not known.
TEST(ReportLayout, TheReportsNameTellsVehicleRecordingAndTime)
{
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        {"BUS/12", "ch1.264", "2024-03-01 09:00:02", "Picture report BUS_12 ch1.264 2024-03-01 09-00-02"},
        {"", "", "2024-03-01 09:00:02", "Picture report 2024-03-01 09-00-02"},
        {"", "", "", "Picture report"},
    };
    for (const auto& [vehicle, recording, time, name] : cases)
        EXPECT_EQ(report::ReportName("Picture report", vehicle, recording, time), name) << vehicle;
}

// Without a printer the report goes into a PDF file. Its save dialog
// proposes the report's name in the user's documents folder, else at home,
// never in the working folder (the program's, when started from a menu);
// then where the last report went.
TEST(ReportPdf, TheSaveDialogOpensInTheUsersFoldersThenWhereTheLastReportWent)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed";
    testsupport::TempDir home;
    testsupport::TempDir elsewhere;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.Path() / "config").string()));
    const fs::path working = fs::current_path();
    fs::current_path(elsewhere.Path());
    const auto proposed = [](const QString& save) {
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = QDir(dialog->directory()).filePath(dialog->selectedFiles().value(0).section('/', -1));
            if (save.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(save);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        ChoosePrinter(nullptr, "Picture report BUS_12");
        return shown.toStdString();
    };
    const std::string name = "Picture report BUS_12.pdf";
    EXPECT_EQ(proposed({}), (home.Path() / name).string());
    fs::create_directories(home.Path() / "Documents");
    EXPECT_EQ(proposed({}), (home.Path() / "Documents" / name).string());
    fs::create_directories(home.Path() / "cases");
    proposed(QString::fromStdString((home.Path() / "cases" / "first.pdf").string()));
    EXPECT_EQ(proposed({}), (home.Path() / "cases" / name).string());
    fs::current_path(working);
    qputenv("HOME", savedHome);
    if (savedConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
}

// --- The map snapshot's BMP -------------------------------------------------

class SnapshotFile : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        UserFoldersTest::SetUp();
        CImgBase::SInitGuidPlus();
    }
};

TEST_F(SnapshotFile, AWindow1001PixelsWideIsWritten1000WideWithoutPadding)
{
    QWidget window;
    window.resize(1001, 7);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(10, 20, 200));
    window.setPalette(palette);
    const std::string path = Home().Folder() + "map.bmp";
    ASSERT_TRUE(CaptureWindowToBmp(&window, path));

    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 1000u * 7 * 3 + 54);
    auto u32 = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 1000u);
    EXPECT_EQ(u32(22), 7u);
    EXPECT_EQ(bytes.substr(26, 4), std::string("\x01\x00\x18\x00", 4));
    EXPECT_EQ(bytes.substr(54, 3), "\xC8\x14\x0A") << "blue, green, red";

    CImgBase* picture = CImgBase::SCreateImage();
    ASSERT_EQ(picture->LoadFile(path.c_str()), 1);
    EXPECT_EQ(picture->GetWidth(), 1000);
    EXPECT_EQ(picture->GetHeight(), 7);
    CImgBase::SDeleteImage(picture);

    // Another file is never written over; nothing is written for nothing.
    EXPECT_FALSE(CaptureWindowToBmp(&window, path));
    EXPECT_EQ(ReadFile(path).size(), bytes.size());
    window.resize(3, 7);
    EXPECT_FALSE(CaptureWindowToBmp(&window, Home().Folder() + "narrow.bmp"));
}

TEST_F(SnapshotFile, MapTypesOfMapTypeIniWithTheThreeTypesWhenItNamesNone)
{
    CSetting* setting = CSetting::GetInstance();
    setting->Load({Home().Folder() + "ZorvanePlayer"}, Home().Folder());
    // A missing file counts one type, 0.
    EXPECT_EQ(CGMap::GetMapTypeList(), "0");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[CONFIG]\nCOUNT=0\n", "0,1,3"},
        {"[CONFIG]\nCOUNT=2\n[MAP_0]\nVALUE=1\n[MAP_1]\nVALUE=2\n", "1,2"},
    };
    for (const auto& [file, list] : cases) {
        testsupport::WriteFile(Home().Folder() + "MapType.ini", file);
        EXPECT_EQ(CGMap::GetMapTypeList(), list) << file;
    }
}

// --- Captures through the core, the popup, the report --------------------

// A window that keeps the messages posted to it.
class RecordingWnd : public mfcx::Wnd
{
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        messages.emplace_back(msg.message, msg.wParam, msg.lParam);
        return 0;
    }
};

struct SearchResult
{
    std::vector<_tagRecGroup> groups;
    static void __stdcall OnGroup(const _tagRecGroup* group, void* user)
    {
        static_cast<SearchResult*>(user)->groups.push_back(*group);
    }
};

// The program folder the build made, its theme and texts; a demo day of
// three channels played through the core and captured, each channel into
// base + ".jpg" and base + ".bmp" in the run's temporary folder.
class Captures : public testsupport::ProgramFolderTest
{
protected:
    static constexpr int kChannels = 3;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 180; // 16:9
    static constexpr const char* kPictureTime = "2024-03-01 09:00:02";
    static constexpr const char* kPictureTimeOfDay = "09:00:02";

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_EQ(MAP_Initialize(), 0);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
        ASSERT_NO_FATAL_FAILURE(CaptureDemoGroup());
    }
    void TearDown() override
    {
        SetPrinterChooser({});
        SetSaveFileChooser({});
        AVPLAY_UnInitialize();
        EXPECT_TRUE(testsupport::EndMaps([] { return MAP_UnInitialize() == 0; })) << "the map's threads run on";
        RemoveRunTempFolder();
        ProgramFolderTest::TearDown();
    }

    void CaptureDemoGroup()
    {
        daxfixture::WriteDemoFolder(m_demo.Path(), {.days = 1, .recordingsPerDay = 1, .seconds = 2,
                                                    .channels = kChannels, .width = kWidth, .height = kHeight});
        char plugin[MAX_PATH] = {};
        _tagTerminalInfo terminal{};
        _tagIOName ioName{};
        ASSERT_EQ(AVPLAY_CheckFolder(m_demo.Folder().c_str(), nullptr, 0, 0, plugin, &terminal, &ioName), 0);
        SearchResult found;
        ASSERT_EQ(AVPLAY_SearchFile((m_demo.Folder() + "2024-03-01/").c_str(), plugin, &found, &SearchResult::OnGroup),
                  0);
        ASSERT_EQ(found.groups.size(), 1u);
        const _tagRecGroup& group = found.groups.front();
        std::vector<HWND> windows;
        for (int i = 0; i < group.count; ++i) {
            windows.push_back(RegisterWindow(nullptr, {}));
            SetWindowClientSize(windows.back(), kWidth, kHeight);
        }
        CMulPlay* play = nullptr;
        ASSERT_EQ(AVPLAY_OpenFile(plugin, group.path, group.channel, windows.data(), group.count, nullptr, 0, 0, &play),
                  0);
        ASSERT_EQ(AVPLAY_Play(play), 0);
        ASSERT_TRUE(ProcessUntil(
            [play] {
                int ms = 0;
                AVPLAY_GetPlayTime(play, &ms);
                return ms >= 600;
            },
            20000));
        AVPLAY_Pause(play, 1);
        for (int channel = 0; channel < group.count; ++channel) {
            const std::string base = MakeTempFileName("capture", "");
            ASSERT_FALSE(base.empty());
            ASSERT_EQ(AVPLAY_CaptureJPEG(play, channel, (base + ".jpg").c_str()), 0);
            ASSERT_EQ(AVPLAY_CaptureBMP(play, channel, (base + ".bmp").c_str()), 0);
            m_bases.push_back(base);
        }
        AVPLAY_CloseFile(play);
        for (HWND wnd : windows) UnregisterWindow(wnd);
    }

    // The captures, the recorder's texts and a position.
    void FillReport(CDlgGetPicture& report)
    {
        _tagTerminalInfo terminal{};
        std::strcpy(terminal.text[2], "BUS/12");
        std::strcpy(terminal.text[3], "Li Wei");
        report.AddPictures(m_bases);
        report.SetPictureChannels({1, 2, 3}, kChannels);
        report.SetReading(kPictureTime, QString());
        report.SetRecordingFile("ch1.264");
        report.SetTerminalInfo(terminal);
        report.SetPictureInfo("2.3522", "48.8566", 2, "62 km/h");
    }

    // The report's timer shows the vehicle on the loaded map (its popup
    // opens) and centres the map on it.
    static bool WaitForMap(CDlgGetPicture& report)
    {
        return report.GetNotes() != nullptr && report.GetMap().HasMap() &&
               ProcessUntil([&] { return report.GetMap().IsLoadComplete(); }, kMapLoadMs) &&
               ProcessUntil(
                   [&] {
                       TarrowMapView view;
                       return TarrowReadMap(report.GetMap().GetMapHandle(), &view) && !view.popup.empty() &&
                              std::abs(view.centreLongitude - 2.3522) < 1e-3 &&
                              std::abs(view.centreLatitude - 48.8566) < 1e-3;
                   },
                   kMapLoadMs);
    }

    // A report over the captures, shown modeless.
    void OpenReport(CDlgGetPicture& report, QWidget* owner = nullptr)
    {
        FillReport(report);
        ASSERT_TRUE(report.CreateModeless(owner));
        ASSERT_TRUE(WaitForMap(report));
    }

    // Printing writes the PDF file named by `pdf` when the print starts.
    void PrintInto(const std::string& pdf)
    {
        SetPrinterChooser([this, &pdf](QWidget*, const QString& name) {
            m_documentName = name;
            return std::optional<PrintDestination>(PrintDestination{nullptr, QString::fromStdString(pdf)});
        });
    }

    void ClickCell(CDlgGetPicture& report, int index)
    {
        auto* cell = dynamic_cast<CWndImg*>(mfcx::GetDlgItem(&report, CDlgGetPicture::kFirstPictureId + index));
        ASSERT_NE(cell, nullptr);
        testsupport::SendMouse(*cell, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
        testsupport::SendMouse(*cell, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
        ASSERT_TRUE(testsupport::ProcessPosted());
    }

    testsupport::TempDir m_demo;
    testsupport::TempDir m_out;
    std::vector<std::string> m_bases;
    QString m_documentName; // of the last print
};

TEST_F(Captures, EachChannelIsCapturedAtItsSizeInBothFormats)
{
    ASSERT_EQ(m_bases.size(), static_cast<size_t>(kChannels));
    for (const std::string& base : m_bases) {
        for (const char* extension : {".jpg", ".bmp"}) {
            CImgBase* picture = CImgBase::SCreateImage();
            EXPECT_EQ(picture->LoadFile((base + extension).c_str()), 1) << base << extension;
            EXPECT_EQ(picture->GetWidth(), kWidth);
            EXPECT_EQ(picture->GetHeight(), kHeight);
            CImgBase::SDeleteImage(picture);
        }
    }
}

TEST_F(Captures, PopupShowsTheCaptureForAMomentAndReportsAClick)
{
    RecordingWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, mfcx::Rect(0, 0, 10, 10), 0, false));
    CDlgCapture popup;
    ASSERT_TRUE(popup.Create());
    EXPECT_FALSE(popup.isVisible());
    popup.SetOwner(owner.GetSafeHwnd());

    ASSERT_TRUE(popup.ShowPicture(m_bases.front() + ".jpg"));
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.geometry(), QRect(0, 0, 80, 60));
    const QImage shown = testsupport::Grab(popup);
    Save(popup, "capture-popup.png");
    EXPECT_EQ(testsupport::PixelAt(shown, 40, 1), RGB(180, 180, 180)) << "the grey frame";
    EXPECT_EQ(testsupport::PixelAt(shown, 40, 2), RGB(255, 255, 255)) << "the white line";
    EXPECT_EQ(testsupport::PixelAt(shown, 40, 8), RGB(40, 40, 40)) << "the dark face";
    EXPECT_NE(testsupport::PixelAt(shown, 40, 30), RGB(40, 40, 40)) << "the picture";
    EXPECT_TRUE(ProcessUntil([&] { return !popup.isVisible(); })) << "hidden when its time is up";

    popup.ShowPicture(m_bases.back() + ".jpg");
    testsupport::SendMouse(popup, QEvent::MouseButtonPress, Qt::LeftButton, {40, 30}, Qt::LeftButton);
    EXPECT_FALSE(popup.isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return !owner.messages.empty(); }));
    EXPECT_EQ(owner.messages.front(), std::make_tuple(UINT{WM_CAPTURE_CLICK}, WPARAM{1030}, LPARAM{0}));
    popup.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(Captures, ReportShowsThePicturesOnTheMapSavesEachFormatAndDeletesTheCapturesOnClose)
{
    CDlgGetPicture report;
    ASSERT_NO_FATAL_FAILURE(OpenReport(report));
    CDlgPrintNotes& notes = *report.GetNotes();
    EXPECT_TRUE(notes.isVisible());
    EXPECT_EQ(notes.height(), report.height());
    EXPECT_EQ(notes.x(), report.x() + report.width()) << "side by side";
    // The offscreen desktop is lower than the report's own height: the pair
    // fits it, buttons and all.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(desktop.contains(report.frameGeometry())) << report.frameGeometry().height();
    EXPECT_TRUE(desktop.contains(notes.frameGeometry()));
    EXPECT_EQ(notes.GetPicturePath(), m_bases[0] + ".bmp");

    // Three 16:9 pictures in a 2 x 2 grid, in cells of their proportions,
    // each named by its channel and time; no fourth cell.
    const QImage shown = testsupport::Grab(report);
    Save(report, "picture-report.png");
    Save(notes, "picture-notes.png");
    for (int k = 0; k < 4; ++k) {
        auto* cell = dynamic_cast<CWndImg*>(mfcx::GetDlgItem(&report, CDlgGetPicture::kFirstPictureId + k));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->isVisible(), k < 3) << "cell " << k;
        if (k == 3) break;
        EXPECT_NEAR(cell->width() * 9.0 / 16, cell->height(), 2) << "cell " << k;
        EXPECT_FALSE(IsBlack(shown, cell->geometry().adjusted(2, 2, -2, -2))) << "cell " << k;
        EXPECT_EQ(cell->GetCaption(), QString("CH%1  %2").arg(k + 1).arg(kPictureTimeOfDay));
    }
    const QRect map = report.GetMapFrame().geometry();
    EXPECT_GT(InkShare(shown, map.adjusted(4, 4, -4, -4)), 0.5) << "the map is drawn";
    TarrowMapView view;
    ASSERT_TRUE(TarrowReadMap(report.GetMap().GetMapHandle(), &view));
    EXPECT_NEAR(view.centreLongitude, 2.3522, 1e-3);
    EXPECT_NEAR(view.centreLatitude, 48.8566, 1e-3);
    // The speed is the vehicle's label; the popup tells where it is.
    EXPECT_NE(view.popup.find("2.3522, 48.8566"), std::string::npos) << view.popup;
    EXPECT_EQ(view.popup.find("62 km/h"), std::string::npos) << view.popup;

    // Once placed, the pair stays where it is.
    const QPoint placed = report.pos();
    report.move(placed + QPoint(40, 10));
    notes.move(notes.pos() + QPoint(40, 10));
    EXPECT_EQ(report.pos(), placed);
    EXPECT_EQ(notes.x(), report.x() + report.width());
    EXPECT_TRUE(qobject_cast<QLabel*>(mfcx::GetDlgItem(&report, CDlgGetPicture::kRecorderTextId))
                    ->text()
                    .endsWith("Li Wei"));
    EXPECT_TRUE(qobject_cast<QLabel*>(mfcx::GetDlgItem(&report, CDlgGetPicture::kSpeedTextId))
                    ->text()
                    .endsWith(" 62 km/h"));

    // Choosing a picture shows it beside the notes and makes it the one saved.
    ClickCell(report, 2);
    EXPECT_EQ(report.GetCurrent(), 2);
    EXPECT_EQ(notes.GetPicturePath(), m_bases[2] + ".bmp");
    ClickCell(report, 3);
    EXPECT_EQ(report.GetCurrent(), 2) << "no picture there";

    QString proposed;
    QString answer;
    SetSaveFileChooser([&](QWidget*, const QString& path) {
        proposed = path;
        return answer;
    });
    // The extension decides the format, whatever its case.
    for (const auto& [name, source] : {std::pair{"picture.JPG", ".jpg"}, std::pair{"picture.bmp", ".bmp"}}) {
        answer = QString::fromStdString(m_out.Folder() + name);
        notes.SendCommand(CDlgPrintNotes::kSaveId);
        EXPECT_EQ(ReadFile(answer.toStdString()), ReadFile(m_bases[2] + source)) << name;
    }
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith("BUS_12_")) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith("_3.jpg")) << proposed.toStdString();
    EXPECT_TRUE(m_messages.empty());

    // A format it cannot save and a folder it cannot write to are failures.
    for (const std::string& name : {m_out.Folder() + "picture.png", m_out.Folder() + "missing/picture.jpg"}) {
        answer = QString::fromStdString(name);
        m_messages.clear();
        notes.SendCommand(CDlgPrintNotes::kSaveId);
        EXPECT_FALSE(fs::exists(name));
        ASSERT_EQ(m_messages.size(), 1u) << name;
        EXPECT_TRUE(m_messages.front().contains(answer));
    }
    // Cancelled: nothing.
    answer.clear();
    m_messages.clear();
    notes.SendCommand(CDlgPrintNotes::kSaveId);
    EXPECT_TRUE(m_messages.empty());

    // Closing the notes closes the pair; the captures go with the report,
    // the saved pictures stay.
    notes.SendCommand(mfcx::kIdCancel);
    EXPECT_FALSE(report.isVisible());
    report.DestroyWindow();
    for (const std::string& base : m_bases) {
        EXPECT_FALSE(fs::exists(base + ".jpg"));
        EXPECT_FALSE(fs::exists(base + ".bmp"));
    }
    EXPECT_TRUE(fs::exists(m_out.Folder() + "picture.JPG"));
}

// Sixteen pictures: nine in a 3 x 3 grid, and a line under the recorder's
// text names the channels shown of those the group has. The pair is drawn
// in each language at the sizes an 800 x 600 and a 1920 x 1080 desktop give.
TEST_F(Captures, SixteenPicturesLayOutNineAndNameTheChannelsShown)
{
    const std::vector<std::string> captures = m_bases;
    std::vector<int> channels;
    for (int i = 0; i < 16; ++i)
        channels.push_back(i + 1);
    CLanguage* language = CLanguage::GetInstance();
    for (const std::string name : {"chinese", "english"}) {
        SCOPED_TRACE(name);
        language->SetLanguageFile(ZV_SOURCE_DIR "/language/" + name);
        // Captures of their own: closing a report deletes its captures.
        m_bases.clear();
        for (int i = 0; i < 16; ++i) {
            const std::string& from = captures[static_cast<size_t>(i) % captures.size()];
            m_bases.push_back(m_out.Folder() + name + std::to_string(i));
            for (const char* extension : {".bmp", ".jpg"})
                fs::copy_file(from + extension, m_bases.back() + extension);
        }
        CDlgGetPicture report;
        FillReport(report);
        report.SetPictureChannels(channels, 16);
        report.SetReading("2024-03-01 09:00:02", language->GetString(LangId::MapAccOn));
        ASSERT_TRUE(report.CreateModeless(nullptr));
        ASSERT_TRUE(WaitForMap(report));
        int shown = 0;
        for (int k = 0; k < 16; ++k)
            shown += mfcx::GetDlgItem(&report, CDlgGetPicture::kFirstPictureId + k)->isVisible();
        EXPECT_EQ(shown, 9) << "a 3 x 3 grid";
        const QStringList lines = report.ReadingLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(language->GetString(LangId::Time) + ": 2024-03-01 09:00:02"));
        EXPECT_EQ(lines[1],
                  language->GetString(LangId::ReportChannelsShown).arg("1, 2, 3, 4, 5, 6, 7, 8, 9").arg(16));

        CDlgPrintNotes& notes = *report.GetNotes();
        EXPECT_TRUE(notes.isWindow());
        EXPECT_EQ(notes.parentWidget(), &report) << "a window of the report's, kept in front of it";
        const QWidget* box = mfcx::GetDlgItem(&notes, CDlgPrintNotes::kNotesId);
        ASSERT_NE(box, nullptr);
        EXPECT_GE(box->height(), report::kMinNotesHeight);
        for (const QSize desktop : {QSize(800, 600), QSize(1920, 1080)}) {
            const QSize each(std::min(640, desktop.width() / 2), std::min(640, desktop.height()));
            report.resize(each);
            notes.resize(each);
            ASSERT_TRUE(testsupport::ProcessPosted()); // the layouts the sizes ask for
            // The reading breaks between its fields, each whole on a line
            // ("速度:" stood at a line's end, its value on the next).
            const auto* reading = qobject_cast<const QLabel*>(mfcx::GetDlgItem(&report, CDlgGetPicture::kReadingTextId));
            ASSERT_NE(reading, nullptr);
            const QFontMetrics metrics(reading->font());
            const QStringList shownLines = reading->text().split('\n');
            for (const QString& line : shownLines)
                EXPECT_LE(metrics.horizontalAdvance(line), reading->width()) << line.toStdString();
            const QString speed = language->GetString(LangId::Speed) + ": 62 km/h";
            EXPECT_EQ(std::count_if(shownLines.begin(), shownLines.end(),
                                    [&](const QString& line) { return line.contains(speed); }),
                      1)
                << reading->text().toStdString();
            QImage pair(2 * each.width(), each.height(), QImage::Format_RGB32);
            QPainter painter(&pair);
            painter.drawImage(0, 0, testsupport::Grab(report));
            painter.drawImage(each.width(), 0, testsupport::Grab(notes));
            painter.end();
            std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
            EXPECT_TRUE(pair.save(QString(ZV_BINARY_DIR "/screenshots/picture-report-16-%1-%2.png")
                                      .arg(name.c_str())
                                      .arg(desktop.width())));
        }
        report.DestroyWindow();
    }
}

TEST_F(Captures, ReportRunsModallyUntilItsNotesAreClosed)
{
    CDlgGetPicture report;
    report.AddPictures(m_bases);
    bool notesSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CDlgPrintNotes* notes = report.GetNotes();
        if (notes == nullptr || !notes->isVisible() || notesSeen) return;
        notesSeen = true;
        EXPECT_EQ(QApplication::activeModalWidget(), &report);
        notes->SendCommand(mfcx::kIdCancel);
    });
    poll.start(20);
    EXPECT_EQ(report.DoModal(), mfcx::kIdCancel);
    EXPECT_TRUE(notesSeen);
    EXPECT_EQ(report.GetNotes(), nullptr);
    for (const std::string& base : m_bases) {
        EXPECT_FALSE(fs::exists(base + ".jpg"));
        EXPECT_FALSE(fs::exists(base + ".bmp"));
    }
}

// Under a window manager the notes stand in front of the report and the
// report in front of the main window it was opened from, as the video view
// opens it: modal, over a child of the main window. A picture chosen in the
// report with the pointer (the window manager raises the report then), the
// notes typed after it, the main window clicked or chosen from a task bar
// and the print dialog keep the notes in front, notes and all. The report_under_wm test runs this on
// Xvfb with openbox; without a window manager it is skipped.
TEST_F(Captures, TheNotesStayInFrontOfTheReportUnderAWindowManager)
{
    if (QGuiApplication::platformName() != "xcb" || Stacking().empty()) GTEST_SKIP() << "no window manager";
    QWidget owner;
    owner.setGeometry(0, 0, 1200, 760);
    QWidget view(&owner);
    view.setGeometry(0, 0, 1200, 700);
    owner.show();
    CDlgGetPicture report(&view);
    FillReport(report);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        checked = true;
        ASSERT_TRUE(WaitForMap(report));
        CDlgPrintNotes& notes = *report.GetNotes();
        EXPECT_TRUE(ProcessUntil([&] { return InFront(notes, report) && InFront(report, owner); }));

        // A picture chosen with the pointer, as the notes' hint asks.
        QWidget* cell = mfcx::GetDlgItem(&report, CDlgGetPicture::kFirstPictureId + 1);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ClickOnScreen(cell->mapToGlobal(cell->rect().center())));
        EXPECT_TRUE(ProcessUntil([&] { return report.GetCurrent() == 1; })) << "the click reached the report";
        EXPECT_TRUE(ProcessUntil([&] { return InFront(notes, report) && InFront(notes, owner); }))
            << "the notes after a picture is chosen";
        auto* field = qobject_cast<QTextEdit*>(mfcx::GetDlgItem(&notes, CDlgPrintNotes::kNotesId));
        ASSERT_NE(field, nullptr);
        // Typed as the user types: the notes take the keys while the report
        // is modal.
        ASSERT_TRUE(ClickOnScreen(field->mapToGlobal(field->rect().center()),
                                  {"type", "--delay", "20", "Rear door opened."}));
        EXPECT_TRUE(ProcessUntil([&] { return field->toPlainText() == "Rear door opened."; }))
            << field->toPlainText().toStdString();

        // The main window clicked: the modal report and its notes stay over it.
        const QPoint free = FreeSpot(owner, {&report, &notes});
        ASSERT_FALSE(free.isNull());
        ASSERT_TRUE(ClickOnScreen(free));
        EXPECT_TRUE(ProcessUntil([&] { return InFront(report, owner) && InFront(notes, report); }))
            << "the main window chosen";
        // The main window chosen from a task bar: the window manager raises
        // it with its modal report, and leaves the report's own window behind.
        ASSERT_EQ(QProcess::execute("xdotool", {"windowactivate", QString::number(owner.winId())}), 0);
        EXPECT_TRUE(ProcessUntil([&] { return InFront(report, owner) && InFront(notes, report); }))
            << "the main window activated";

        bool dialogShown = false;
        SetPrinterChooser([&](QWidget* parent, const QString&) {
            QDialog dialog(parent);
            dialog.resize(300, 200);
            QTimer::singleShot(0, [&] {
                dialogShown = ProcessUntil([&] { return InFront(dialog, notes); });
                EXPECT_TRUE(InFront(notes, report)) << "while the dialog shows";
                dialog.reject();
            });
            dialog.exec();
            return std::optional<PrintDestination>();
        });
        notes.SendCommand(CDlgPrintNotes::kPrintId);
        EXPECT_TRUE(dialogShown) << "the print dialog in front of the notes";
        EXPECT_TRUE(ProcessUntil([&] { return InFront(notes, report); })) << "after the dialog";
        EXPECT_EQ(notes.GetNotesLines(), QStringList{"Rear door opened."}) << "the notes are kept";
        notes.SendCommand(mfcx::kIdCancel);
    });
    report.DoModal();
    EXPECT_TRUE(checked);
}

TEST_F(Captures, PrintingWithoutAPrinterWritesTheTwoPagesIntoAPdf)
{
    CDlgGetPicture report;
    ASSERT_NO_FATAL_FAILURE(OpenReport(report));
    CDlgPrintNotes& notes = *report.GetNotes();
    ClickCell(report, 1);
    auto* field = qobject_cast<QTextEdit*>(mfcx::GetDlgItem(&notes, CDlgPrintNotes::kNotesId));
    ASSERT_NE(field, nullptr);
    field->setPlainText(QString("Rear door opened at the stop.\nDriver informed.\n") + QString(300, 'x'));
    // pdftotext gives one blank for the caption's two.
    const QString caption = QString("CH2 %1").arg(kPictureTimeOfDay);

    std::string pdf = m_out.Folder() + "report.pdf";
    PrintInto(pdf);
    notes.SendCommand(CDlgPrintNotes::kPrintId);
    EXPECT_TRUE(m_messages.empty());
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 2);
    const QStringList lines = notes.GetNotesLines();
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines) EXPECT_LE(line.size(), CDlgPrintNotes::kMaxLineLength);

    // Page 1: the title, the texts, the pictures and the map; page 2: the
    // chosen picture and the notes.
    const QString first = RunTool("pdftotext", {"-f", "1", "-l", "1", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(first.contains("Picture report")) << first.toStdString();
    EXPECT_TRUE(first.contains("Driver Li Wei"));
    // The speed is told with the reading it belongs to, after its time,
    // not on a line of its own above it.
    EXPECT_GT(first.indexOf("Speed: 62 km/h"), first.indexOf("Time: 2024-03-01 09:00:02")) << first.toStdString();
    EXPECT_GE(first.indexOf("Time: 2024-03-01 09:00:02"), 0);
    EXPECT_EQ(m_documentName.toStdString(), "Picture report BUS_12 ch1.264 2024-03-01 09-00-02")
        << "the report's title and subject";
    for (const char* channel : {"CH1", "CH2", "CH3"}) EXPECT_EQ(first.count(channel), 1) << "a caption each";
    EXPECT_TRUE(first.contains(caption)) << first.toStdString();
    const QString second = RunTool("pdftotext", {"-f", "2", "-l", "2", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(second.contains("Rear door opened at the stop.")) << second.toStdString();
    EXPECT_TRUE(second.contains("Driver informed."));
    EXPECT_TRUE(second.contains(caption)) << "the chosen picture's caption";
    // The notes read at a size for reading: the box of a line of 11 points
    // is some 15 points high, that of 6 points 8.
    EXPECT_GT(PdfWordHeight(pdf, 2, "Rear"), 12.0);

    // Every picture in its own proportions: the three pictures and the
    // map on the first page, the chosen picture on the second.
    const std::vector<std::pair<double, double>> placed = PdfImageResolutions(pdf, 1);
    EXPECT_EQ(placed.size(), 4u);
    for (const int page : {1, 2})
        for (const auto& [across, down] : PdfImageResolutions(pdf, page))
            EXPECT_NEAR(across / down, 1.0, 0.02) << "page " << page << ": " << across << " x " << down << " ppi";

    const QImage page1 = PdfPage(pdf, 1, m_out.Path());
    const QImage page2 = PdfPage(pdf, 2, m_out.Path());
    ASSERT_FALSE(page1.isNull());
    ASSERT_FALSE(page2.isNull());
    page1.save(ZV_BINARY_DIR "/screenshots/report-page1.png");
    page2.save(ZV_BINARY_DIR "/screenshots/report-page2.png");
    // The grid sits below the title, across the page between the margins.
    const int w = page1.width();
    const int h = page1.height();
    EXPECT_GT(InkShare(page1, QRect(w * 15 / 100, h * 18 / 100, w * 30 / 100, h * 20 / 100)), 0.9)
        << "the pictures";
    EXPECT_LT(InkShare(page1, QRect(0, h * 90 / 100, w, h * 8 / 100)), 0.01) << "the page's foot is blank";
    EXPECT_GT(InkShare(page2, QRect(w * 15 / 100, h * 15 / 100, w * 70 / 100, h * 15 / 100)), 0.75)
        << "the chosen picture (its test pattern has a white bar)";

    // A file that cannot be written is a failed print, told to the user.
    pdf = m_out.Folder() + "missing/report.pdf";
    notes.SendCommand(CDlgPrintNotes::kPrintId);
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages.front(), CLanguage::GetInstance()->GetString(LangId::PrintFailed));
    // Cancelled: nothing printed, nothing told.
    m_messages.clear();
    SetPrinterChooser([](QWidget*, const QString&) { return std::optional<PrintDestination>(); });
    notes.SendCommand(CDlgPrintNotes::kPrintId);
    EXPECT_TRUE(m_messages.empty());
    report.DestroyWindow();
}

// The Chinese report prints words a search finds (the fonts draw 片 and 无
// with the glyphs of look-alike radicals), and leaves out the fields the
// recording left empty: here the driver and the speed.
TEST_F(Captures, TheChinesePdfIsSearchableAndLeavesOutEmptyFields)
{
    CLanguage* language = CLanguage::GetInstance();
    language->SetLanguageFile(ZV_SOURCE_DIR "/language/chinese");
    CDlgGetPicture report;
    report.AddPictures(m_bases);
    report.SetPictureChannels({1, 2, 3}, kChannels);
    report.SetPictureInfo("2.3522", "48.8566", 2, QString());
    ASSERT_TRUE(report.CreateModeless(nullptr));
    ASSERT_TRUE(WaitForMap(report));
    for (const UINT id : {CDlgGetPicture::kRecorderTextId, CDlgGetPicture::kSpeedTextId})
        EXPECT_TRUE(qobject_cast<QLabel*>(mfcx::GetDlgItem(&report, id))->text().isEmpty()) << id;
    CDlgPrintNotes& notes = *report.GetNotes();
    qobject_cast<QTextEdit*>(mfcx::GetDlgItem(&notes, CDlgPrintNotes::kNotesId))
        ->setPlainText(QString::fromUtf8("无异常，车门已关。"));
    const std::string pdf = m_out.Folder() + "chinese.pdf";
    PrintInto(pdf);
    notes.SendCommand(CDlgPrintNotes::kPrintId);
    ASSERT_TRUE(fs::exists(pdf));

    const QString text = RunTool("pdftotext", {QString::fromStdString(pdf), "-"});
    for (const char* words : {"图片报告", "无异常", "车门", "通道1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << " in:\n" << text.toStdString();
    for (const LangId empty : {LangId::Driver, LangId::Speed})
        EXPECT_FALSE(text.contains(language->GetString(empty))) << language->GetString(empty).toStdString();
    for (const int page : {1, 2})
        PdfPage(pdf, page, m_out.Path(), 80)
            .save(QString(ZV_BINARY_DIR "/screenshots/report-chinese-page%1.png").arg(page));
    Save(report, "picture-report-chinese.png");
    report.DestroyWindow();
    language->SetLanguageFile(ZV_SOURCE_DIR "/language/english");
}

// On a full disk a saved picture and a printed PDF are failures told to the
// user, and nothing stays under their names.
TEST_F(Captures, SavingAndPrintingOntoAFullDiskFailAndLeaveNothing)
{
    CDlgGetPicture report;
    ASSERT_NO_FATAL_FAILURE(OpenReport(report));
    CDlgPrintNotes& notes = *report.GetNotes();
    testsupport::FullDisk disk;
    const QString picture = QString::fromStdString(disk.Folder() + "picture.jpg");
    SetSaveFileChooser([&](QWidget*, const QString&) { return picture; });
    const std::string pdf = disk.Folder() + "report.pdf";
    PrintInto(pdf);
    disk.Fill();
    notes.SendCommand(CDlgPrintNotes::kSaveId);
    notes.SendCommand(CDlgPrintNotes::kPrintId);
    EXPECT_EQ(m_messages, (std::vector<QString>{
                              CLanguage::GetInstance()->GetString(LangId::SavePictureFailed) + '\n' + picture,
                              CLanguage::GetInstance()->GetString(LangId::PrintFailed)}))
        << disk.Kind();
    EXPECT_TRUE(fs::is_empty(disk.Path()));
    report.DestroyWindow();
}

TEST_F(Captures, TheReportAndItsPrintedPageShowTheStreetsAroundTheVehicle)
{
    // Street tiles from a service on loopback, as a fleet's own would serve.
    testsupport::TileServer server;
    CSetting* setting = CSetting::GetInstance();
    ASSERT_TRUE(WritePrivateProfileStringA("MAP", "TileUrl", server.Template().toStdString().c_str(),
                                           setting->GetSettingsFile().c_str()));
    setting->Load({ProgramFolder() + "ZorvanePlayer"}, ProgramFolder());
    CDlgGetPicture report;
    ASSERT_NO_FATAL_FAILURE(OpenReport(report));
    const int map = report.GetMap().GetMapHandle();
    TarrowMapView view;
    ASSERT_TRUE(TarrowReadMap(map, &view));
    EXPECT_EQ(view.zoomLevel, 16);
    EXPECT_EQ(view.theme, "earth/zv-streets/zv-streets.dgml");

    // On screen: the tiles around the vehicle, the vehicle over them.
    QWidget* frame = &report.GetMapFrame();
    QPointF vehicle;
    ASSERT_TRUE(TarrowScreenPoint(map, 2.3522, 48.8566, &vehicle));
    // Left of, below and right below the vehicle, clear of its popup above
    // on the right.
    const auto streetsAround = [&](const QImage& image, QPointF at) {
        for (const QPointF offset : {QPointF(-60, -40), QPointF(-60, 40), QPointF(0, 60), QPointF(60, 40)})
            if (!testsupport::NearPixel(image, at + offset, 3, testsupport::TileServer::IsTileMagenta)) return false;
        return true;
    };
    EXPECT_TRUE(ProcessUntil([&] { return streetsAround(testsupport::Grab(*frame), vehicle); }, kMapLoadMs))
        << "requests: " << server.Requests();
    const QImage shown = testsupport::Grab(*frame);
    EXPECT_TRUE(testsupport::IsMarkerRed(shown.pixel(vehicle.toPoint()))) << "no vehicle";
    for (const auto& [path, count] : server.Paths()) EXPECT_TRUE(path.startsWith("/16/")) << path.constData();
    Save(report, "picture-report-streets.png");

    // The printed page holds the same map.
    const std::string pdf = m_out.Folder() + "streets.pdf";
    PrintInto(pdf);
    report.GetNotes()->SendCommand(CDlgPrintNotes::kPrintId);
    ASSERT_TRUE(fs::exists(pdf));
    const QImage page = PdfPage(pdf, 1, m_out.Path());
    ASSERT_FALSE(page.isNull());
    page.save(ZV_BINARY_DIR "/screenshots/report-streets-page1.png");
    int magenta = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) magenta += testsupport::TileServer::IsTileMagenta(page.pixel(x, y));
    EXPECT_GT(magenta, page.width() * page.height() / 20) << "the streets on the page";
    report.DestroyWindow();
}

} // namespace
