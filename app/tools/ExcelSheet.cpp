/*
 * Writes frame info into an xlsx file through libxlsxwriter. Create reserves a uniquely named
 * file, makes a private temporary folder, opens a constant-memory workbook on the reserved
 * descriptor and writes the header row. InsertRow adds one row for each frame whose info blocks
 * can be read. Rows are counted as lost, not refused, when a write fails or the sheet is full.
 * Close finishes the workbook, checks that the file is still at its path and on disk, and reports
 * lost rows. The destructor removes the file unless Close got that far. The free functions wrap
 * this for callers that hold a raw pointer.
 */
#include "ExcelSheet.h"

#include "InfoBlocks.h"
#include "LogMgr.h"
#include "OutputRegister.h"
#include "UniqueFile.h"
#include "UserFolders.h"

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<const char*, 11> kColumns = {"TIME",      "VALID", "LON", "LAT", "ANGLE", "SPEED",
                                                  "SPEEDUNIT", "X",     "Y",   "Z",   "UNIT"};
// Rows past this last index the library accepts are counted as lost.
constexpr uint32_t kLastRow = LXW_ROW_MAX - 1;
// "_1" to "_200" after the name before the sheet gives up.
constexpr int kMaxSuffix = 200;
// The pts is in microseconds; TIME counts tenths of a second.
constexpr int64_t kTimeUnit = 100000;

// printf's "%lf", but never with the locale's decimal separator.
std::string Fixed6(double value)
{
    // There is room for the 309 integer digits of the largest double plus six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

std::unique_ptr<CExcelSheet> CExcelSheet::Create(const std::string& folder, const std::string& name,
                                                 std::string& path, SheetFailure& failure)
{
    // path is cleared so that every failure leaves it empty; it is set only on success.
    path.clear();
    if (folder.empty() || name.empty()) {
        failure = {SheetFailure::Code::NoName};
        return nullptr;
    }
    // Each failure below returns while the sheet is still held, so the destructor removes the file
    // reserved so far and any temporary folder.
    std::unique_ptr<CExcelSheet> sheet(new CExcelSheet);
    const std::string base = (folder.back() == '/' ? folder : folder + '/') + CleanFileName(name);
    sheet->m_file = CreateUniqueFile(base, kExtension, kMaxSuffix, sheet->m_path);
    if (!sheet->m_file.IsOpen()) {
        // errno is taken here, while it still tells why the reservation failed.
        failure = {SheetFailure::Code::NotMade, errno};
        return nullptr;
    }
    std::string problem;
    // The XXXXXX is filled in place by mkdtemp, which is why a writable buffer is passed.
    std::string temporary = CUserFolders::DataPath("Temp/xlsx-XXXXXX", &problem);
    if (temporary.empty() || mkdtemp(temporary.data()) == nullptr) {
        CLogMgr::GetInstance()->Write(3, "No private folder for the sheet's rows: %s",
                                      problem.empty() ? std::strerror(errno) : problem.c_str());
        failure = {SheetFailure::Code::NoPrivateFolder};
        return nullptr;
    }
    // m_tempFolder is set only after mkdtemp succeeds, so the destructor removes only a folder
    // that was made.
    sheet->m_tempFolder = temporary;

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to the temporary file as they come
    // The library keeps this pointer into m_tempFolder, which the sheet owns for as long as the
    // workbook exists.
    options.tmpdir = sheet->m_tempFolder.data();
    // The workbook opens its file by the descriptor's name, so it writes the
    // file reserved above whatever is put at the path meanwhile.
    const std::string target = "/proc/self/fd/" + std::to_string(sheet->m_file.Get());
    sheet->m_workbook = workbook_new_opt(target.c_str(), &options);
    if (sheet->m_workbook != nullptr)
        sheet->m_worksheet = workbook_add_worksheet(sheet->m_workbook, kSheetName);
    if (sheet->m_worksheet == nullptr) {
        failure = {SheetFailure::Code::NotStarted};
        return nullptr;
    }
    for (uint16_t column = 0; column < kColumns.size(); ++column)
        sheet->Put(0, column, kColumns[column]);
    path = sheet->m_path;
    return sheet;
}

CExcelSheet::~CExcelSheet()
{
    // Close frees the workbook and nulls the pointer, so it is freed here only when Close never
    // ran.
    if (m_workbook != nullptr) lxw_workbook_free(m_workbook);
    if (!m_kept) RemoveFile();
    if (!m_tempFolder.empty()) rmdir(m_tempFolder.c_str());
}

void CExcelSheet::Put(uint32_t row, uint16_t column, const std::string& text)
{
    const lxw_error result = worksheet_write_string(m_worksheet, row, column, text.c_str(), nullptr);
    // Only the first error is kept; Close reports it.
    if (result != LXW_NO_ERROR && m_writeError == LXW_NO_ERROR) m_writeError = result;
}

void CExcelSheet::InsertRow(const uint8_t* frame, size_t length, int64_t pts)
{
    InfoBlocks blocks;
    // A frame whose blocks cannot be read adds no row and is not counted as lost.
    if (!ReadInfoBlocks(frame, length, blocks)) return;
    // After the first write error, no later row is written; each one is only counted.
    if (m_writeError != LXW_NO_ERROR || m_nextRow > kLastRow) {
        ++m_lostRows;
        return;
    }
    const uint32_t row = m_nextRow++;
    // TIME is pts divided by 100000, so 12345678 gives 123.
    Put(row, 0, std::to_string(pts / kTimeUnit));
    // Columns of a missing block stay empty in the row.
    if (blocks.hasGps) {
        const GpsBlock& gps = blocks.gps;
        Put(row, 1, std::to_string(gps.valid));
        Put(row, 2, Fixed6(gps.longitude));
        Put(row, 3, Fixed6(gps.latitude));
        Put(row, 4, std::to_string(gps.course));
        Put(row, 5, std::to_string(gps.speed));
        Put(row, 6, std::to_string(gps.speedUnit));
    }
    if (blocks.hasGSensor) {
        const GSensorBlock& sensor = blocks.gsensor;
        Put(row, 7, std::to_string(sensor.x));
        Put(row, 8, std::to_string(sensor.y));
        Put(row, 9, std::to_string(sensor.z));
        Put(row, 10, std::to_string(sensor.scale));
    }
    if (m_writeError != LXW_NO_ERROR) ++m_lostRows;
}

bool CExcelSheet::IsStillAtPath() const
{
    struct stat file
    {
    };
    struct stat atPath
    {
    };
    // A link count above 0 means the file was not deleted. The same device and inode at the path,
    // found by lstat so a symbolic link does not pass, mean nothing replaced it.
    return fstat(m_file.Get(), &file) == 0 && file.st_nlink > 0 && lstat(m_path.c_str(), &atPath) == 0 &&
           atPath.st_dev == file.st_dev && atPath.st_ino == file.st_ino;
}

void CExcelSheet::RemoveFile()
{
    if (m_file.IsOpen()) RemoveOutputFile(m_path.c_str(), IdentityOf(m_file.Get()));
}

bool CExcelSheet::Close(SheetFailure& failure)
{
    // errno is reset so the value read after workbook_close comes from that call.
    errno = 0;
    const lxw_error closed = workbook_close(m_workbook); // frees the workbook
    const int error = errno;
    m_workbook = nullptr;
    if (closed != LXW_NO_ERROR) {
        CLogMgr::GetInstance()->Write(3, "The sheet '%s' could not be written: %s", m_path.c_str(),
                                      lxw_strerror(closed));
        // A failed allocation may leave no errno, so it is reported as ENOMEM.
        failure = {SheetFailure::Code::NotWritten, closed == LXW_ERROR_MEMORY_MALLOC_FAILED ? ENOMEM : error};
        return false;
    }
    // A file removed or replaced meanwhile holds nothing at its path.
    if (!IsStillAtPath()) {
        failure = {SheetFailure::Code::Replaced};
        return false;
    }
    // The data reach the disk or the failure shows (a full disk).
    if (fsync(m_file.Get()) != 0) {
        failure = {SheetFailure::Code::NotWritten, errno};
        return false;
    }
    // The file is kept before the lost-row check, so a sheet with lost rows stays on disk although
    // Close returns false.
    m_kept = true;
    COutputRegister::Forget(IdentityOf(m_file.Get()));
    if (m_lostRows > 0) {
        CLogMgr::GetInstance()->Write(
            3, "%llu rows could not be put in the sheet '%s': %s",
            static_cast<unsigned long long>(m_lostRows), m_path.c_str(),
            lxw_strerror(static_cast<lxw_error>(
                m_writeError != LXW_NO_ERROR ? m_writeError : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)));
        failure = {SheetFailure::Code::RowsLost, 0, m_lostRows};
        return false;
    }
    return true;
}

std::string FindExcelDriver()
{
    return std::string("libxlsxwriter ") + lxw_version();
}

CExcelSheet* CreateExcelFile(const std::string& folder, const std::string& name, std::string& path,
                             SheetFailure& failure)
{
    // The caller owns the result and hands it to CloseExcelFile.
    return CExcelSheet::Create(folder, name, path, failure).release();
}

void InsertExcelRow(CExcelSheet* sheet, const char* frame, int length, int64_t pts)
{
    if (sheet != nullptr && frame != nullptr && length > 0)
        sheet->InsertRow(reinterpret_cast<const uint8_t*>(frame), static_cast<size_t>(length), pts);
}

bool CloseExcelFile(CExcelSheet* sheet, SheetFailure& failure)
{
    // The sheet is deleted whatever Close returns. A Close that failed before keeping the file
    // thus removes it, and a null sheet counts as closed.
    const std::unique_ptr<CExcelSheet> owned(sheet);
    return sheet == nullptr || sheet->Close(failure);
}
