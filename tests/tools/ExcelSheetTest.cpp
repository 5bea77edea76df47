// The Excel sheet of a GPS export: the rows it holds for information frames
// (read back from the .xlsx zip), its name, and the failures it reports.

#include "ExcelSheet.h"
#include "AVFileContract.h"
#include "FullDisk.h"
#include "SheetReading.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;

using sheettest::ReadZipEntry;
using sheettest::Row;
using sheettest::SheetRows;

struct Frame
{
    std::optional<_tagGpsInfo> gps;
    std::optional<_tagGSensorInfo> sensor;
    bool status = false;
    size_t cut = 0; // bytes taken off the end
};

std::string Payload(const Frame& frame)
{
    _tagInfoFrame head{};
    std::string bytes(sizeof head, '\0');
    const auto append = [&bytes](const auto& block) {
        bytes.append(reinterpret_cast<const char*>(&block), sizeof block);
    };
    if (frame.gps) {
        head.flags |= INFO_FLAG_GPS;
        append(*frame.gps);
    }
    if (frame.sensor) {
        head.flags |= INFO_FLAG_GSENSOR;
        append(*frame.sensor);
    }
    if (frame.status) {
        head.flags |= INFO_FLAG_STATUS;
        append(_tagStatusInfo{});
    }
    std::memcpy(bytes.data(), &head, sizeof head);
    return bytes.substr(0, bytes.size() - frame.cut);
}

class ExcelSheet : public ::testing::Test
{
protected:
    // The rows' temporary folders go under a data folder of the test's own.
    void SetUp() override
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data != nullptr) m_savedData = data;
        setenv("XDG_DATA_HOME", (m_home.Folder() + "data").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_savedData) {
            setenv("XDG_DATA_HOME", m_savedData->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

    CExcelSheet* Create(const std::string& name, std::string& path)
    {
        SheetFailure failure;
        CExcelSheet* sheet = CreateExcelFile(m_folder.Folder(), name, path, failure);
        EXPECT_NE(sheet, nullptr) << static_cast<int>(failure.code);
        return sheet;
    }

    testsupport::TempDir m_folder;
    testsupport::TempDir m_home;
    std::optional<std::string> m_savedData;
};

TEST_F(ExcelSheet, HoldsOneRowOfTextCellsPerFrame)
{
    const _tagGpsInfo gps{1, GPS_SPEED_KMH, 270, 6050, 113.9342806, 22.5533388, {}};
    const _tagGpsInfo west{0, GPS_SPEED_KNOTS, -1, 0, -0.5, -33.25, {}};
    const _tagGSensorInfo sensor{-12, 34, 1000, 1, {}};
    const struct
    {
        Frame frame;
        int64_t pts;
        Row row; // none: the frame gives no row
    } cases[] = {
        // The sensor block follows the GPS block at byte 48.
        {{gps, sensor},
         1500000,
         {"15", "1", "113.934281", "22.553339", "270", "6050", "1", "-12", "34", "1000", "1"}},
        {{std::nullopt, sensor}, 0, {"0", "", "", "", "", "", "", "-12", "34", "1000", "1"}},
        {{gps, std::nullopt}, 86400000000, {"864000", "1", "113.934281", "22.553339", "270", "6050", "1", "", "", "", ""}},
        {{west, std::nullopt, true},
         250000,
         {"2", "0", "-0.500000", "-33.250000", "65535", "0", "3", "", "", "", ""}},
        {{gps, sensor, false, 1}, 100000, {}},
        {{std::nullopt, std::nullopt}, -250000, {"-2", "", "", "", "", "", "", "", "", "", ""}},
    };
    std::string path;
    CExcelSheet* sheet = Create("ch01.264", path);
    ASSERT_NE(sheet, nullptr);
    // Rows come from the export library's reading thread.
    std::thread reader([&] {
        for (const auto& c : cases) {
            const std::string payload = Payload(c.frame);
            InsertExcelRow(sheet, payload.data(), static_cast<int>(payload.size()), c.pts);
        }
    });
    reader.join();
    SheetFailure failure;
    ASSERT_TRUE(CloseExcelFile(sheet, failure)) << static_cast<int>(failure.code);

    EXPECT_EQ(path, m_folder.Folder() + "ch01.264.xlsx");
    const std::optional<std::string> workbook = ReadZipEntry(path, "xl/workbook.xml");
    ASSERT_TRUE(workbook);
    EXPECT_NE(workbook->find("<sheet name=\"GPS\""), std::string::npos);
    std::vector<Row> expected{
        {"TIME", "VALID", "LON", "LAT", "ANGLE", "SPEED", "SPEEDUNIT", "X", "Y", "Z", "UNIT"}};
    for (const auto& c : cases) {
        if (!c.row.empty()) expected.push_back(c.row);
    }
    EXPECT_EQ(SheetRows(path), expected);
}

// The name comes from a recording's file name: it stays one name in the
// folder, and an existing file is never replaced.
TEST_F(ExcelSheet, NamesAreCleanedAndTakeAFreeName)
{
    testsupport::WriteFile(m_folder.Path() / "rec.264.xlsx", "an earlier export");
    fs::create_symlink("/nonexistent", m_folder.Path() / "rec.264_1.xlsx");
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"rec.264", "rec.264_2.xlsx"},
        {"rec.264", "rec.264_3.xlsx"},
        {"../up/a:b*?\"<>|\\c", "_._up_a_b_______c.xlsx"},
        {".hidden", "_hidden.xlsx"},
        {"tab\there", "tab_here.xlsx"},
    };
    for (const auto& c : cases) {
        std::string path;
        CExcelSheet* sheet = Create(c.name, path);
        ASSERT_NE(sheet, nullptr) << c.name;
        EXPECT_EQ(path, m_folder.Folder() + c.file);
        SheetFailure failure;
        EXPECT_TRUE(CloseExcelFile(sheet, failure)) << static_cast<int>(failure.code);
        EXPECT_EQ(SheetRows(path).size(), 1u) << "the head row";
    }
    EXPECT_EQ(testsupport::ReadFile(m_folder.Path() / "rec.264.xlsx"), "an earlier export");
    EXPECT_TRUE(fs::is_symlink(m_folder.Path() / "rec.264_1.xlsx"));
}

TEST_F(ExcelSheet, ASheetWhoseFileCannotBeWrittenFails)
{
    std::string path;
    using Code = SheetFailure::Code;
    // The reason is a code with the system's error; the dialog words it.
    const auto code = [](const SheetFailure& failure) { return std::pair(failure.code, failure.error); };
    const struct
    {
        std::string folder;
        std::string name;
        std::pair<Code, int> failure;
    } cases[] = {
        {"", "rec.264", {Code::NoName, 0}},
        {m_folder.Folder(), "", {Code::NoName, 0}},
        {m_folder.Folder() + "missing/", "rec.264", {Code::NotMade, ENOENT}},
        {m_folder.Folder() + std::string(300, 'd') + "/", "rec.264", {Code::NotMade, ENAMETOOLONG}},
    };
    for (const auto& c : cases) {
        SheetFailure failure;
        EXPECT_EQ(CreateExcelFile(c.folder, c.name, path, failure), nullptr);
        EXPECT_EQ(code(failure), c.failure) << c.folder;
    }
    EXPECT_TRUE(fs::is_empty(m_folder.Path())) << "nothing is left behind";

    // The file taken away while the rows come: the sheet is not written.
    CExcelSheet* removed = Create("removed", path);
    ASSERT_NE(removed, nullptr);
    fs::remove(path);
    SheetFailure failure;
    EXPECT_FALSE(CloseExcelFile(removed, failure));
    EXPECT_EQ(code(failure), std::pair(Code::Replaced, 0));

    // Another file put in its place is left as it is.
    CExcelSheet* replaced = Create("replaced", path);
    ASSERT_NE(replaced, nullptr);
    fs::rename(path, m_folder.Path() / "moved.xlsx");
    testsupport::WriteFile(path, "someone else's");
    EXPECT_FALSE(CloseExcelFile(replaced, failure));
    EXPECT_EQ(code(failure), std::pair(Code::Replaced, 0));
    EXPECT_EQ(testsupport::ReadFile(path), "someone else's");

    // A sheet dropped without closing leaves no file.
    std::unique_ptr<CExcelSheet> dropped(Create("dropped", path));
    ASSERT_NE(dropped, nullptr);
    dropped.reset();
    EXPECT_FALSE(fs::exists(path));

    EXPECT_TRUE(CloseExcelFile(nullptr, failure)) << "no sheet, nothing to write";
    EXPECT_FALSE(FindExcelDriver().empty());
    // The rows' temporary files went with their sheets.
    const fs::path temporary = CUserFolders::DataFolder() + "Temp";
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// On a full disk the sheet is a failure told with its reason, and nothing
// stays under its name.
TEST_F(ExcelSheet, ASheetOntoAFullDiskFailsAndLeavesNothing)
{
    testsupport::FullDisk disk(4096);
    std::string path;
    SheetFailure failure;
    CExcelSheet* sheet = CreateExcelFile(disk.Folder(), "rec.264", path, failure);
    ASSERT_NE(sheet, nullptr);
    disk.Fill();
    const std::string payload =
        Payload({_tagGpsInfo{1, GPS_SPEED_KMH, 90, 6050, 113.9, 22.5, {}}, std::nullopt});
    for (int row = 0; row < 2000; ++row)
        InsertExcelRow(sheet, payload.data(), static_cast<int>(payload.size()), int64_t{row} * 100000);
    EXPECT_FALSE(CloseExcelFile(sheet, failure)) << disk.Kind();
    EXPECT_EQ(failure.code, SheetFailure::Code::NotWritten);
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

} // namespace
