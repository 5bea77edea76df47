#pragma once

// The Excel sheet of a GPS export: a new .xlsx workbook with one sheet "GPS"
// whose first row names the columns
//   TIME VALID LON LAT ANGLE SPEED SPEEDUNIT X Y Z UNIT
// and then holds one row of text cells per information frame:
// - TIME: the frame's pts in tenths of a second (pts / 100000, truncated);
// - from the GPS block: the valid flag, longitude and latitude with six
//   decimals, the course, the speed in hundredths of its unit and the speed
//   unit code, as stored;
// - from the G-sensor block: x, y, z and the scale.
// The cells of a block the frame lacks stay empty. Numbers are written the
// same whatever the locale.
//
// The file is reserved when the sheet is made (created exclusively, never
// replacing another file) and written whole when it is closed; the rows wait
// in a temporary file of a private folder under the user's data folder.
//
// Thread: CreateExcelFile and CloseExcelFile on the user-interface thread;
// InsertExcelRow on the thread that delivers the frames, one call at a time,
// only after the sheet was made and before it is closed (the caller stops
// the delivering thread first).

#include "RegularFile.h"

#include <cstdint>
#include <memory>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;

// Why a sheet could not be made or written: a code, with the system's
// error (an errno value, 0 when none is known) or the rows it lost. The
// dialog words it (SheetFailureText, GPSExport.h).
struct SheetFailure
{
    enum class Code
    {
        None,
        NoName,          // no folder or no name was given
        NotMade,         // the file could not be made (error)
        NoPrivateFolder, // no private folder for the rows on their way
        NotStarted,      // the workbook could not be started
        NotWritten,      // the file could not be written (error)
        Replaced,        // the file was removed or replaced meanwhile
        RowsLost,        // rows could not be put in the sheet (rows)
    };
    Code code = Code::None;
    int error = 0;
    uint64_t rows = 0;
};

class CExcelSheet
{
public:
    static constexpr const char* kExtension = ".xlsx";
    static constexpr const char* kSheetName = "GPS";

    // See CreateExcelFile.
    static std::unique_ptr<CExcelSheet> Create(const std::string& folder, const std::string& name,
                                               std::string& path, SheetFailure& failure);
    // An unclosed sheet is dropped: its file is removed.
    ~CExcelSheet();
    CExcelSheet(const CExcelSheet&) = delete;
    CExcelSheet& operator=(const CExcelSheet&) = delete;

    // See InsertExcelRow.
    void InsertRow(const uint8_t* frame, size_t length, int64_t pts);
    // See CloseExcelFile.
    bool Close(SheetFailure& failure);

private:
    CExcelSheet() = default;
    // Notes the first failed cell; its row and the rows after it are lost.
    void Put(uint32_t row, uint16_t column, const std::string& text);
    // Whether the path still names the reserved file.
    bool IsStillAtPath() const;
    // Removes the reserved file while the path still names it.
    void RemoveFile();

    // Set by Create; Close frees the workbook and clears it.
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_worksheet = nullptr;
    CFileDescriptor m_file; // the reserved output file, which the workbook is written into
    std::string m_path;
    std::string m_tempFolder; // the private folder of the workbook's temporary files
    bool m_kept = false;      // set by a Close that leaves the file in place
    // The delivering thread's, until Close.
    uint32_t m_nextRow = 1;
    uint64_t m_lostRows = 0;
    int m_writeError = 0; // the first failed cell's lxw_error, 0 for none
};

// The name of the sheet writer; never empty (the GPS export offers its Excel
// type when it is not).
std::string FindExcelDriver();

// Makes a sheet whose file is `folder` + the cleaned `name`
// (CleanFileName) + ".xlsx", or with "_1", "_2", ... before the extension
// when that file exists; the file is created at once. `path` receives its
// path. Null with `failure` when the folder or the name is empty, or the
// file or the workbook cannot be made; nothing is left behind then. The
// caller owns the sheet until CloseExcelFile.
CExcelSheet* CreateExcelFile(const std::string& folder, const std::string& name, std::string& path,
                             SheetFailure& failure);
// Appends the row of one information frame (its bytes and length, pts in
// microseconds); nothing for a null sheet or a frame whose flagged blocks do
// not fit its length.
void InsertExcelRow(CExcelSheet* sheet, const char* frame, int length, int64_t pts);
// Writes the workbook into its file and frees the sheet. True when every
// row is in the file (also for a null sheet, which writes nothing). False
// with `failure` when the file could not be written (it is then removed) or
// when rows could not be put in the sheet (beyond its last row; the file
// keeps those before).
bool CloseExcelFile(CExcelSheet* sheet, SheetFailure& failure);
