#pragma once

// Whether a damaged recording shows the pictures its damage spared as the
// intact recording shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace avplaytest {

// Every picture of `intact` whose time (`time` of a picture) is `spared` is
// among `shown`; every picture of `shown` at a spared time is one of
// `intact`; `shown` is in time's order, each time once. Pictures at times
// not spared (decoded from damaged data) may show anything.
template <typename Pictures, typename Time>
void ExpectKept(const Pictures& intact, const Pictures& shown, const std::set<int64_t>& spared, Time time)
{
    for (const auto& picture : intact) {
        if (!spared.contains(time(picture))) continue;
        EXPECT_NE(std::find(shown.begin(), shown.end(), picture), shown.end()) << time(picture);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(time(shown[i]), time(shown[i - 1]));
        }
        if (spared.contains(time(shown[i]))) {
            EXPECT_NE(std::find(intact.begin(), intact.end(), shown[i]), intact.end()) << time(shown[i]);
        }
    }
}

} // namespace avplaytest
