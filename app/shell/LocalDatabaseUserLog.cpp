/*
 * Keeps one row per run of the program in a SQLite table through the Open, Close and Execute of
 * CLocalDatabaseBase. OpenUserStore finds the file in the user's data folder, opens it and makes
 * sure the table exists. InsertRecord then appends one run, and QueryRecords reads back the runs
 * of a time range. Times are written with FormatSystemTime and read with ParseDateTime, so the
 * range filter compares text. When OpenUserStore fails, the store stays closed for the later
 * calls.
 */
#include "LocalDatabaseUserLog.h"

#include "LogMgr.h"
#include "TimeHelpers.h"
#include "TimeUtil.h"
#include "UserFolders.h"

#include <sqlite3.h>

CLocalDatabaseUserLog::CLocalDatabaseUserLog() : CLocalDatabaseBase(kTableName) {}

int CLocalDatabaseUserLog::OpenUserStore()
{
    std::string problem;
    const std::string path = CUserFolders::DataPath(kFileName, &problem);
    // An empty path means no data folder could be given. SQLITE_CANTOPEN is then returned before
    // Open is tried, so nothing needs closing.
    if (path.empty()) {
        CLogMgr::GetInstance()->Write(3, "The user log cannot be kept: %s", problem.c_str());
        return SQLITE_CANTOPEN;
    }
    int result = Open(path);
    // The table is created only after a successful open. A failure in either step closes the
    // database, so later inserts and queries find no database rather than one without its table.
    if (result == SQLITE_OK) result = CreateTable();
    if (result != SQLITE_OK) {
        Close();
        CLogMgr::GetInstance()->Write(3, "The user log '%s' cannot be used (%s): the runs are not recorded",
                                      path.c_str(), sqlite3_errstr(result));
    }
    return result;
}

int CLocalDatabaseUserLog::CreateTable()
{
    return Execute(std::string("CREATE TABLE IF NOT EXISTS ") + kTableName +
                       " ([ID] INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT, [UserName] TEXT, "
                       "[TimeStart] DATETIME, [TimeEnd] DATETIME);",
                   {});
}

int CLocalDatabaseUserLog::InsertRecord(const _tagRunRecord& record)
{
    // The name and both times are bound as ?1 to ?3 rather than spliced into the text, so quotes
    // in a user name cannot change the statement.
    return Execute(std::string("INSERT INTO ") + kTableName +
                       " (UserName, TimeStart, TimeEnd) VALUES (?1, ?2, ?3)",
                   {record.userName, FormatSystemTime(record.start).toStdString(),
                    FormatSystemTime(record.end).toStdString()});
}

int CLocalDatabaseUserLog::QueryRecords(const std::string& user, const SYSTEMTIME& from, const SYSTEMTIME& to,
                                        std::vector<_tagRunRecord>& records)
{
    records.clear();
    std::string sql = std::string("SELECT UserName, TimeStart, TimeEnd FROM ") + kTableName +
                      " WHERE TimeStart>=?1 AND TimeEnd<=?2";
    std::vector<std::string> values{FormatSystemTime(from).toStdString(), FormatSystemTime(to).toStdString()};
    // Example: for "bob" the filter becomes TimeStart>=?1 AND TimeEnd<=?2 AND UserName=?3 with the
    // values {from, to, "bob"}. For exactly "admin" the clause is left out and every user's runs
    // match.
    if (user != kAllUsersName) {
        sql += " AND UserName=?3";
        values.push_back(user);
    }
    sql += " ORDER BY ID";
    std::vector<Row> rows;
    const int result = Execute(sql, values, &rows);
    for (const Row& row : rows) {
        _tagRunRecord record;
        // A row is passed over when it has other than three columns, a missing value, or a time
        // ParseDateTime rejects. The query's result code is returned as it is, so skipped rows
        // never turn it into an error.
        if (row.size() != 3 || !row[0] || !row[1] || !row[2] ||
            !ParseDateTime(row[1]->c_str(), &record.start) || !ParseDateTime(row[2]->c_str(), &record.end))
            continue;
        record.userName = *row[0];
        records.push_back(std::move(record));
    }
    return result;
}
