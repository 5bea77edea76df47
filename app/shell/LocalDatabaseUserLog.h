#pragma once

// The user log: one row per run of the program (user name, start and end
// time) in the table "TableUserLog" of a database in the user's data folder,
// and the runs of a time range for the log panel. Times are stored as the
// text "YYYY-MM-DD hh:mm:ss" of local time, so that text order is time order.
//
// Results are SQLite result codes as in CLocalDatabaseBase: SQLITE_OK for
// success, SQLITE_ERROR when no database is open.
//
// Thread: the user-interface thread.

#include "LocalDatabaseBase.h"
#include "WinTypes.h"

#include <string>
#include <vector>

// One run of the program.
struct _tagRunRecord
{
    std::string userName; // UTF-8
    SYSTEMTIME start{};   // local time; milliseconds and day of the week are not stored
    SYSTEMTIME end{};
};

class CLocalDatabaseUserLog : public CLocalDatabaseBase
{
public:
    static constexpr const char* kTableName = "TableUserLog";
    // The database file in the user's data folder.
    static constexpr const char* kFileName = "UserLog.db";
    // The user whose query lists every user's runs.
    static constexpr const char* kAllUsersName = "admin";

    CLocalDatabaseUserLog();

    // Opens the database in the user's data folder and creates the table
    // when missing; on a failure the store is left closed (and inert) and
    // the program's log says that runs are not recorded.
    int OpenUserStore();

    int CreateTable() override;
    int InsertRecord(const _tagRunRecord& record);
    // The runs that started at or after `from` and ended at or before `to`:
    // every user's for kAllUsersName (compared exactly), else only those of
    // `user`, in the order they were stored. A row whose times cannot be
    // read is passed over. `records` is emptied first.
    int QueryRecords(const std::string& user, const SYSTEMTIME& from, const SYSTEMTIME& to,
                     std::vector<_tagRunRecord>& records);
};
