#pragma once

// Waits of the tests that show a map (libtarrow).
//
// Marble reads a map's data on the map's threads, at the program's
// priority: about 1.5 s of a core, which beside four busy threads on the
// same core (a two-core machine running the tests two at a time, each
// test's own players among them) takes some 20 s, and longer under the
// sanitizers.
// The tests wait for it well beyond that, and a passing test only as long
// as the map needs.

#include <QElapsedTimer>

namespace testsupport {

inline constexpr int kMapLoadMs = 90000;

// The map library's end, user-interface thread: `end` asks for it
// (MAP_UnInitialize) and is true once the map's threads have ended. The
// library waits a bound of its own for them, what the program's end may
// spend; a test on a loaded machine asks again until they have ended, so
// that none outlives the test's process (which would end under it). False
// when they have not ended within the time given.
template <typename End> bool EndMaps(End end, int milliseconds = kMapLoadMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!end())
        if (timer.elapsed() >= milliseconds) return false;
    return true;
}

} // namespace testsupport
