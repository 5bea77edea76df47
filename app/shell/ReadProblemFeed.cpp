/*
 * Subscribes the window to read-problem reports from the whole process for the feed's lifetime and
 * forwards only damaged ranges and tracks not decoded; the destructor unsubscribes by id.
 */
#include "ReadProblemFeed.h"

#include "Message.h"
#include "WindowMessages.h"

CReadProblemFeed::CReadProblemFeed(HWND window)
    : m_listener(AddReadProblemListener([window](const ReadProblem& problem) {
          if (problem.kind == ReadProblemKind::Damaged || problem.kind == ReadProblemKind::NotDecoded)
              mfcx::PostMsgWith(window, WM_READ_PROBLEM, 0, 0, problem);
      }))
{
}

CReadProblemFeed::~CReadProblemFeed()
{
    RemoveReadProblemListener(m_listener);
}
