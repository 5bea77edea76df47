/*
 * Keeps the profile root in a file-local string and turns it into the profile's ini path on each
 * call. Each read and write builds that path anew and falls back to the default value, or to
 * false, while the path is empty. Strings are read through CIniFile; integers and all writes go
 * through the private-profile functions.
 */
#include "AppProfile.h"

#include "IniFile.h"
#include "PrivateProfile.h"
#include "UserFolders.h"

namespace {

// Empty until SetRegistryKey; while it is empty no path exists and nothing is read or stored.
std::string g_root; // user-interface thread only

} // namespace

void CAppProfile::SetRegistryKey(const std::string& root)
{
    g_root = root;
}

std::string CAppProfile::GetProfilePath()
{
    return g_root.empty() ? std::string() : CUserFolders::ConfigPath("Registry/" + g_root + ".ini");
}

std::string CAppProfile::GetProfileString(const char* section, const char* entry,
                                          const std::string& defaultValue)
{
    const std::string path = GetProfilePath();
    if (path.empty()) return defaultValue;
    // A file that is missing or cannot be loaded reads as an empty ini, so the entry falls back to
    // defaultValue.
    return CIniFile::Load(path).value_or(CIniFile{}).GetValue(section, entry).value_or(defaultValue);
}

int CAppProfile::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    const std::string path = GetProfilePath();
    if (path.empty()) return defaultValue;
    return static_cast<int>(GetPrivateProfileIntA(section, entry, defaultValue, path.c_str()));
}

bool CAppProfile::WriteProfileString(const char* section, const char* entry, const char* value)
{
    const std::string path = GetProfilePath();
    return !path.empty() && WritePrivateProfileStringA(section, entry, value, path.c_str()) != FALSE;
}

bool CAppProfile::WriteProfileInt(const char* section, const char* entry, int value)
{
    // Written as decimal text, so 42 becomes "42", which GetProfileInt reads back.
    return WriteProfileString(section, entry, std::to_string(value).c_str());
}
