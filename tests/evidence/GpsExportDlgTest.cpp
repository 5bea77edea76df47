// The GPS export dialog over the GPS export library on the demo group: each
// output type read back (NMEA checksums, KML as XML, the sheet's rows), one
// file or one per channel, the range checks and a sheet that cannot be made.

#include "EvidenceTestSupport.h"
#include "FullDisk.h"
#include "GPSExport.h"
#include "SheetReading.h"

#include <QComboBox>
#include <QFile>
#include <QXmlStreamReader>

#include <fstream>
#include <sstream>

namespace evidencetest {
namespace {

using testsupport::ProcessUntil;

class GpsExportDialog : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        static const int started = GpsDataExport_Initialize();
        (void)started;
        ASSERT_TRUE(m_dialog.CreateHidden(nullptr));
        m_group = DemoGroup(apptest::Demo().recordings.at(0));
        m_dialog.SetSource(Record(m_group));
    }

    // Starts and waits until every export of the run ended.
    void Run(int type, bool oneFile)
    {
        Item<QComboBox>(m_dialog, CGPSExport::kTypeId)->setCurrentIndex(type);
        Item<QCheckBox>(m_dialog, CGPSExport::kOneFileId)->setChecked(oneFile);
        m_boxes.clear();
        m_dialog.OnStartStop();
        EXPECT_TRUE(ProcessUntil([&] { return !m_dialog.IsExporting() && !m_boxes.empty(); }, 60000));
    }

    void CheckOnly(std::initializer_list<int> rows)
    {
        auto* list = Item<QTreeWidget>(m_dialog, CGPSExport::kListId);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const bool on = std::find(rows.begin(), rows.end(), row) != rows.end();
            list->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    }

    static std::vector<std::string> Lines(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    // "$...*hh": the XOR of the characters between '$' and '*'.
    static bool ChecksumHolds(const std::string& sentence)
    {
        const size_t star = sentence.rfind('*');
        if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 > sentence.size())
            return false;
        unsigned sum = 0;
        for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
        return std::stoul(sentence.substr(star + 1, 2), nullptr, 16) == sum;
    }

    CGPSExport m_dialog;
    _tagRecGroupItem m_group{};
};

TEST_F(GpsExportDialog, WritesEachTypeOfTheDemoGroup)
{
    Save(m_dialog, "gps-export.png");
    const std::string name = apptest::Demo().recordings.at(0).path.filename().string();
    const size_t seconds = apptest::Demo().recordings.at(0).gps.size();

    Run(CGPSExport::kNmeaText, true);
    ASSERT_EQ(m_dialog.GetOutputs().size(), 1U);
    EXPECT_EQ(m_dialog.GetOutputs()[0], (m_output / (name + "_GPS.txt")).string());
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    const std::vector<std::string> sentences = Lines(m_dialog.GetOutputs()[0]);
    EXPECT_GE(sentences.size(), seconds);
    for (const std::string& sentence : sentences) {
        EXPECT_EQ(sentence.rfind("$GPRMC,", 0), 0U) << sentence;
        EXPECT_TRUE(ChecksumHolds(sentence)) << sentence;
    }

    Run(CGPSExport::kKml, true);
    ASSERT_EQ(m_dialog.GetOutputs().size(), 1U);
    EXPECT_EQ(m_dialog.GetOutputs()[0], (m_output / (name + "_GPS.kml")).string());
    QFile kml(QString::fromStdString(m_dialog.GetOutputs()[0]));
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&kml);
    int coordinates = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("coordinates")) ++coordinates;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GE(coordinates, 1);

    Run(CGPSExport::kSensorText, true);
    ASSERT_EQ(m_dialog.GetOutputs().size(), 1U);
    EXPECT_EQ(m_dialog.GetOutputs()[0], (m_output / (name + "_SENSOR.txt")).string()) << "told from the NMEA text";
    const std::vector<std::string> sensor = Lines(m_dialog.GetOutputs()[0]);
    ASSERT_GE(sensor.size(), seconds + 1); // a head line, then one a sample
    EXPECT_EQ(sensor[1].rfind("$SENSOR", 0), 0U) << sensor[1];

    Run(CGPSExport::kExcel, true);
    ASSERT_EQ(m_dialog.GetOutputs().size(), 1U);
    EXPECT_EQ(m_dialog.GetOutputs()[0], (m_output / (name + ".xlsx")).string());
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    const std::vector<sheettest::Row> rows = sheettest::SheetRows(m_dialog.GetOutputs()[0]);
    ASSERT_GE(rows.size(), seconds + 1);
    EXPECT_EQ(rows[0][0], "TIME");
    // Rows of valid fixes and rows of G-sensor samples.
    EXPECT_TRUE(std::any_of(rows.begin() + 1, rows.end(), [](const auto& row) { return row[1] == "1"; }));
    EXPECT_TRUE(std::any_of(rows.begin() + 1, rows.end(), [](const auto& row) { return !row[7].empty(); }));

    // One file per checked channel, in list order, each named after its
    // own channel's file and the channel (here one file holds them all),
    // then done once.
    CheckOnly({0, 2});
    Run(CGPSExport::kNmeaText, false);
    EXPECT_EQ(m_dialog.GetOutputs(), (std::vector<std::string>{(m_output / (name + "_CH1_GPS.txt")).string(),
                                                               (m_output / (name + "_CH3_GPS.txt")).string()}));
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
}

TEST_F(GpsExportDialog, ChecksTheRangeAndTellsASheetThatCannotBeMade)
{
    auto* start = Item<QDateTimeEdit>(m_dialog, CGPSExport::kStartId);
    auto* end = Item<QDateTimeEdit>(m_dialog, CGPSExport::kEndId);
    const QDateTime groupStart = start->dateTime();
    const QDateTime groupEnd = end->dateTime();
    struct Case
    {
        QDateTime start, end;
        bool accepted;
    };
    for (const Case& c : {Case{groupStart.addSecs(-1), groupEnd, false}, Case{groupStart, groupEnd.addSecs(1), false},
                          Case{groupStart.addSecs(2), groupStart.addSecs(1), false}, Case{groupStart, groupEnd, true}}) {
        testsupport::TypeTime(*start, c.start.time());
        testsupport::TypeTime(*end, c.end.time());
        Run(CGPSExport::kKml, true);
        ASSERT_EQ(m_boxes.size(), 1U);
        EXPECT_EQ(m_boxes[0], Text(c.accepted ? LangId::TaskDone : LangId::InvalidTimeRange))
            << c.start.toString().toStdString() << " - " << c.end.toString().toStdString();
    }

    CheckOnly({});
    Run(CGPSExport::kKml, true);
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::NothingChecked)});

    // A sheet whose file cannot be made (its folder leaves no room for a
    // name the system takes): nothing starts, the reason is told in the
    // user's language, which the dialog speaks too.
    InEachLanguage([&](const char* language) {
        const fs::path deep = FolderOfLength(m_output, 4080);
        CSetting::GetInstance()->SetGpsPath(deep.string() + "/");
        CGPSExport dialog;
        ASSERT_TRUE(dialog.CreateHidden(nullptr));
        dialog.SetSource(Record(m_group));
        Item<QComboBox>(dialog, CGPSExport::kTypeId)->setCurrentIndex(CGPSExport::kExcel);
        Item<QCheckBox>(dialog, CGPSExport::kOneFileId)->setChecked(true);
        dialog.OnStartStop();
        ASSERT_TRUE(ProcessUntil([&] { return !dialog.IsExporting() && !m_boxes.empty(); }, 60000));
        ASSERT_EQ(m_boxes.size(), 1U);
        EXPECT_EQ(m_boxes[0],
                  Text(LangId::OutputFailed) + '\n' +
                      Text(LangId::SheetNotMadeBecause).arg(Text(LangId::ErrorOutputPathTooLong)));
        EXPECT_TRUE(fs::is_empty(deep));
        SaveEndMessage(dialog, m_boxes[0], "gps-export-sheet-failed", language);
    });
}

// Outputs go where recordings can be read from: each type exported into a
// folder deeper than a recording's path may be (260 bytes) is written
// there whole.
TEST_F(GpsExportDialog, AnExportIntoAFolderDeeperThanARecordsPathIsWhole)
{
    const fs::path deep = FolderOfLength(m_output, 600);
    CSetting::GetInstance()->SetGpsPath(deep.string() + "/");
    const std::string name = apptest::Demo().recordings.at(0).path.filename().string();
    const size_t seconds = apptest::Demo().recordings.at(0).gps.size();

    Run(CGPSExport::kNmeaText, true);
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    ASSERT_EQ(m_dialog.GetOutputs(), std::vector<std::string>{(deep / (name + "_GPS.txt")).string()});
    const std::vector<std::string> sentences = Lines(m_dialog.GetOutputs()[0]);
    EXPECT_GE(sentences.size(), seconds);
    EXPECT_TRUE(std::all_of(sentences.begin(), sentences.end(), ChecksumHolds));

    Run(CGPSExport::kKml, true);
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    ASSERT_EQ(m_dialog.GetOutputs(), std::vector<std::string>{(deep / (name + "_GPS.kml")).string()});
    const std::string kml = testsupport::ReadFile(m_dialog.GetOutputs()[0]);
    EXPECT_NE(kml.find("<coordinates>"), std::string::npos);
    EXPECT_NE(kml.find("</kml>"), std::string::npos) << "ended";

    Run(CGPSExport::kExcel, true);
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::TaskDone)});
    ASSERT_EQ(m_dialog.GetOutputs(), std::vector<std::string>{(deep / (name + ".xlsx")).string()});
    EXPECT_GE(sheettest::SheetRows(m_dialog.GetOutputs()[0]).size(), seconds + 1);
}

// An export stopped before its end (by the user, or the dialog's and the
// program's end) leaves nothing of its current file, of a text or a sheet;
// the files of channels done before stay.
TEST_F(GpsExportDialog, AnExportStoppedBeforeItsEndLeavesNoFileOfIt)
{
    for (const int type : {CGPSExport::kNmeaText, CGPSExport::kExcel}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Item<QComboBox>(m_dialog, CGPSExport::kTypeId)->setCurrentIndex(type);
        m_dialog.OnStartStop();
        ASSERT_TRUE(m_dialog.IsExporting());
        // Stopped before the dialog heard of an end.
        m_dialog.OnStartStop();
        EXPECT_FALSE(m_dialog.IsExporting());
        EXPECT_EQ(Outputs(), std::vector<std::string>{});
    }
    const std::string name = apptest::Demo().recordings.at(0).path.filename().string();
    CheckOnly({0, 2});
    Item<QComboBox>(m_dialog, CGPSExport::kTypeId)->setCurrentIndex(CGPSExport::kNmeaText);
    Item<QCheckBox>(m_dialog, CGPSExport::kOneFileId)->setChecked(false);
    m_dialog.OnStartStop();
    ASSERT_TRUE(ProcessUntil([&] { return m_dialog.GetOutputs().size() == 2; }, 60000));
    m_dialog.OnStartStop();
    EXPECT_EQ(Outputs(), std::vector<std::string>{name + "_CH1_GPS.txt"});
}

// On a full disk every type of export is a failure told to the user, never
// done, and nothing stays under the output's name.
TEST_F(GpsExportDialog, AnExportOntoAFullDiskIsAFailureAndLeavesNothing)
{
    testsupport::FullDisk disk;
    CSetting::GetInstance()->SetGpsPath(disk.Folder());
    disk.Fill();
    for (const int type :
         {CGPSExport::kNmeaText, CGPSExport::kSensorText, CGPSExport::kKml, CGPSExport::kExcel}) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", " << disk.Kind());
        Run(type, true);
        ASSERT_EQ(m_boxes.size(), 1U);
        EXPECT_TRUE(m_boxes[0].startsWith(Text(LangId::OutputFailed))) << m_boxes[0].toStdString();
        EXPECT_TRUE(fs::is_empty(disk.Path()));
    }
}

} // namespace
} // namespace evidencetest
