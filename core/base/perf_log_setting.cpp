// The diagnostic log's saved switch (DiagLog): kept apart from the log itself, so that a
// program that decides the session by PELLAVO_PERFLOG alone does not link the settings store.
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"

namespace perf {

bool ReadDiagLogSetting() {
  DWORD value = 0;
  return regsettings::ReadDword(L"DiagLog", value) && value != 0;
}

void BeginSession() {
  bool on = false;
  if (!ReadPerfLogEnv(&on)) on = ReadDiagLogSetting();
  BeginSessionWith(on);
}

void SetDiagLogEnabled(bool on, bool persist) {
  if (persist) regsettings::WriteDword(L"DiagLog", on ? 1 : 0);
  ApplyDiagLogSwitch(on);
}

}  // namespace perf
