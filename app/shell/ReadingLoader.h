#pragma once

// The readings a recording holds (its GPS fixes and vehicle status blocks
// with their times), read on a worker through the GPS export library, so
// that the vehicle shown at a pause or after a step is the reading of the
// picture on screen even where play has not handed that reading (a step to
// another key frame passes readings over, a seek leaves those before its
// target behind). The library reads the file through; a load can be
// stopped at any time, and one of a group no longer playing is dropped by
// its generation.
//
// Thread: Start, Stop and destruction on the user-interface thread, which
// never waits for a worker: a stopped load ends at its next frame and is
// joined later; the destructor joins every worker.

#include "AVFileContract.h"
#include "StaleWorkers.h"
#include "WinWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A load's outcome, posted as the payload of its message: the readings in
// time order.
struct RecordedReadings
{
    uint64_t generation = 0;
    std::vector<std::pair<int64_t, _tagGpsInfo>> gps;       // fixes only
    std::vector<std::pair<int64_t, _tagStatusInfo>> status;
};

class CReadingLoader
{
public:
    // Each load that was not stopped posts `message` with its readings to
    // the window.
    CReadingLoader(HWND notify, UINT message);
    ~CReadingLoader();
    CReadingLoader(const CReadingLoader&) = delete;
    CReadingLoader& operator=(const CReadingLoader&) = delete;

    // Stops the load running and reads the file, channel `channel` of the
    // plug-in (empty: the first that opens it).
    void Start(uint64_t generation, const std::string& plugin, const std::string& path, int channel);
    // The load running posts nothing and ends at its next frame.
    void Stop();

private:
    struct Job;

    const HWND m_notify;
    const UINT m_message;
    std::shared_ptr<Job> m_job; // the latest load's
    CStaleWorkers m_workers;
};
