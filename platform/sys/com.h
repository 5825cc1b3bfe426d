#pragma once
// The COM apartment calls the program makes. Linux has no COM: threads need no apartment, so
// initialisation succeeds and is counted, which keeps every caller's success and cleanup
// paths as they are on Windows.
#include "platform/win/types.h"

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;

HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
enum APTTYPE { APTTYPE_CURRENT = -1, APTTYPE_STA = 0, APTTYPE_MTA = 1, APTTYPE_NA = 2, APTTYPE_MAINSTA = 3 };
// The apartment of the calling thread: CO_E_NOTINITIALIZED without one.
HRESULT CoGetApartmentType(APTTYPE* type, int* qualifier);

// Apartment depth of the calling thread (tests and diagnostics).
int ComInitDepth();
