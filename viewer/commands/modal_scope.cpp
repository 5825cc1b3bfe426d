// Named modal scopes per thread (a shell operation or a drag running a nested loop), the
// re-entrant messages logged in them, the process-wide OLE state and the apartment's name.
#include <chrono>

#include "core/base/perf_log.h"
#include "platform/sys/com.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"

namespace pex::fileops {
namespace {

constexpr UINT kTimer = 0x0113, kCopyData = 0x004A, kClose = 0x0010;

thread_local const char* t_scopeName = nullptr;
thread_local int t_scopeDepth = 0;
thread_local int t_loggedCount = 0;
thread_local unsigned t_loggedIds[8] = {};

}  // namespace

const char* EnterModalScope(const char* name) {
  const char* previous = t_scopeName;
  t_scopeName = name;
  t_loggedCount = 0;
  ++t_scopeDepth;
  return previous;
}

void LeaveModalScope(const char* const* previousName) {
  t_scopeName = previousName ? *previousName : nullptr;
  t_loggedCount = 0;
  if (t_scopeDepth > 0) --t_scopeDepth;
}

int ModalScopeDepth() { return t_scopeName ? t_scopeDepth : 0; }

void NoteReentrantMessage(unsigned msg, int depth) {
  if (!t_scopeName) return;
  if (msg != kTimer && msg != kCopyData && msg != kClose && !(msg >= 0x8000 && msg <= 0xBFFF)) return;
  for (int i = 0; i < t_loggedCount; ++i)
    if (t_loggedIds[i] == msg) return;
  if (t_loggedCount < 8) t_loggedIds[t_loggedCount++] = msg;
  perf::Log("uimode", "reentrant msg=0x%X depth=%d in=%s", msg, depth, t_scopeName);
}

const char* ApartmentName() {
  APTTYPE type{};
  int qualifier = 0;
  const HRESULT hr = CoGetApartmentType(&type, &qualifier);
  if (hr == CO_E_NOTINITIALIZED) return "none";
  if (FAILED(hr)) return "na";
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA: return "sta";
    case APTTYPE_MTA: return "mta";
    case APTTYPE_NA: return "na";
    default: return "?";
  }
}

bool EnsureOleInitialized() {
  const int known = OleState().load();
  if (known != 0) return known > 0;
  const auto start = std::chrono::steady_clock::now();
  const HRESULT hr = OleInitialize(nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  OleState().store(SUCCEEDED(hr) ? 1 : -1);
  perf::Log("explorer", "ole init ms=%.2f hr=0x%08lX apartment=%s", ms, static_cast<unsigned long>(hr), ApartmentName());
  return SUCCEEDED(hr);
}

}  // namespace pex::fileops
