#pragma once

// Tests of the shell run with user folders of their own (config, data and
// runtime under one temporary folder), restored afterwards, and start and
// end with no settings store or language texts made.

#include "Language.h"
#include "Setting.h"
#include "SystemHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace testsupport {

class UserFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (m_home.Folder() + "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home.Folder() + "data").c_str(), 1);
        const std::string runtime = m_home.Folder() + "run";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        CSetting::ReleaseSetting();
        CLanguage::ReleaseLanguage();
    }

    void TearDown() override
    {
        CSetting::ReleaseSetting();
        CLanguage::ReleaseLanguage();
        // The run's temporary folder lies in this test's runtime folder,
        // which goes with it: the next test of the process makes its own.
        RemoveRunTempFolder();
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    std::string ConfigFolder() const { return m_home.Folder() + "config/ZorvanePlayer/"; }
    std::string DataFolder() const { return m_home.Folder() + "data/ZorvanePlayer/"; }
    const TempDir& Home() const { return m_home; }

private:
    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
    TempDir m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace testsupport
