/*
 * Holds the user list as a name-to-hash map that GetInstance creates and fills from the profile's
 * CONFIG section once; AddUser and DeleteUser change the map, then Save loads the profile, sets
 * the count and user keys, clears unused numbered slots and writes the file back.
 */
#include "UserMgr.h"

#include "AppProfile.h"
#include "CodePage.h"
#include "IniFile.h"
#include "LogMgr.h"
#include "MD5.h"
#include "Setting.h"

#include <algorithm>

namespace {

// Lives until ReleaseInstance; the next GetInstance call creates and loads a fresh one.
CUserMgr* g_userMgr = nullptr; // user-interface thread only

constexpr const char kSection[] = "CONFIG";
constexpr const char kCountKey[] = "PwdCount";
// "USER"/"PWD" for the administrator, "<n>_USER"/"<n>_PWD" for the others.
constexpr const char kNameKey[] = "USER";
constexpr const char kHashKey[] = "PWD";

// Builds a numbered key: SlotKey(3, "PWD") gives "3_PWD".
std::string SlotKey(size_t n, const char* what)
{
    return std::to_string(n) + "_" + what;
}

bool IsHash(const std::string& text)
{
    // Accepts only 32 lower-case hexadecimal digits; upper-case digits or any other length are
    // rejected.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// What the user popups let through: 1 to 16 characters of valid UTF-8.
bool IsUserName(const std::string& name)
{
    const std::wstring wide = Utf8ToUnicode(name);
    // The round trip rejects bytes that do not survive decoding and re-encoding; the length counts
    // wide characters, not bytes.
    return !wide.empty() && wide.size() <= CUserMgr::kMaxNameLength && UnicodeToUtf8(wide) == name;
}

} // namespace

CUserMgr* CUserMgr::GetInstance()
{
    if (g_userMgr == nullptr) {
        g_userMgr = new CUserMgr;
        g_userMgr->Load();
    }
    return g_userMgr;
}

void CUserMgr::ReleaseInstance()
{
    delete g_userMgr;
    g_userMgr = nullptr;
}

std::string CUserMgr::HashPassword(const std::string& password)
{
    return CMD5(password).ToHexString();
}

bool CUserMgr::IsAdmin(const char* name) const
{
    return (name != nullptr ? std::string(name) : m_currentUser) == kAdminName;
}

std::string CUserMgr::GetAdminDefaultHash() const
{
    const std::string hash = CSetting::GetInstance()->GetAdminDefaultHash();
    return IsHash(hash) ? hash : SettingKeys::kAdminDefaultHash.defaultValue;
}

bool CUserMgr::AddUser(const std::string& name, const std::string& hash)
{
    // Inserting first and undoing on overflow lets a new hash for an existing name succeed even
    // when the list is full.
    const auto place = m_users.insert_or_assign(name, hash).first;
    if (m_users.size() > kMaxUsers) {
        m_users.erase(place);
        return false;
    }
    Save();
    return true;
}

bool CUserMgr::DeleteUser(const std::string& name)
{
    if (IsAdmin(name.c_str())) return false;
    m_users.erase(name);
    Save();
    return true;
}

bool CUserMgr::Save() const
{
    const std::string path = CAppProfile::GetProfilePath();
    std::optional<CIniFile> profile = path.empty() ? std::nullopt : CIniFile::Load(path);
    if (profile) {
        profile->SetValue(kSection, kCountKey, std::to_string(m_users.size()));
        size_t n = 0;
        for (const auto& [name, hash] : m_users) {
            // The administrator goes under the unnumbered pair; the others are numbered from 1 in
            // map order, skipping the administrator.
            if (IsAdmin(name.c_str())) {
                profile->SetValue(kSection, kNameKey, name);
                profile->SetValue(kSection, kHashKey, hash);
            } else {
                ++n;
                profile->SetValue(kSection, SlotKey(n, kNameKey), name);
                profile->SetValue(kSection, SlotKey(n, kHashKey), hash);
            }
        }
        // Slots above the last one written are cleared up to kMaxUsers, so a user removed since
        // the last save leaves no numbered pair behind.
        for (size_t slot = n + 1; slot <= kMaxUsers; ++slot) {
            profile->DeleteKey(kSection, SlotKey(slot, kNameKey));
            profile->DeleteKey(kSection, SlotKey(slot, kHashKey));
        }
        if (profile->Save(path)) return true;
    }
    CLogMgr::GetInstance()->Write(3, "The user list could not be saved in the profile '%s'", path.c_str());
    return false;
}

void CUserMgr::Load()
{
    const std::string path = CAppProfile::GetProfilePath();
    if (path.empty()) return;
    const CIniFile profile = CIniFile::Load(path).value_or(CIniFile{});
    const auto take = [this, &profile](const std::string& nameKey, const std::string& hashKey) {
        const std::string name = profile.GetValue(kSection, nameKey).value_or("");
        const std::string hash = profile.GetValue(kSection, hashKey).value_or("");
        // Bad names, non-hash values and entries past kMaxUsers are skipped; emplace keeps the
        // first hash when a name repeats.
        if (IsUserName(name) && IsHash(hash) && m_users.size() < kMaxUsers) m_users.emplace(name, hash);
    };
    // Only the administrator is kept under the unnumbered pair.
    if (IsAdmin(profile.GetValue(kSection, kNameKey).value_or("").c_str())) take(kNameKey, kHashKey);
    for (size_t n = 1; n <= kMaxUsers; ++n) {
        // The administrator is taken only from the unnumbered pair; a numbered slot naming it is
        // ignored.
        if (!IsAdmin(profile.GetValue(kSection, SlotKey(n, kNameKey)).value_or("").c_str()))
            take(SlotKey(n, kNameKey), SlotKey(n, kHashKey));
    }
}
