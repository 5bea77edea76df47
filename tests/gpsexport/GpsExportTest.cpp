// The GPS export library through its exports, loaded from a program folder
// with the fake format's plug-in (and the pair plug-in, which hands
// information frames over in the second record).

#include "ExportRecordings.h"
#include "FullDisk.h"
#include "GpsTrack.h"
#include "HorvendHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifdef DAX_PLUGIN
#include "DaxDemo.h"
#endif

#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using namespace gpsexporttest;
using testkit::GpsSample;
using testkit::GSensorSample;
using testkit::InfoFrameContent;
using testkit::SpeedUnit;
using testkit::StatusSample;
namespace fs = std::filesystem;

namespace {

// The names the host's calls take to choose a plug-in; CheckFolder writes the same kind of name
// back, as the folder test compares with kFake.
constexpr const char* kFake = "libmerrow_fake.so";
constexpr const char* kPair = "libmerrow_pair.so";

// The two ways a test drives a job: ReadInfoFrame reads the whole job through on the calling
// thread before returning, Threads starts it and waits for the end callback.
enum class Mode
{
    ReadInfoFrame,
    Threads
};

// Counts end callbacks and lets the test wait for one.
class EndWaiter
{
public:
    // Static so it can be handed over as a plain callback; `user` is the waiter passed to
    // SetEndCallBack. The count changes under the mutex and every waiter is woken, and the channel
    // argument is ignored.
    static int __stdcall OnEnd(int, void* user)
    {
        auto* self = static_cast<EndWaiter*>(user);
        std::lock_guard lock(self->m_mutex);
        ++self->m_calls;
        self->m_changed.notify_all();
        return 0;
    }

    // True once at least one end has come, even if it came before the wait began, because the
    // predicate checks the count rather than waiting for a fresh signal; false when the limit
    // passes first.
    bool WaitForEnd(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_calls > 0; });
    }

    // Read under the lock because OnEnd may run on a job's thread; the pause test uses it to see
    // that the end came exactly once.
    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Never reset, so one waiter serves one job.
    int m_calls = 0;
};

// The frames handed to the frame callback.
struct CallbackFrames
{
    // One delivery, kept after the call returns: the bytes are copied with the length given, so
    // zero bytes inside a frame survive.
    struct Frame
    {
        int channel;
        std::string data;
        int64_t pts;
    };

    // Appends under the mutex because the job's threads may deliver while the test polls Count.
    static void __stdcall OnFrame(int channel, const char* data, int length, int64_t pts, void* user)
    {
        auto* self = static_cast<CallbackFrames*>(user);
        std::lock_guard lock(self->mutex);
        self->frames.push_back({channel, std::string(data, static_cast<size_t>(length)), pts});
    }

    // Locked for the same reason; after CloseFile the tests read `frames` directly.
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }

    std::mutex mutex;
    std::vector<Frame> frames;
};

// Splits on CRLF and drops any text after the last CRLF, so only finished lines count:
// "a\r\nb\r\n" gives {"a", "b"}, "a\r\nb" gives {"a"}, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // `start` moves past the two separator bytes; the loop stops when no further CRLF follows.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The NMEA rule a receiver or a converter checks: the XOR of every character
// between '$' and '*' equals the two hex digits after '*'.
bool NmeaChecksumFits(const std::string& sentence)
{
    // Takes the first '*', so a sentence with a second star fails the length check below.
    const size_t star = sentence.find('*');
    // The star must sit exactly three bytes from the end, leaving two checksum digits: "$A*41" has
    // its star at 2 and size 5. The empty check comes first so sentence[0] is never read on an
    // empty string.
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 != sentence.size()) {
        return false;
    }
    unsigned sum = 0;
    // XOR of every byte after '$' up to the star: for "$A*41" that is 0x41 alone.
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    // Base 16 reads the two digits, upper or lower case, so "41" gives 0x41 and the example fits.
    return std::strtoul(sentence.substr(star + 1).c_str(), nullptr, 16) == sum;
}

// Parses the file with Python's minidom in a child process, the path passed as argv[1] so it needs
// no quoting; only exit code 0 counts as well formed.
bool XmlWellFormed(const std::string& path)
{
    const auto result = testsupport::RunChild(
        {"/usr/bin/python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])", path});
    return result.exitCode == 0;
}

// One Style block with the export's CRLF endings and tab indents; the two calls in Kml differ only
// in id and scale, which are spliced in unescaped.
std::string KmlStyle(const std::string& id, const std::string& scale)
{
    return "\t<Style id=\"" + id +
           "\">\r\n"
           "\t\t<IconStyle>\r\n"
           "\t\t\t<scale>" +
           scale +
           "</scale>\r\n"
           "\t\t\t<Icon>\r\n"
           "\t\t\t\t<href>http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>\r\n"
           "\t\t\t</Icon>\r\n"
           "\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\r\n"
           "\t\t</IconStyle>\r\n"
           "\t\t<LineStyle>\r\n"
           "\t\t\t<color>ff00ff00</color>\r\n"
           "\t\t\t<width>2</width>\r\n"
           "\t\t</LineStyle>\r\n"
           "\t</Style>\r\n";
}

// A KML file holding these points, head and trailer as the export writes them.
std::string Kml(const std::string& points)
{
    // The exact bytes of a KML file: `points` lands on one line after four tabs, each point
    // written "longitude,latitude,0 " with its trailing space, so Kml("") is the file of an export
    // that wrote no point.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
           "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\r\n"
           "<Document>\r\n"
           "\t<name>GPS</name>\r\n"
           "\t<open>1</open>\r\n" +
           KmlStyle("s_ylw-pushpin", "1.1") + KmlStyle("s_ylw-pushpin_hl", "1.3") +
           "\t<StyleMap id=\"m_ylw-pushpin\">\r\n"
           "\t\t<Pair>\r\n"
           "\t\t\t<key>normal</key>\r\n"
           "\t\t\t<styleUrl>#s_ylw-pushpin</styleUrl>\r\n"
           "\t\t</Pair>\r\n"
           "\t\t<Pair>\r\n"
           "\t\t\t<key>highlight</key>\r\n"
           "\t\t\t<styleUrl>#s_ylw-pushpin_hl</styleUrl>\r\n"
           "\t\t</Pair>\r\n"
           "\t</StyleMap>\r\n"
           "\t<Placemark>\r\n"
           "\t\t<name>zdy</name>\r\n"
           "\t\t<styleUrl>#m_ylw-pushpin</styleUrl>\r\n"
           "\t\t<LineString>\r\n"
           "\t\t\t<tessellate>1</tessellate>\r\n"
           "\t\t\t<coordinates>\r\n"
           "\t\t\t\t" +
           points + "\r\n\t\t\t</coordinates>\r\n\t\t</LineString>\r\n\t</Placemark>\r\n</Document>\r\n</kml>\r\n";
}

// The sensor export's first line, so a sensor file has one line more than its readings, as the
// demo test counts.
constexpr const char* kSensorHead = "sensor   ,time       ,x    ,y    ,z    ,units\r\n";

// A row of a paths array as the export takes it.
using PathRows = std::unique_ptr<char[][MAX_PATH]>;

// Rows start zeroed and strncpy copies at most MAX_PATH - 1 bytes, so every row stays terminated
// and a longer path is cut. An empty list gives a zero-length array, which the open-with-no-paths
// case passes.
PathRows ToRows(const std::vector<std::string>& paths)
{
    PathRows rows(new char[paths.size()][MAX_PATH]{});
    for (size_t i = 0; i < paths.size(); ++i) std::strncpy(rows[i], paths[i].c_str(), MAX_PATH - 1);
    return rows;
}

// m_folder is declared before m_host, so the program folder exists before the host is built from
// its library path; members are built in declaration order, not the order of the initializer list.
class GpsExportTest : public testing::Test
{
protected:
    // By default the fake and pair plug-ins are installed; the DAX fixture passes only its own.
    explicit GpsExportTest(const std::vector<std::string>& plugins = {FAKE_PLUGIN, PAIR_PLUGIN})
        : m_folder(plugins), m_host(m_folder.LibraryPath())
    {
    }

    // ASSERT here stops the test before any call reaches an uninitialized host.
    void SetUp() override { ASSERT_EQ(m_host.Initialize(), 0); }
    // UnInitialize answers 1 while a job still holds plug-in files, so a test that leaves a job
    // open fails here.
    void TearDown() override { EXPECT_EQ(m_host.UnInitialize(), 0); }

    // 0 and the job, or the open's result.
    int Open(const std::vector<std::string>& paths, GpsExportHandle* job, const char* plugin = kFake)
    {
        // Rows must outlive the OpenFile call, which reads the paths from them.
        const PathRows rows = ToRows(paths);
        std::vector<int> channels(paths.size());
        // Channels are numbered 1, 2, ... in path order; the frame callback reports them by place,
        // 0 for the first path, as the callback test expects.
        for (size_t i = 0; i < channels.size(); ++i) channels[i] = static_cast<int>(i) + 1;
        return m_host.OpenFile(plugin, rows.get(), channels.data(), static_cast<int>(paths.size()), job);
    }

    // Starts the job and waits for its end, or reads it through.
    void RunJob(GpsExportHandle job, Mode run, int startMs = 0, int endMs = 0)
    {
        // The read finishes the job before returning, so neither an end callback nor Start and
        // Stop are needed.
        if (run == Mode::ReadInfoFrame) {
            EXPECT_EQ(m_host.ReadInfoFrame(job), 0);
            return;
        }
        // The waiter lives on this stack; Stop runs before the function returns and it leaves
        // scope.
        EndWaiter waiter;
        m_host.SetEndCallBack(job, &waiter, EndWaiter::OnEnd);
        ASSERT_EQ(m_host.Start(job, startMs, endMs), 0);
        // The limit bounds a job that never ends; a failed wait is recorded and the job is still
        // stopped.
        EXPECT_TRUE(waiter.WaitForEnd(std::chrono::seconds(20)));
        EXPECT_EQ(m_host.Stop(job), 0);
    }

    // export1, export2, ... in the output folder, new for each call so exports in one test never
    // meet; no extension, since the export adds one by type, as the formats test checks.
    std::string NewBase() { return (m_out.Path() / ("export" + std::to_string(++m_exports))).string(); }

    // The content of the output file of one export of the recordings.
    std::string Export(const std::vector<std::string>& paths, int type, Mode run, const char* plugin = kFake,
                       int startMs = 0, int endMs = 0)
    {
        // Null so a failed open leaves an empty result instead of a dangling handle.
        GpsExportHandle job = nullptr;
        EXPECT_EQ(Open(paths, &job, plugin), 0);
        // Returning empty makes the caller's comparison fail rather than calling on with no job.
        if (job == nullptr) return {};
        EXPECT_EQ(m_host.ExportFile(job, type, NewBase().c_str()), 0);
        char path[MAX_PATH] = {};
        // The path is taken before the run; it is read only after CloseFile, once the job is done
        // with the file.
        EXPECT_EQ(m_host.GetFilePath(job, path, MAX_PATH), 0);
        RunJob(job, run, startMs, endMs);
        EXPECT_EQ(m_host.CloseFile(job), 0);
        // Kept for checks that need the file itself: its extension and whether it parses as XML.
        m_lastPath = path;
        return testsupport::ReadFile(path);
    }

    // Built first; see the declaration-order note on the class.
    ProgramFolder m_folder;
    HorvendHost m_host;
    // Recordings are saved here, outputs go to m_out, so a folder check of m_out finds no
    // recording.
    testsupport::TempDir m_recordings;
    testsupport::TempDir m_out;
    std::string m_lastPath;
    // Counter behind NewBase's numbers.
    int m_exports = 0;
};

// One recording with every kind of information frame the writers tell
// apart, with malformed, duplicate and oversized frames among them.
fakeformat::FakeRecording FormatsRecording()
{
    // Speed is in hundredths of the unit named: 10000 here is 100 km/h, written in GPRMC as 54.0
    // knots (100 / 1.852 = 53.996).
    const GpsSample fixA{.valid = true, .speedUnit = SpeedUnit::Kmh, .course = 90, .speedHundredths = 10000,
                         .longitude = 5.5, .latitude = 22.5};
    // An invalid fix in mph: GPRMC writes it with V and 86.9 knots (100 × 1.609344 / 1.852 =
    // 86.897), the pipe format with 0; KML leaves it out.
    const GpsSample noFixB{.valid = false, .speedUnit = SpeedUnit::Mph, .course = 0, .speedHundredths = 10000,
                           .longitude = -5.5, .latitude = -33.25};
    // Already in knots, so 10050 is written as 100.5; -179.25 becomes 17915 W, degrees then
    // minutes.
    const GpsSample knotsD{.valid = true, .speedUnit = SpeedUnit::Knots, .course = 359, .speedHundredths = 10050,
                           .longitude = -179.25, .latitude = 0.5};
    // Only position set; the outputs show it as a valid fix with speed and course 0.
    const GpsSample fixF{.longitude = 5.5, .latitude = 22.5};
    // Ten seconds long, so every frame below, stamped before 10 s, lies inside the recording.
    fakeformat::FakeRecording r = MakeRecording(kBegin, 10000);
    r.frames.push_back(VideoFrame(kBegin));
    // Latitude 22.5 is written in GPRMC as 2230 N (22 degrees, 30 minutes) and longitude 5.5 as
    // 530 E.
    r.frames.push_back(InfoFrame(kBegin + 123456, Blocks(fixA, GSensorSample{12, -5, 1000, 1})));
    r.frames.push_back(VideoFrame(kBegin + 500000, false));
    r.frames.push_back(InfoFrame(kBegin + 1123456, Blocks(noFixB)));
    r.frames.push_back(InfoFrame(kBegin + 2 * kSecond, Blocks({}, GSensorSample{-7, 0, 980, 2})));
    r.frames.push_back(InfoFrame(kBegin + 3 * kSecond, Blocks(knotsD)));
    // Malformed: the GPS flag on 20 bytes; a G-sensor block cut short.
    r.frames.push_back({REC_FRAME_INFO, kBegin + 4 * kSecond, {1, 0, 20, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    testkit::Bytes cut = testkit::BuildInfoFrame(Blocks(fixA, GSensorSample{}));
    cut.resize(4 + 44 + 10);
    // Half a second after the other malformed frame, so neither is dropped as not later than the
    // last taken.
    r.frames.push_back({REC_FRAME_INFO, kBegin + 4 * kSecond + 500000, cut});
    // Status only: the pipe format writes a row of empty fields for it, and the other formats
    // nothing.
    r.frames.push_back(InfoFrame(kBegin + 5 * kSecond, Blocks({}, {}, StatusSample{})));
    r.frames.push_back(InfoFrame(kBegin + 6 * kSecond, Blocks(fixF, {}, StatusSample{})));
    // The same time's G-sensor reading passes; an earlier time does not.
    r.frames.push_back(InfoFrame(kBegin + 6 * kSecond, Blocks({}, GSensorSample{3, 4, 5, 6})));
    // Listed after the 6 s frames but stamped 5.5 s, so it appears in no output.
    r.frames.push_back(GpsFrame(kBegin + 5 * kSecond + 500000, 9, 9));
    // Longer than the export takes out of its queue: refused; at the limit: taken.
    fakeformat::FakeFrame tooLong = GpsFrame(kBegin + 7 * kSecond, 7, 7);
    tooLong.bytes.resize(409601);
    r.frames.push_back(tooLong);
    // GpsFrame takes latitude before longitude, so this point is written longitude first as
    // 2.000000,1.000000 in KML.
    fakeformat::FakeFrame atLimit = GpsFrame(kBegin + 8 * kSecond, 1, 2);
    atLimit.bytes.resize(409600);
    r.frames.push_back(atLimit);
    // An information payload in a video frame is no information frame.
    fakeformat::FakeFrame video = GpsFrame(kBegin + 9 * kSecond, 3, 3);
    video.type = REC_FRAME_VIDEO;
    r.frames.push_back(video);
    return r;
}

} // namespace

// Every format in both modes must give the same exact bytes, with the extension its type gives.
TEST_F(GpsExportTest, EachFormatWritesItsExactText)
{
    const std::string path = SaveRecording(m_recordings.Path(), 1, FormatsRecording());
    // Only valid fixes make KML points: fixA, knotsD, fixF and the frame at the size limit; noFixB
    // is absent.
    const std::string kml = Kml("5.500000,22.500000,0 -179.250000,0.500000,0 5.500000,22.500000,0 2.000000,1.000000,0 ");
    const std::string gprmc = "$GPRMC,024000,A,2230.000000000,N,530.000000000,E,54.0,90,140717,,*0C\r\n"
                              "$GPRMC,024001,V,3315.000000000,S,530.000000000,W,86.9,0,140717,,*2D\r\n"
                              "$GPRMC,024003,A,30.000000000,N,17915.000000000,W,100.5,359,140717,,*13\r\n"
                              "$GPRMC,024006,A,2230.000000000,N,530.000000000,E,0.0,0,140717,,*02\r\n"
                              "$GPRMC,024008,A,100.000000000,N,200.000000000,E,0.0,0,140717,,*3A\r\n";
    // The first field is the time in tenths of a second: (kBegin + 123456) / 100000 = 15000000001.
    // Speed is the raw hundredths and the unit field 1, 2 or 3 for km/h, mph and knots, as these
    // rows show.
    const std::string pipe = "15000000001|1|5.500000|22.500000|90|10000|1|12|-5|1000|1|\r\n"
                             "15000000011|0|-5.500000|-33.250000|0|10000|2|||||\r\n"
                             "|||||||-7|0|980|2|\r\n"
                             "15000000030|1|-179.250000|0.500000|359|10050|3|||||\r\n"
                             "|||||||||||\r\n"
                             "15000000060|1|5.500000|22.500000|0|0|1|||||\r\n"
                             "|||||||3|4|5|6|\r\n"
                             "15000000080|1|2.000000|1.000000|0|0|1|||||\r\n";
    // Only frames with a G-sensor block give rows, with milliseconds: the reading 123456 µs in
    // shows as .123.
    const std::string sensor = std::string(kSensorHead) +
                               "$SENSOR, 024000.123  ,12   ,-5   ,1000 ,1\r\n"
                               "$SENSOR, 024002.000  ,-7   ,0    ,980  ,2\r\n"
                               "$SENSOR, 024006.000  ,3    ,4    ,5    ,6\r\n";
    const struct
    {
        int type;
        std::string expected;
        const char* extension;
    } cases[] = {{GPS_EXPORT_KML, kml, ".kml"},
                 {GPS_EXPORT_GPRMC, gprmc, ".txt"},
                 {GPS_EXPORT_PIPE, pipe, ".txt"},
                 {GPS_EXPORT_SENSOR, sensor, ".txt"}};
    for (const Mode run : {Mode::ReadInfoFrame, Mode::Threads}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << (run == Mode::Threads ? " started" : " read"));
            EXPECT_EQ(Export({path}, c.type, run), c.expected);
            EXPECT_EQ(fs::path(m_lastPath).extension(), c.extension);
        }
    }
}

// Sixty points, each frame a millisecond after its video frame; the files must pass an XML parser
// and every GPRMC sentence its checksum, one sentence per point.
TEST_F(GpsExportTest, OutputsOpenInTheToolsUsersUse)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 60000);
    const std::vector<testkit::GpsSample> track = testkit::MakeGpsTrack({.latitude = -33.9, .longitude = 151.2}, 60);
    for (size_t i = 0; i < track.size(); ++i) {
        r.frames.push_back(VideoFrame(kBegin + static_cast<int64_t>(i) * kSecond));
        r.frames.push_back(InfoFrame(kBegin + static_cast<int64_t>(i) * kSecond + 1000, Blocks(track[i])));
    }
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);

    Export({path}, GPS_EXPORT_KML, Mode::Threads);
    EXPECT_TRUE(XmlWellFormed(m_lastPath)) << m_lastPath;

    const std::vector<std::string> sentences = Lines(Export({path}, GPS_EXPORT_GPRMC, Mode::Threads));
    ASSERT_EQ(sentences.size(), track.size());
    for (const std::string& sentence : sentences) EXPECT_TRUE(NmeaChecksumFits(sentence)) << sentence;
}

// On a full disk an export is a failure, never a file cut mid-line: the
// head or the close tells it, and nothing stays under the output's name.
TEST_F(GpsExportTest, AnExportOntoAFullDiskFailsAndLeavesNothing)
{
    // Ten minutes of points with G-sensor readings, so every format writes more than the 4096
    // bytes of room the second cases leave.
    fakeformat::FakeRecording r = MakeRecording(kBegin, 600000);
    const std::vector<testkit::GpsSample> track = testkit::MakeGpsTrack({}, 600);
    for (size_t i = 0; i < track.size(); ++i) {
        const int64_t pts = kBegin + static_cast<int64_t>(i) * kSecond;
        r.frames.push_back(VideoFrame(pts));
        r.frames.push_back(InfoFrame(pts + 1000, Blocks(track[i], GSensorSample{1, 2, 3, 4})));
    }
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    const struct
    {
        int type;
        size_t room;
        int chosen; // what choosing the output answers
    } cases[] = {
        {GPS_EXPORT_KML, 0, 1}, // not even the heads fit
        {GPS_EXPORT_SENSOR, 0, 1},
        {GPS_EXPORT_GPRMC, 0, 0}, // no head: the close tells
        {GPS_EXPORT_KML, 4096, 0},
        {GPS_EXPORT_GPRMC, 4096, 0},
        {GPS_EXPORT_PIPE, 4096, 0},
        {GPS_EXPORT_SENSOR, 4096, 0},
    };
    for (const auto& c : cases) {
        // A new full disk for each case, so a case never meets what an earlier one left.
        testsupport::FullDisk disk(c.room);
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", room " << c.room << ", " << disk.Kind());
        GpsExportHandle job = nullptr;
        ASSERT_EQ(Open({path}, &job), 0);
        // Filled after the open, so only writing the output meets the full disk.
        disk.Fill();
        EXPECT_EQ(m_host.ExportFile(job, c.type, (disk.Folder() + "export").c_str()), c.chosen);
        // Only a chosen output gets a read; in every case the close must report the failure with 1
        // and leave the folder empty.
        if (c.chosen == 0) RunJob(job, Mode::ReadInfoFrame);
        EXPECT_EQ(m_host.CloseFile(job), 1);
        EXPECT_TRUE(fs::is_empty(disk.Path()));
    }
}

// Builds a German locale with a decimal comma in a temporary folder, points LOCPATH at it and
// selects it; if any step fails the test is skipped.
TEST_F(GpsExportTest, NumbersIgnoreTheUsersLocale)
{
    // A locale with a decimal comma, made for this test.
    testsupport::TempDir locales;
    const auto made = testsupport::RunChild(
        {"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", (locales.Path() / "de_DE.utf8").string()});
    setenv("LOCPATH", locales.Path().c_str(), 1);
    const bool comma = made.exitCode == 0 && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                       std::string(std::localeconv()->decimal_point) == ",";
    if (!comma) {
        // Back to C before skipping, so later tests run in the usual locale.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    fakeformat::FakeRecording r = MakeRecording(kBegin, 5000);
    // 1234 hundredths of km/h is 6.66 knots, written 6.7 with a point whatever the locale.
    r.frames.push_back(InfoFrame(kBegin, Blocks(GpsSample{.speedHundredths = 1234, .longitude = 5.5, .latitude = 22.5})));
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    const std::string kml = Export({path}, GPS_EXPORT_KML, Mode::ReadInfoFrame);
    const std::string gprmc = Export({path}, GPS_EXPORT_GPRMC, Mode::ReadInfoFrame);
    const std::string pipe = Export({path}, GPS_EXPORT_PIPE, Mode::ReadInfoFrame);
    // Back to C before the checks, so a failing check does not leave the process in the comma
    // locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(kml, Kml("5.500000,22.500000,0 "));
    EXPECT_EQ(gprmc, "$GPRMC,024000,A,2230.000000000,N,530.000000000,E,6.7,0,140717,,*05\r\n");
    EXPECT_EQ(pipe, "15000000000|1|5.500000|22.500000|0|1234|1|||||\r\n");
}

// With the pair plug-in the GPS frames after each video frame come with that frame's read, and all
// three points must appear in both modes.
TEST_F(GpsExportTest, FramesInTheSecondRecordAreExported)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 5000);
    r.frames.push_back(VideoFrame(kBegin));
    r.frames.push_back(GpsFrame(kBegin + 100000, 1, 1));
    r.frames.push_back(VideoFrame(kBegin + kSecond, false));
    r.frames.push_back(GpsFrame(kBegin + kSecond + 100000, 2, 2));
    r.frames.push_back(GpsFrame(kBegin + kSecond + 200000, 3, 3)); // on its own: the first record
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    const std::string expected = Kml("1.000000,1.000000,0 2.000000,2.000000,0 3.000000,3.000000,0 ");
    EXPECT_EQ(Export({path}, GPS_EXPORT_KML, Mode::ReadInfoFrame, kPair), expected);
    EXPECT_EQ(Export({path}, GPS_EXPORT_KML, Mode::Threads, kPair), expected);
}

// Two channels carrying the same frames: the second's times are not later than the first's, so the
// joined export is byte for byte the single one, 20 lines.
TEST_F(GpsExportTest, ChannelsWithTheSameGpsWriteEachTimeOnce)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 20000);
    for (int i = 0; i < 20; ++i) r.frames.push_back(GpsFrame(kBegin + i * kSecond, i, -i));
    const std::string first = SaveRecording(m_recordings.Path() / "a", 1, r);
    const std::string second = SaveRecording(m_recordings.Path() / "b", 2, r);
    for (const Mode run : {Mode::ReadInfoFrame, Mode::Threads}) {
        const std::string single = Export({first}, GPS_EXPORT_PIPE, run);
        EXPECT_EQ(Lines(single).size(), 20u);
        EXPECT_EQ(Export({first, second}, GPS_EXPORT_PIPE, run), single);
    }
}

// Start and end are milliseconds into the recording; each GPS frame is 0.1 s after its second's
// video frame.
TEST_F(GpsExportTest, StartAndEndLimitTheChannel)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 10000);
    for (int i = 0; i < 10; ++i) {
        r.frames.push_back(VideoFrame(kBegin + i * kSecond));
        r.frames.push_back(GpsFrame(kBegin + i * kSecond + 100000, i, i));
    }
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    const struct
    {
        int startMs;
        int endMs;
        size_t firstSecond;
        size_t lines;
    } cases[] = {
        {0, 0, 0, 10},
        {0, 10000, 0, 10}, // the recording's duration: no limit
        {0, 2000, 0, 4},   // up to the first frame at or beyond 2.5 s
        {5000, 0, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startMs << " end " << c.endMs);
        const std::vector<std::string> lines =
            Lines(Export({path}, GPS_EXPORT_PIPE, Mode::Threads, kFake, c.startMs, c.endMs));
        ASSERT_EQ(lines.size(), c.lines);
        // The first 11 digits and the bar: a start of 5000 gives (kBegin + 5 s + 0.1 s) / 100000 =
        // 15000000051.
        EXPECT_EQ(lines[0].substr(0, 12), std::to_string((kBegin + c.firstSecond * kSecond + 100000) / 100000) + "|");
    }
}

// The end callback must come for recordings starting at zero, at kBegin or before zero, short or
// long; every frame makes one line.
TEST_F(GpsExportTest, TheEndComesForShortGroupsToo)
{
    const struct
    {
        int64_t beginPts;
        int durationMs;
    } cases[] = {{0, 20000}, {kBegin, 20000}, {0, 45000}, {-5 * kSecond, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "begin " << c.beginPts << " duration " << c.durationMs);
        fakeformat::FakeRecording r = MakeRecording(c.beginPts, c.durationMs);
        // A frame every 5 s: 20000 ms gives frames at 0, 5, 10 and 15 s, 4 in all; 45000 ms gives
        // 9 and 10000 ms gives 2.
        for (int64_t t = 0; t < c.durationMs / 1000; t += 5) r.frames.push_back(GpsFrame(c.beginPts + t * kSecond, 1, 1));
        // Each case gets its own folder, named by its begin, so the recordings do not mix.
        const std::string path = SaveRecording(m_recordings.Path() / std::to_string(c.beginPts), 1, r);
        EXPECT_EQ(Lines(Export({path}, GPS_EXPORT_PIPE, Mode::Threads)).size(), r.frames.size());
    }
}

TEST_F(GpsExportTest, PauseHoldsTheEndButNotTheReading)
{
    fakeformat::FakeRecording r = MakeRecording(0, 60000);
    for (int i = 0; i < 3; ++i) r.frames.push_back(GpsFrame(i * kSecond, i, i));
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    GpsExportHandle job = nullptr;
    ASSERT_EQ(Open({path}, &job), 0);
    EndWaiter waiter;
    CallbackFrames frames;
    m_host.SetEndCallBack(job, &waiter, EndWaiter::OnEnd);
    m_host.SetBFrameCallBack(job, &frames, CallbackFrames::OnFrame);
    ASSERT_EQ(m_host.Start(job, 0, 0), 0);
    // Paused at once; all three frames must still be delivered while the end waits for the resume.
    EXPECT_EQ(m_host.Pause(job, 1), 0);
    // Unpaused, the clock would pass the end margin after 0.3 s.
    EXPECT_FALSE(waiter.WaitForEnd(std::chrono::milliseconds(1000)));
    EXPECT_EQ(frames.Count(), 3u);
    EXPECT_EQ(m_host.Pause(job, 0), 0);
    EXPECT_TRUE(waiter.WaitForEnd(std::chrono::seconds(20)));
    // Exactly one end, even across pause and resume.
    EXPECT_EQ(waiter.Calls(), 1);
    EXPECT_EQ(m_host.Stop(job), 0);
    EXPECT_EQ(m_host.CloseFile(job), 0);
}

// 20000 reads of about 1 ms each make about 20 s of reading; Stop must end it in under 2 s.
TEST_F(GpsExportTest, StopEndsALongReadPromptly)
{
    // 20000 video frames read at 1 ms each before the only GPS frame.
    fakeformat::FakeRecording r = MakeRecording(kBegin, 800000);
    r.alarm = 1000;
    // A key frame every 25 frames, one each second at the 40 ms spacing.
    for (int i = 0; i < 20000; ++i) r.frames.push_back(VideoFrame(kBegin + i * 40000, i % 25 == 0));
    r.frames.push_back(GpsFrame(kBegin + 800 * kSecond, 1, 1));
    const std::string path = SaveRecording(m_recordings.Path(), 1, r);
    for (const Mode run : {Mode::Threads, Mode::ReadInfoFrame}) {
        SCOPED_TRACE(run == Mode::Threads ? "started" : "read");
        GpsExportHandle job = nullptr;
        ASSERT_EQ(Open({path}, &job, kPair), 0);
        ASSERT_EQ(m_host.ExportFile(job, GPS_EXPORT_PIPE, NewBase().c_str()), 0);
        std::thread reader;
        if (run == Mode::Threads) {
            ASSERT_EQ(m_host.Start(job, 0, 0), 0);
        } else {
            // ReadInfoFrame blocks until it finishes, so it runs on its own thread for Stop to
            // interrupt; joining comes inside the timed span.
            reader = std::thread([&] { m_host.ReadInfoFrame(job); });
        }
        // Lets the read get going before Stop is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(m_host.Stop(job), 0);
        if (reader.joinable()) reader.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(m_host.CloseFile(job), 0);
    }
}

// With no output chosen, the frames still go to the callback: the malformed frame and the second
// channel's 2 s frame are dropped, which leaves three.
TEST_F(GpsExportTest, WithoutAFileEveryFrameGoesToTheCallback)
{
    fakeformat::FakeRecording first = MakeRecording(kBegin, 5000);
    first.frames.push_back(GpsFrame(kBegin, 1, 1));
    first.frames.push_back({REC_FRAME_INFO, kBegin + kSecond, {1, 0, 20, 0}}); // malformed
    first.frames.push_back(InfoFrame(kBegin + 2 * kSecond, Blocks({}, GSensorSample{1, 2, 3, 4})));
    fakeformat::FakeRecording second = MakeRecording(kBegin, 5000);
    second.frames.push_back(GpsFrame(kBegin + 2 * kSecond, 5, 5)); // not later than the first's last
    second.frames.push_back(GpsFrame(kBegin + 3 * kSecond, 6, 6));
    const std::vector<std::string> paths = {SaveRecording(m_recordings.Path() / "a", 1, first),
                                            SaveRecording(m_recordings.Path() / "b", 2, second)};
    GpsExportHandle job = nullptr;
    ASSERT_EQ(Open(paths, &job), 0);
    // Starts non-empty so the test sees GetFilePath clear the buffer when it answers 1.
    char path[MAX_PATH] = "x";
    EXPECT_EQ(m_host.GetFilePath(job, path, MAX_PATH), 1);
    EXPECT_STREQ(path, "");
    CallbackFrames frames;
    m_host.SetBFrameCallBack(job, &frames, CallbackFrames::OnFrame);
    EXPECT_EQ(m_host.ReadInfoFrame(job), 0);
    EXPECT_EQ(m_host.CloseFile(job), 0);
    ASSERT_EQ(frames.frames.size(), 3u);
    const testkit::Bytes gsensor = testkit::BuildInfoFrame(Blocks({}, GSensorSample{1, 2, 3, 4}));
    EXPECT_EQ(frames.frames[0].channel, 0);
    EXPECT_EQ(frames.frames[0].pts, kBegin);
    // The callback gets the frame's bytes unchanged, exactly what the builder made.
    EXPECT_EQ(frames.frames[1].data, std::string(gsensor.begin(), gsensor.end()));
    EXPECT_EQ(frames.frames[2].channel, 1);
    EXPECT_EQ(frames.frames[2].pts, kBegin + 3 * kSecond);
}

// Each case's plug-in choice and path list against the open's answer: 1 for an unknown plug-in, an
// empty list or a missing file, 2 when a path is locked.
TEST_F(GpsExportTest, OpenAnswersAsThePluginsDo)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 5000);
    r.frames.push_back(GpsFrame(kBegin, 1, 1));
    const std::string good = SaveRecording(m_recordings.Path() / "good", 1, r);
    r.flags = fakeformat::kFlagLocked;
    const std::string locked = SaveRecording(m_recordings.Path() / "locked", 1, r);
    const std::string missing = (m_recordings.Path() / "missing.fkr").string();

    const struct
    {
        const char* plugin;
        std::vector<std::string> paths;
        int result;
    } cases[] = {
        {kFake, {good}, 0},
        {nullptr, {good}, 0}, // the first plug-in that opens it
        {"libmerrow_none.so", {good}, 1},
        {kFake, {good, locked}, 2},
        {kFake, {}, 1},
        {kFake, {good, missing}, 1},
        // Only the first ten channels are opened.
        {kFake, {good, good, good, good, good, good, good, good, good, good, missing, missing}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.plugin ? c.plugin : "(any)") << ", " << c.paths.size() << " paths");
        // A marker value, never dereferenced, that shows a failed open leaves the handle as it
        // was.
        auto* const untouched = reinterpret_cast<GpsExportHandle>(0x1234);
        GpsExportHandle job = untouched;
        ASSERT_EQ(Open(c.paths, &job, c.plugin), c.result);
        if (c.result != 0) {
            EXPECT_EQ(job, untouched);
            continue;
        }
        char path[MAX_PATH];
        // 1: no output has been chosen for this job.
        EXPECT_EQ(m_host.GetFilePath(job, path, MAX_PATH), 1);
        // While a job holds plug-in files, the plug-ins stay.
        EXPECT_EQ(m_host.UnInitialize(), 1);
        EXPECT_EQ(m_host.CloseFile(job), 0);
    }
    // A null job is refused with 1, not touched.
    EXPECT_EQ(m_host.CloseFile(nullptr), 1);
    EXPECT_EQ(m_host.Start(nullptr, 0, 0), 1);
}

TEST_F(GpsExportTest, FolderCheckAndSearchGoToThePlugin)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 5000);
    r.frames.push_back(VideoFrame(kBegin));
    SaveRecording(m_recordings.Path(), 1, r);
    // Two channels saved at the same time make one group of two.
    SaveRecording(m_recordings.Path(), 2, r);
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(m_host.CheckFolder(m_recordings.Folder().c_str(), plugin), 0);
    EXPECT_STREQ(plugin, kFake);
    // The output folder holds no recording, so no plug-in claims it.
    EXPECT_EQ(m_host.CheckFolder(m_out.Folder().c_str(), plugin), 1);

    std::vector<int> counts;
    auto onGroup = [](const _tagRecGroup* group, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(group->count);
    };
    EXPECT_EQ(m_host.SearchFile(m_recordings.Folder().c_str(), kFake, &counts, onGroup), 0);
    EXPECT_EQ(counts, std::vector<int>{2});
    EXPECT_EQ(m_host.SearchFile(m_recordings.Folder().c_str(), "libmerrow_none.so", &counts, onGroup), 1);
}

// How a base name becomes the output path: extension by type, a free _N suffix, forbidden bytes
// replaced, a bare name put in the user's data folder from XDG_DATA_HOME.
TEST_F(GpsExportTest, OutputNamesAreUniqueCleanAndInTheUsersFolder)
{
    fakeformat::FakeRecording r = MakeRecording(kBegin, 5000);
    r.frames.push_back(GpsFrame(kBegin, 1, 1));
    const std::string recording = SaveRecording(m_recordings.Path(), 1, r);
    testsupport::TempDir userData;
    setenv("XDG_DATA_HOME", userData.Path().c_str(), 1);
    const fs::path out = m_out.Path();
    testsupport::WriteFile(out / "taken.txt", "x");
    testsupport::WriteFile(out / "empty.txt", "");
    // full.txt and full_1.txt to full_200.txt, so the choice for "full" finds no free name and
    // fails with no path.
    for (int i = 0; i <= 200; ++i) {
        testsupport::WriteFile(out / (i == 0 ? "full.txt" : "full_" + std::to_string(i) + ".txt"), "x");
    }
    const std::string tooLong = (out / std::string(PATH_MAX, 'n')).string(); // longer than a path may be

    const struct
    {
        std::string base;
        int result;
        std::string path; // empty: no path
    } cases[] = {
        {(out / "taken").string(), 0, (out / "taken_1.txt").string()},
        // An empty file of the user's is no name reserved for the export.
        {(out / "empty").string(), 0, (out / "empty_1.txt").string()},
        {"plate", 0, (userData.Path() / "ZorvanePlayer/GPSDATA/plate.txt").string()},
        {(out / "..\x01粤B:12*?\"<>|").string(), 0, (out / "_._粤B_12______.txt").string()},
        {(out / "sub/name").string(), 1, (out / "sub/name.txt").string()}, // no such folder
        {(out / "sub\\name").string(), 0, (out / "sub_name.txt").string()}, // a backslash is no separator
        {(out / "full").string(), 1, ""},
        {tooLong, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        GpsExportHandle job = nullptr;
        ASSERT_EQ(Open({recording}, &job), 0);
        EXPECT_EQ(m_host.ExportFile(job, GPS_EXPORT_PIPE, c.base.c_str()), c.result);
        char path[MAX_PATH] = {};
        EXPECT_EQ(m_host.GetFilePath(job, path, MAX_PATH), c.path.empty() ? 1 : 0);
        EXPECT_EQ(path, c.path);
        // The read answers 0 even when no file was chosen.
        EXPECT_EQ(m_host.ReadInfoFrame(job), 0);
        EXPECT_EQ(m_host.CloseFile(job), 0);
        if (c.result == 0) {
            // The recording holds one GPS point at kBegin, so every written file has this one row.
            EXPECT_EQ(testsupport::ReadFile(c.path), "15000000000|1|1.000000|1.000000|0|0|1|||||\r\n");
        }
    }
    EXPECT_EQ(testsupport::ReadFile(out / "taken.txt"), "x");
    EXPECT_TRUE(fs::exists(out / "empty.txt"));

    // A path is never cut to fit the caller's buffer.
    GpsExportHandle job = nullptr;
    ASSERT_EQ(Open({recording}, &job), 0);
    ASSERT_EQ(m_host.ExportFile(job, GPS_EXPORT_KML, (out / "short").string().c_str()), 0);
    const size_t length = (out / "short.kml").string().size();
    std::vector<char> exact(length + 1, 'x');
    // A buffer exactly one longer than the path fits it with its terminator; one byte less gets 1
    // and an empty string.
    EXPECT_EQ(m_host.GetFilePath(job, exact.data(), static_cast<int>(length + 1)), 0);
    EXPECT_EQ(exact.data(), (out / "short.kml").string());
    EXPECT_EQ(m_host.GetFilePath(job, exact.data(), static_cast<int>(length)), 1);
    EXPECT_STREQ(exact.data(), "");
    // Choosing again finishes the first file with its trailer.
    ASSERT_EQ(m_host.ExportFile(job, GPS_EXPORT_KML, (out / "short").string().c_str()), 0);
    EXPECT_EQ(m_host.CloseFile(job), 0);
    // The job was never read, so both files hold head and trailer with no point.
    EXPECT_EQ(testsupport::ReadFile(out / "short.kml"), Kml(""));
    EXPECT_EQ(testsupport::ReadFile(out / "short_1.kml"), Kml(""));
}

TEST(GpsExportPlugins, OnlyPluginFilesInPluginFoldersAreLoaded)
{
    {
        // With no plug-in at all the host still initializes, but nothing claims a folder or opens
        // a file.
        ProgramFolder bare({});
        HorvendHost host(bare.LibraryPath());
        EXPECT_EQ(host.Initialize(), 0);
        char plugin[MAX_PATH] = {};
        EXPECT_EQ(host.CheckFolder(bare.Path().c_str(), plugin), 1);
        const PathRows rows = ToRows({(bare.Path() / "x.fkr").string()});
        const int channel = 1;
        GpsExportHandle job = nullptr;
        EXPECT_EQ(host.OpenFile(nullptr, rows.get(), &channel, 1, &job), 1);
        EXPECT_EQ(host.UnInitialize(), 0);
    }
    ProgramFolder folder({FAKE_PLUGIN});
    // A folder named like a plug-in file is not loaded.
    fs::create_directories(folder.Path() / "plugin/avfile_fake/libmerrow_dir.so");
    // A plug-in folder must be a folder of that name.
    fs::copy_file(PAIR_PLUGIN, folder.Path() / "plugin/libmerrow_pair.so");
    HorvendHost host(folder.LibraryPath());
    ASSERT_EQ(host.Initialize(), 0);
    testsupport::TempDir recordings;
    fakeformat::FakeRecording r = MakeRecording(kBegin, 1000);
    const PathRows rows = ToRows({SaveRecording(recordings.Path(), 1, r)});
    const int channel = 1;
    // Neither the folder nor the pair copy lying directly in plugin/ is loaded, so both opens
    // fail.
    for (const char* plugin : {"libmerrow_dir.so", kPair}) {
        GpsExportHandle job = nullptr;
        EXPECT_EQ(host.OpenFile(plugin, rows.get(), &channel, 1, &job), 1) << plugin;
    }
    GpsExportHandle job = nullptr;
    ASSERT_EQ(host.OpenFile(kFake, rows.get(), &channel, 1, &job), 0);
    EXPECT_EQ(host.CloseFile(job), 0);
    EXPECT_EQ(host.UnInitialize(), 0);
}

#ifdef DAX_PLUGIN
// Runs the export tests' helpers with only the DAX plug-in installed.
class GpsExportDax : public GpsExportTest
{
protected:
    GpsExportDax() : GpsExportTest({DAX_PLUGIN}) {}
};

// A demo recording of the recorder family whose GPS and G-sensor readings
// come as separate information frames of one time stamp, in one file that
// every channel reads.
TEST_F(GpsExportDax, ExportsARecordersGpsAndSensorReadings)
{
    daxfixture::DemoOptions options;
    options.days = 1;
    options.recordingsPerDay = 1;
    options.seconds = 12;
    options.channels = 2;
    // -1 leaves the demo without sound.
    options.soundChannel = -1;
    options.width = 160;
    options.height = 96;
    const std::vector<daxfixture::DemoRecording> demo = daxfixture::WriteDemoFolder(m_recordings.Path(), options);
    ASSERT_EQ(demo.size(), 1u);
    const daxfixture::DemoRecording& recording = demo[0];
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(m_host.CheckFolder(m_recordings.Folder().c_str(), plugin), 0);
    ASSERT_STREQ(plugin, "libmerrow_dax.so");
    // The same file twice, since one file holds every channel.
    const std::vector<std::string> paths = {recording.path.string(), recording.path.string()};
    size_t fixes = 0;
    // GPRMC writes every GPS reading but KML only the 'A' fixes, so the two counts differ.
    for (const daxfixture::DaxGps& gps : recording.gps) fixes += gps.fix == 'A' ? 1 : 0;

    for (const Mode run : {Mode::ReadInfoFrame, Mode::Threads}) {
        SCOPED_TRACE(run == Mode::Threads ? "started" : "read");
        const std::vector<std::string> sentences = Lines(Export(paths, GPS_EXPORT_GPRMC, run, plugin));
        ASSERT_EQ(sentences.size(), recording.gps.size());
        for (const std::string& sentence : sentences) EXPECT_TRUE(NmeaChecksumFits(sentence)) << sentence;

        const std::string kml = Export(paths, GPS_EXPORT_KML, run, plugin);
        EXPECT_TRUE(XmlWellFormed(m_lastPath));
        // 19 is the length of the opening text: 13 for "<coordinates>", 2 for CRLF and 4 tabs, so
        // `open` is the first point's first byte.
        const size_t open = kml.find("<coordinates>\r\n\t\t\t\t") + 19;
        std::istringstream points(kml.substr(open, kml.find("\r\n", open) - open));
        std::vector<std::pair<double, double>> track;
        // Each point is "lon,lat,0 ": ignore(1) skips the comma, ignore(3) skips ",0 ", and the
        // loop ends when no longitude can be read.
        for (double longitude, latitude; points >> longitude;) {
            points.ignore(1) >> latitude;
            points.ignore(3);
            track.emplace_back(longitude, latitude);
        }
        ASSERT_EQ(track.size(), fixes);
        // The export writes six decimals, so rounding moves a value by at most 1e-6, within the
        // 2e-6 allowed.
        EXPECT_NEAR(track[0].first, recording.gps[0].longitude, 2e-6);
        EXPECT_NEAR(track[0].second, recording.gps[0].latitude, 2e-6);

        // One line per sensor reading plus the head line.
        EXPECT_EQ(Lines(Export(paths, GPS_EXPORT_SENSOR, run, plugin)).size(), recording.sensors.size() + 1);
    }
}
#endif
