#pragma once

// The disk reader's settings file, written for the life of the object into
// a config folder of its own: XDG_CONFIG_HOME points there meanwhile (each
// test runs in a process of its own, so no other test sees it).

#include "DiskSettings.h"
#include "PrivateProfile.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedDiskSettings
{
public:
    // Key and value pairs of the [DISK] section; no pairs, no file.
    explicit ScopedDiskSettings(const std::vector<std::pair<std::string, std::string>>& values)
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        if (values.empty()) return;
        const std::string path = CUserFolders::ConfigPath(kDiskSettingsFile);
        for (const auto& [key, value] : values)
            WritePrivateProfileStringA(kDiskSettingsSection, key.c_str(), value.c_str(), path.c_str());
    }
    ScopedDiskSettings(const std::string& key, const std::string& value)
        : ScopedDiskSettings(std::vector<std::pair<std::string, std::string>>{{key, value}})
    {
    }
    ~ScopedDiskSettings()
    {
        if (m_old) {
            setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    ScopedDiskSettings(const ScopedDiskSettings&) = delete;
    ScopedDiskSettings& operator=(const ScopedDiskSettings&) = delete;

private:
    testsupport::TempDir m_dir;
    std::optional<std::string> m_old;
};
