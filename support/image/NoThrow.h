#pragma once

// No exception leaves the library: an exported call that meets one (memory
// running short, in practice) answers its failure value instead.

#include <utility>

template <typename Result, typename Body>
Result NoThrow(Result failure, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void NoThrow(Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}
