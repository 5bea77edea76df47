#pragma once

// What a test sees of the browser host double beyond the host's CEF_
// exports, bound by name from the loaded double (dlopen with RTLD_NOLOAD).

#include <cstdio>
#include <string>
#include <vector>

// How the record prints a pointer (also a function's address).
inline std::string VantrelPointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

template <typename Fn> std::string VantrelPointerText(Fn function)
{
    return VantrelPointerText(reinterpret_cast<const void*>(function));
}

// One line per call, oldest first: the function's name and its arguments
// ("CEF_MoveWnd 7"); pointers print with "%p", texts as UTF-8 in quotes.
using PFN_VantrelCalls = std::vector<std::string> (*)();
inline constexpr char kVantrelCalls[] = "VantrelCalls";
// Forgets the calls recorded so far.
using PFN_VantrelClear = void (*)();
inline constexpr char kVantrelClear[] = "VantrelClear";
// The answer of every later call of the named function (0 until set);
// CEF_CreateBrowser writes the id 41 only when it answers 0.
using PFN_VantrelSetAnswer = void (*)(const char* function, int answer);
inline constexpr char kVantrelSetAnswer[] = "VantrelSetAnswer";
