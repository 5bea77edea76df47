#pragma once

// Event objects with the Windows wait semantics, for workers that poll a stop
// signal. A HANDLE from CreateEventA names one event until CloseHandle; the
// event functions accept no other handle.

#include "WinExport.h"
#include "WinTypes.h"

// Named events are not supported (they would have to be shared between
// processes): a non-null name gives a null handle, as does a failure.
WINPORT_API HANDLE CreateEventA(const void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
WINPORT_API BOOL SetEvent(HANDLE event);
WINPORT_API BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when the event is or becomes signalled within the time (an
// auto-reset event is then unsignalled again), WAIT_TIMEOUT when it does not,
// WAIT_FAILED for a null handle. INFINITE waits without limit; 0 only tests.
WINPORT_API DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);
// Destroys the event. No thread may be waiting on it or use it afterwards.
WINPORT_API BOOL CloseHandle(HANDLE event);
