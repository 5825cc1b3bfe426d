// Named modal scopes per thread (a shell operation or a drag running a nested loop), the
// re-entrant messages logged in them, the process-wide OLE state and the apartment's name.
#include <chrono>

#include "core/base/perf_log.h"
#include "platform/sys/com.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/file_op_worker.h"

namespace commands {
namespace {

constexpr UINT kTimer = 0x0113, kCopyData = 0x004A, kClose = 0x0010;

// The scope of the calling thread: its name, its nesting and the message ids already logged in
// it. Per thread, since a nested loop runs on whichever thread (window or shell worker) started
// it and no window record is at hand where the messages are noted.
struct ScopeState {
  const char* name = nullptr;
  int depth = 0;
  int loggedCount = 0;
  unsigned loggedIds[8] = {};
};
thread_local ScopeState t_scope;

}  // namespace

const char* EnterModalScope(const char* name) {
  const char* previous = t_scope.name;
  t_scope.name = name;
  t_scope.loggedCount = 0;
  ++t_scope.depth;
  return previous;
}

void LeaveModalScope(const char* const* previousName) {
  t_scope.name = previousName ? *previousName : nullptr;
  t_scope.loggedCount = 0;
  if (t_scope.depth > 0) --t_scope.depth;
}

int ModalScopeDepth() { return t_scope.name ? t_scope.depth : 0; }

void NoteReentrantMessage(unsigned msg, int depth) {
  if (!t_scope.name) return;
  if (msg != kTimer && msg != kCopyData && msg != kClose && !(msg >= 0x8000 && msg <= 0xBFFF)) return;
  for (int i = 0; i < t_scope.loggedCount; ++i)
    if (t_scope.loggedIds[i] == msg) return;
  if (t_scope.loggedCount < 8) t_scope.loggedIds[t_scope.loggedCount++] = msg;
  perf::Log("uimode", "reentrant msg=0x%X depth=%d in=%s", msg, depth, t_scope.name);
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

}  // namespace commands
