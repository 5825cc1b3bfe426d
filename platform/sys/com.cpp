#include "platform/sys/com.h"

namespace {
thread_local int t_comDepth = 0;
thread_local DWORD t_comFlags = 0;
}  // namespace

HRESULT CoInitializeEx(void*, DWORD flags) {
  // A second call with another threading model reports the change (RPC_E_CHANGED_MODE), as
  // COM does, so the callers' handling of that answer runs unchanged.
  const bool mta = (flags & COINIT_APARTMENTTHREADED) == 0;
  if (t_comDepth > 0 && ((t_comFlags & COINIT_APARTMENTTHREADED) == 0) != mta) return RPC_E_CHANGED_MODE;
  if (t_comDepth++ == 0) {
    t_comFlags = flags;
    return S_OK;
  }
  return S_FALSE;
}

void CoUninitialize() {
  if (t_comDepth > 0) --t_comDepth;
}

HRESULT OleInitialize(void*) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetApartmentType(APTTYPE* type, int* qualifier) {
  if (!type || !qualifier) return E_INVALIDARG;
  *qualifier = 0;
  if (t_comDepth == 0) return CO_E_NOTINITIALIZED;
  *type = (t_comFlags & COINIT_APARTMENTTHREADED) ? APTTYPE_STA : APTTYPE_MTA;
  return S_OK;
}

int ComInitDepth() { return t_comDepth; }
