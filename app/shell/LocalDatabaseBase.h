#pragma once

// One table of a local SQLite 3 database: the open database and the table's
// name, and the running of statements. Values always go to a statement as
// bound parameters, never into its text, so no value can change what a
// statement does; only the class's own constant table name is put into the
// text.
//
// Results are SQLite result codes: SQLITE_OK (0) for success, SQLITE_ERROR
// (1) when no database is open, else the code of the step that failed. Every
// failure is written to the program's log with SQLite's reason (never with
// the values).
//
// Thread: one thread at a time (the user-interface thread).

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class CLocalDatabaseBase
{
public:
    explicit CLocalDatabaseBase(std::string tableName);
    // Closes the database.
    virtual ~CLocalDatabaseBase();
    CLocalDatabaseBase(const CLocalDatabaseBase&) = delete;
    CLocalDatabaseBase& operator=(const CLocalDatabaseBase&) = delete;

    // Opens the database file, closing one open before. A missing file is
    // made with mode 0600 (and removed again when it cannot be opened); a
    // symbolic link at the path is refused, links on the way to its folder
    // are followed. Whether the file holds a database shows at the first
    // statement.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& GetTableName() const { return m_tableName; }

    // Creates the table when the database does not hold it yet.
    virtual int CreateTable() = 0;

protected:
    // One result row: each column as text, nothing for NULL.
    using Row = std::vector<std::optional<std::string>>;

    // Runs one statement with `values` bound to its parameters ?1, ?2, ...
    // in order; each result row is appended to `rows` when given (none are
    // appended on a failure).
    int Execute(const std::string& sql, const std::vector<std::string>& values,
                std::vector<Row>* rows = nullptr);

private:
    int Fail(int result, const char* what);

    const std::string m_tableName;
    sqlite3* m_db = nullptr; // null while no database is open
};
