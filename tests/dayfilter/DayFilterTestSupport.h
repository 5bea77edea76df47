#pragma once

// The browsing panels' tests: a main window that writes down what it is
// posted, and recording groups and days made from dates.

#include "Dialog.h"
#include "ProgramFolderTest.h"
#include "RecGroupItem.h"

#include <cstring>
#include <string>
#include <vector>

namespace dayfilter {

// The top-level window the panels stand in; it keeps every message.
class MainWindow : public mfcx::Dialog
{
public:
    struct Posted
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        friend bool operator==(const Posted&, const Posted&) = default;
    };
    std::vector<Posted> messages;

    // The messages once `count` of them arrived (or two seconds passed):
    // a post may pass through another window first.
    const std::vector<Posted>& Heard(size_t count)
    {
        testsupport::ProcessUntil([this, count] { return messages.size() >= count; });
        return messages;
    }

    MainWindow()
    {
        resize(800, 600);
        CreateModeless(nullptr);
    }

protected:
    LRESULT OnMessage(mfcx::Msg& msg) override
    {
        messages.push_back({msg.message, msg.wParam, msg.lParam});
        return 0;
    }
};

inline _tagRecDay Day(int year, int month, int day, const std::string& folder = {})
{
    _tagRecDay record{};
    record.year = year;
    record.month = month;
    record.day = day;
    std::strncpy(record.folder, folder.c_str(), sizeof(record.folder) - 1);
    return record;
}

inline _tagRecGroupItem Group(int year, int month, int day, int hour, int alarm = 0, const std::string& path = {})
{
    _tagRecGroupItem group{};
    group.start.wYear = static_cast<WORD>(year);
    group.start.wMonth = static_cast<WORD>(month);
    group.start.wDay = static_cast<WORD>(day);
    group.start.wHour = static_cast<WORD>(hour);
    group.durationMs = 60000;
    group.alarm = alarm;
    group.count = 1;
    std::strncpy(group.path[0], path.c_str(), MAX_PATH - 1);
    return group;
}

} // namespace dayfilter
