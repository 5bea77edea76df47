#pragma once

// Damage that the readers pass over anywhere in the process (a playing
// channel, a preview, a conversion), and the tracks of recordings they do not
// decode, reach one window: while the feed lives, each damaged range and each
// track not decoded that is reported is posted to the window as
// WM_READ_PROBLEM with an owned copy of the report (payload ReadProblem).
// Files a search could not read are the search's own findings, not posted.
//
// Thread: made and destroyed on the user-interface thread; the posting runs
// on the reporting thread and never waits for the window.

#include "ReadProblems.h"
#include "WinWindow.h"

class CReadProblemFeed
{
public:
    explicit CReadProblemFeed(HWND window);
    ~CReadProblemFeed();
    CReadProblemFeed(const CReadProblemFeed&) = delete;
    CReadProblemFeed& operator=(const CReadProblemFeed&) = delete;

private:
    const int m_listener;
};
