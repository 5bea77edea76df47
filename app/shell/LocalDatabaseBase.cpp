#include "LocalDatabaseBase.h"

#include "LogMgr.h"
#include "OutputRegister.h"
#include "RegularFile.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <unistd.h>

namespace {

// Another instance of the program may hold the database for a moment.
constexpr int kBusyMilliseconds = 2000;

// Finalises a prepared statement when it goes out of scope.
struct Statement
{
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

} // namespace

CLocalDatabaseBase::CLocalDatabaseBase(std::string tableName) : m_tableName(std::move(tableName)) {}

CLocalDatabaseBase::~CLocalDatabaseBase()
{
    Close();
}

int CLocalDatabaseBase::Open(const std::string& path)
{
    Close();
    // SQLite refuses a link anywhere on the path when it may not follow
    // one; a link on the way to the folder (a home reached through a link)
    // is the folder's business, so the store is opened through its folder's
    // real path and only a link at the store itself is refused.
    const std::filesystem::path given(path);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(given.parent_path(), error);
    if (error || !given.has_filename()) {
        CLogMgr::GetInstance()->Write(3, "The database '%s' could not be opened: %s", path.c_str(),
                                      error ? error.message().c_str() : "no file name");
        return SQLITE_CANTOPEN;
    }
    const std::string real = (folder / given.filename()).string();
    // SQLite would make a new file readable by every user.
    const CFileDescriptor made = CreateOutputFile(real.c_str(), O_RDWR, 0600);
    if (!made.IsOpen() && errno != EEXIST) {
        CLogMgr::GetInstance()->Write(3, "The database '%s' could not be made: %s", path.c_str(),
                                      std::strerror(errno));
        return SQLITE_CANTOPEN;
    }
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(
        real.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (result != SQLITE_OK) {
        CLogMgr::GetInstance()->Write(3, "The database '%s' could not be opened: %s", path.c_str(),
                                      db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
        sqlite3_close(db);
        // No empty file is left where the store could not be kept.
        if (made.IsOpen()) RemoveOutputFile(real.c_str(), IdentityOf(made.Get()));
        return result;
    }
    // The store stays: it is no output in progress.
    if (made.IsOpen()) COutputRegister::Forget(IdentityOf(made.Get()));
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    m_db = db;
    return SQLITE_OK;
}

void CLocalDatabaseBase::Close()
{
    sqlite3_close(m_db);
    m_db = nullptr;
}

int CLocalDatabaseBase::Fail(int result, const char* what)
{
    CLogMgr::GetInstance()->Write(3, "The table %s: %s failed: %s", m_tableName.c_str(), what,
                                  sqlite3_errmsg(m_db));
    return result;
}

int CLocalDatabaseBase::Execute(const std::string& sql, const std::vector<std::string>& values,
                                std::vector<Row>* rows)
{
    if (m_db == nullptr) return SQLITE_ERROR;
    Statement statement;
    int result =
        sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement.handle, nullptr);
    if (result != SQLITE_OK) return Fail(result, "preparing a statement");
    for (size_t i = 0; i < values.size(); ++i) {
        result = sqlite3_bind_text(statement.handle, static_cast<int>(i) + 1, values[i].data(),
                                   static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        if (result != SQLITE_OK) return Fail(result, "binding a value");
    }
    std::vector<Row> found;
    while ((result = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        if (rows == nullptr) continue;
        Row& row = found.emplace_back();
        const int columns = sqlite3_column_count(statement.handle);
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, c));
            if (text == nullptr) {
                row.emplace_back();
            } else {
                row.emplace_back(
                    std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement.handle, c))));
            }
        }
    }
    if (result != SQLITE_DONE) return Fail(result, "a statement");
    if (rows != nullptr)
        rows->insert(rows->end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    return SQLITE_OK;
}
