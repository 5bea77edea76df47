#pragma once

// The debugger lines (DebugTrace of every module of the process) written
// while an object of this class lives, for tests that check what a
// component reported.

#include "DebugOutput.h"

#include <mutex>
#include <string>
#include <string_view>

class TraceLines
{
public:
    TraceLines()
    {
        SetDebugOutputSink([this](std::string_view text) {
            std::lock_guard guard(m_lock);
            m_text += text;
        });
    }
    ~TraceLines() { SetDebugOutputSink({}); }
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    std::string Text()
    {
        std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};
