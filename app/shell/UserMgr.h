#pragma once

// The program's user list: named operators with password hashes, one of
// them the built-in administrator "admin". The list is kept in the
// application's profile (CAppProfile), section "CONFIG": "PwdCount" users,
// the administrator under "USER"/"PWD", every other user under
// "<n>_USER"/"<n>_PWD" (n = 1, 2, ... in list order). It is read from the
// profile when the list is first used, and the profile is rewritten whole on
// every change, so that a change never drops the users of earlier runs.
//
// A password hash is the MD5 digest of the password's UTF-8 bytes as 32
// lower-case hexadecimal digits. The administrator's default hash (the hash
// that stands for the administrator while no "USER"/"PWD" pair exists) is a
// setting, [CONFIG] ADMINPWD of the user's settings.
//
// No step of the program logs a user in: the current user stays empty.
//
// Thread: the user-interface thread only.

#include <map>
#include <string>

class CUserMgr
{
public:
    using UserMap = std::map<std::string, std::string>; // name -> hash, names compared by their bytes

    static constexpr size_t kMaxUsers = 20;      // the administrator counts
    static constexpr size_t kMaxNameLength = 16; // characters, for names and passwords alike
    static constexpr const char* kAdminName = "admin";

    // The one list, read from the profile on first use (the profile root
    // must be set by then); ReleaseInstance deletes it.
    static CUserMgr* GetInstance();
    static void ReleaseInstance();

    // The hash of a password (UTF-8).
    static std::string HashPassword(const std::string& password);

    std::string GetCurrentUser() const { return m_currentUser; }
    // The user logged in. No step of the program logs a user in; a login
    // would set it here (tests do).
    void SetCurrentUser(const std::string& name) { m_currentUser = name; }
    // With a name: whether it is the administrator's; with null: whether the
    // current user is.
    bool IsAdmin(const char* name = nullptr) const;
    bool IsCurrentUser(const std::string& name) const { return name == m_currentUser; }
    // The administrator's default hash from the settings (the built-in value
    // when the setting is missing or not a hash).
    std::string GetAdminDefaultHash() const;

    // Adds the user or replaces its hash, then saves. False (and the list
    // unchanged) when that would make more than kMaxUsers users.
    bool AddUser(const std::string& name, const std::string& hash);
    // Removes the user (a name not in the list removes nothing), then saves.
    // False for the administrator, who is never removed.
    bool DeleteUser(const std::string& name);
    void GetUsers(UserMap& users) const { users = m_users; }
    // Writes the list to the profile in one replacement of the file; false
    // (and logged) when it could not be written.
    bool Save() const;

private:
    CUserMgr() = default;
    // Reads the list from the profile; entries that are not a usable name
    // and a hash are passed over.
    void Load();

    UserMap m_users;
    std::string m_currentUser; // empty: there is no login
};
