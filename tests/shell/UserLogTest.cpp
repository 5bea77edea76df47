// The user log: runs stored and found again by time range and user, names
// that hold SQL stored as text, and a store that cannot be opened or written.

#include "LocalDatabaseUserLog.h"
#include "ShellTestSupport.h"

#include <sqlite3.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Builds a time on the given day of January 2024. The empty braces leave every other field, such
// as milliseconds and the day of the week, at zero.
SYSTEMTIME At(int day, int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 1;
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
}

// Makes a run on day 1 from startHour to endHour on the hour. For example, RunOf("anna", 8, 9)
// runs from 08:00:00 to 09:00:00.
_tagRunRecord RunOf(const std::string& user, int startHour, int endHour)
{
    return {user, At(1, startHour, 0, 0), At(1, endHour, 0, 0)};
}

// Keeps the order in which the store returned the records, so comparing the names as vectors also
// checks that order.
std::vector<std::string> Names(const std::vector<_tagRunRecord>& records)
{
    std::vector<std::string> names;
    for (const _tagRunRecord& record : records)
        names.push_back(record.userName);
    return names;
}

// Each test gets a store already opened in its own data folder. A failed ASSERT in SetUp stops the
// test body from running.
class UserLog : public testsupport::UserFoldersTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, so that the XDG variables point into the temporary folder
        // before the store works out its path.
        UserFoldersTest::SetUp();
        ASSERT_EQ(m_store.OpenUserStore(), SQLITE_OK);
    }

    // By default the range covers all of day 1, from 00:00:00 to 23:59:59. EXPECT is used here
    // because ASSERT cannot stand in a function that returns a value.
    std::vector<_tagRunRecord> Query(const std::string& user, SYSTEMTIME from = At(1, 0, 0, 0),
                                     SYSTEMTIME to = At(1, 23, 59, 59))
    {
        std::vector<_tagRunRecord> records;
        EXPECT_EQ(m_store.QueryRecords(user, from, to, records), SQLITE_OK);
        return records;
    }

    CLocalDatabaseUserLog m_store;
};

TEST_F(UserLog, ARunIsFoundWithinItsRangeOnly)
{
    // A run with an empty user name is stored and found like any other.
    EXPECT_EQ(m_store.InsertRecord({"", At(1, 8, 0, 0), At(1, 9, 0, 0)}), SQLITE_OK);
    const std::vector<_tagRunRecord> found = Query("");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].start.wHour, 8);
    EXPECT_EQ(found[0].end.wHour, 9);
    EXPECT_EQ(found[0].end.wDay, 1);
    // A run is found only if both its start and its end lie in the range. From 08:30 drops the run
    // that starts at 08:00, and up to 08:59:59 drops the run that ends at 09:00.
    EXPECT_TRUE(Query("", At(1, 8, 30, 0)).empty()) << "it started before the range";
    EXPECT_TRUE(Query("", At(1, 0, 0, 0), At(1, 8, 59, 59)).empty()) << "it ended after the range";

    struct stat st
    {
    };
    // Only the permission bits are compared, so the file type bits in st_mode do not matter.
    ASSERT_EQ(stat((DataFolder() + CLocalDatabaseUserLog::kFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store is the user's alone";
}

TEST_F(UserLog, TheAdministratorSeesEveryRunOthersTheirOwn)
{
    // The four names include one that differs from the administrator only in case, and one that is
    // not ASCII.
    for (const char* user : {"admin", "Admin", "anna", "司机甲"})
        ASSERT_EQ(m_store.InsertRecord(RunOf(user, 8, 9)), SQLITE_OK);
    // Only the exact name "admin" gets every run, in the order they were stored. "Admin" is an
    // ordinary user and sees only its own run.
    EXPECT_EQ(Names(Query("admin")), (std::vector<std::string>{"admin", "Admin", "anna", "司机甲"}));
    EXPECT_EQ(Names(Query("Admin")), std::vector<std::string>{"Admin"});
    EXPECT_EQ(Names(Query("司机甲")), std::vector<std::string>{"司机甲"});
    // A name with no runs gets an empty list, not an error.
    EXPECT_TRUE(Query("nobody").empty());
}

// Names are values, never statement text: each is stored as it stands,
// found under itself alone, and the table survives them.
TEST_F(UserLog, NamesHoldingSqlAreStoredAsText)
{
    // The names carry quotes, a statement terminator with a comment marker, LIKE wildcards, a
    // backslash, each SQLite parameter form and a newline.
    const std::vector<std::string> names = {
        "x' OR '1'='1", "'; DROP TABLE TableUserLog; --",
        "a\"b\"",       "%_*",
        "back\\slash",  "?1 ?2 :name @x $y",
        "O'Brien",      "line\nbreak",
    };
    for (const std::string& name : names)
        ASSERT_EQ(m_store.InsertRecord(RunOf(name, 8, 9)), SQLITE_OK) << name;
    // Each name finds only its own run, so no quote or wildcard matched another row.
    for (const std::string& name : names)
        EXPECT_EQ(Names(Query(name)), std::vector<std::string>{name}) << name;
    // All eight runs come back in order, so the name holding DROP TABLE left the table in place.
    EXPECT_EQ(Names(Query("admin")), names) << "every run is still there";
}

// A home reached through a link (a home on another disk) keeps the log.
TEST_F(UserLog, IsKeptThroughALinkedHome)
{
    // The fixture's store is closed so that it can be reopened later at the path under the linked
    // home.
    m_store.Close();
    const std::string real = Home().Folder() + "disk/home";
    std::filesystem::create_directories(real);
    // The data home reaches the real folder through "home", a link to disk/home.
    std::filesystem::create_directory_symlink(real, Home().Folder() + "home");
    setenv("XDG_DATA_HOME", (Home().Folder() + "home/.local/share").c_str(), 1);
    {
        // This store lives only in the block, so it is destroyed before m_store opens the same
        // file.
        CLocalDatabaseUserLog store;
        ASSERT_EQ(store.OpenUserStore(), SQLITE_OK);
        ASSERT_EQ(store.InsertRecord(RunOf("anna", 8, 9)), SQLITE_OK);
    }
    // A second store opened through the link must see the run that the first one wrote.
    ASSERT_EQ(m_store.OpenUserStore(), SQLITE_OK);
    EXPECT_EQ(Names(Query("anna")), std::vector<std::string>{"anna"});
    // The file under the real folder has content, so the writes went through the link.
    EXPECT_GT(std::filesystem::file_size(real + "/.local/share/ZorvanePlayer/UserLog.db"), 0u);
}

TEST_F(UserLog, WithoutADatabaseNothingIsStoredOrFound)
{
    // The store is never opened, so every call has to fail without touching a file.
    CLocalDatabaseUserLog closed;
    EXPECT_EQ(closed.InsertRecord(RunOf("anna", 8, 9)), SQLITE_ERROR);
    // The list starts with a stale entry. The failed query must still empty it.
    std::vector<_tagRunRecord> records{RunOf("stale", 1, 2)};
    EXPECT_EQ(closed.QueryRecords("admin", At(1, 0, 0, 0), At(1, 23, 0, 0), records), SQLITE_ERROR);
    EXPECT_TRUE(records.empty());
}

TEST_F(UserLog, AStoreThatCannotBeOpenedOrWrittenIsReported)
{
    const std::string folder = Home().Folder();
    CLocalDatabaseUserLog store;
    // Open fails when the file's folder does not exist, and the store stays closed.
    EXPECT_NE(store.Open(folder + "missing/UserLog.db"), SQLITE_OK) << "no such folder";
    EXPECT_FALSE(store.IsOpen());

    // link.db is a dangling link. Open must refuse it and must not create the file it points to.
    std::filesystem::create_symlink(folder + "elsewhere.db", folder + "link.db");
    EXPECT_NE(store.Open(folder + "link.db"), SQLITE_OK) << "a link is not followed";
    EXPECT_FALSE(std::filesystem::exists(folder + "elsewhere.db"));
    // "linked" points back at the folder itself, so linked/link.db reaches the same dangling link
    // through a folder link.
    std::filesystem::create_directory_symlink(folder, folder + "linked");
    EXPECT_NE(store.Open(folder + "linked/link.db"), SQLITE_OK) << "nor at the end of a linked folder";
    EXPECT_FALSE(std::filesystem::exists(folder + "elsewhere.db"));

    // A file of something else where the store belongs: the store stays
    // closed and inert.
    m_store.Close();
    // The fixture's own store file is swapped for 4096 bytes that are not an SQLite database.
    // Opening it returns SQLITE_NOTADB.
    const std::string path = DataFolder() + CLocalDatabaseUserLog::kFileName;
    std::filesystem::remove(path);
    testsupport::WriteFile(path, std::string(4096, 'x'));
    EXPECT_EQ(m_store.OpenUserStore(), SQLITE_NOTADB);
    EXPECT_FALSE(m_store.IsOpen());
    // After the failed open, inserts fail the same way as on a store that was never opened.
    EXPECT_EQ(m_store.InsertRecord(RunOf("anna", 8, 9)), SQLITE_ERROR);

    // A table of another shape under the store's name takes no run.
    const std::string other = folder + "other.db";
    // A database is made directly with sqlite3, holding a TableUserLog that has a single column x.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE TableUserLog (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(store.Open(other), SQLITE_OK);
    // CreateTable accepts the table because it already exists, but the insert fails because the
    // columns do not fit.
    EXPECT_EQ(store.CreateTable(), SQLITE_OK) << "the table exists";
    EXPECT_EQ(store.InsertRecord(RunOf("anna", 8, 9)), SQLITE_ERROR);
}

} // namespace
