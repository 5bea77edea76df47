#pragma once

// The first recording group a core copy finds in a folder of one recorder
// family, as a client finds it: the folder checked (the family's plug-in
// must claim it), its first day folder searched, or the folder itself when
// it has none.

#include "CoreCopy.h"
#include "PlaySeen.h"

#include <gtest/gtest.h>

#include <string>

namespace avplaytest {

inline void FindFirstGroup(CoreCopy& core, const std::string& folder, const char* plugin, _tagRecGroup& group)
{
    char chosen[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    ASSERT_EQ(core.CheckFolder(folder.c_str(), nullptr, 0, 0, chosen, &terminal, &ioName), 0);
    ASSERT_STREQ(chosen, plugin);
    Seen seen;
    ASSERT_EQ(core.SearchDay(folder.c_str(), chosen, &seen, &Seen::OnDay), 0);
    const std::string searched = seen.days.empty() ? folder : std::string(seen.days.front().folder);
    ASSERT_EQ(core.SearchFile(searched.c_str(), chosen, &seen, &Seen::OnGroup), 0);
    ASSERT_FALSE(seen.groups.empty());
    group = seen.groups.front();
}

} // namespace avplaytest
