/*
 * Elapsed-millisecond tests on GetTickCount values, measured from a start tick the caller stores
 * and passes by pointer.
 */
#include "TimeOut.h"

#include "WinTime.h"

DWORD TickElapsed(DWORD start, DWORD now)
{
    return now >= start ? now - start : (0xFFFFFFFFu - start) + now;
}

bool IsTimeOut(const DWORD* start, DWORD ms)
{
    return TickElapsed(*start, GetTickCount()) >= ms;
}

bool IsTimeOutAt(const DWORD* start, DWORD now, DWORD ms)
{
    return now < *start || now - *start >= ms;
}
