/*
 * Decides whether this process hands its path to a viewer already running or becomes a viewer
 * itself. wWinMain creates a named mutex, and only if the name already existed does it try the
 * hand-over, which looks for the other window and sends it the path. Whenever that fails, control
 * falls through to a normal start, so the request is not dropped. The normal start opens the log,
 * then COM, then calls RunApp, and afterwards closes them in reverse order.
 */
#include "viewer/app/win_main.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/ipc/named_mutex.h"
#include "platform/log/layer_log.h"
#include "platform/sys/com.h"
#include "platform/text/text.h"
#include "platform/win/handle.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/foundation/command_line.h"
#include "viewer/app/process_teardown.h"
#include "viewer/app/run_app.h"
#include "viewer/foundation/hooks.h"

using foundation::FirstPathArgument;
using foundation::HasNewInstanceSwitch;

namespace app {

namespace {

// With the sleep below this waits up to 40 x 50 ms = 2 seconds. The other process creates its
// mutex before RunApp, so the name can exist while there is no window to find yet.
constexpr int kFindTries = 40;
constexpr int kFindSleepMs = 50;
constexpr UINT kHandOverTimeoutMs = 3000;

HWND FindRunningWindow() {
  HWND hwnd = FindWindowW(L"PellavoStd", nullptr);
  if (!hwnd) hwnd = FindWindowW(L"PellavoFrame", nullptr);
  return hwnd;
}

// The layer's own lines (refused peers, session end) belong in the diagnostic log.
void LayerLineToPerfLog(const char* tag, const char* line) { perf::Log(tag, "%s", line); }

bool SingleInstanceWanted() {
  DWORD value = 0;
  // A missing value counts as off, and so does a stored number other than 1.
  return regsettings::ReadDword(L"SingleInstance", value) && value == 1;
}

// Sends the path as WM_COPYDATA (dwData 1, UTF-16 with its NUL) from a message-only window,
// so the receiver can tell which process sent it.
bool SendPath(HWND target, const std::wstring& path) {
  std::u16string units = plat::WideToUtf16(path);
  units.push_back(u'\0');
  COPYDATASTRUCT cds{};
  cds.dwData = 1;
  // The size is in bytes and includes the NUL: "a.png" gives 6 units, so 12 bytes.
  cds.cbData = static_cast<DWORD>(units.size() * sizeof(char16_t));
  cds.lpData = units.data();

  HWND sender = CreateWindowExW(0, L"STATIC", L"PellavoIpcSender", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  DWORD_PTR reply = 0;
  // The call returns only after an answer or a failure, which keeps the local buffer alive while
  // the receiver reads it.
  const LRESULT sent = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                           reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                           kHandOverTimeoutMs, &reply);
  if (sender) DestroyWindow(sender);
  // Delivery alone is not enough: the receiver must also answer non-zero, or the caller opens the
  // path itself.
  return sent != 0 && reply != 0;
}

}  // namespace

bool HandOverToRunningInstance(const wchar_t* cmdLine) {
  if (!SingleInstanceWanted()) return false;
  if (HasNewInstanceSwitch(cmdLine)) return false;
  HWND target = nullptr;
  for (int attempt = 0; attempt < kFindTries && !target; ++attempt) {
    target = FindRunningWindow();
    if (!target) std::this_thread::sleep_for(std::chrono::milliseconds(kFindSleepMs));
  }
  if (!target) return false;
  // Only the first path travels: the record carries one path, as the running instance expects.
  const std::wstring path = FirstPathArgument(cmdLine);
  if (path.empty()) {
    if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
    return true;
  }
  if (!SendPath(target, path)) return false;
  SetForegroundWindow(target);
  return true;
}

int wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* cmdLine, int showCmd) {
  const double startMs = perf::QpcToMs(perf::QpcNow());

  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Pellavo_SingleInstance_Mutex");
  // GetLastError has to be read straight after CreateMutexW, before another call can overwrite it.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS && HandOverToRunningInstance(cmdLine)) {
    CloseHandle(mutex);
    return 0;
  }

  perf::BeginSession();
  plat::SetLayerLogSink(LayerLineToPerfLog);
  // The process runs in UTF-8, which is what the code page 65001 stands for.
  perf::Log("startup", "GetACP=%u (65001=UTF-8 manifest active)", 65001u);

  const char* apartment = foundation::HookText(foundation::Hook::ComApartment);
  const size_t apartmentLen = apartment ? std::strlen(apartment) : 0;
  const bool mta = apartmentLen >= 1 && apartmentLen <= 15 && strcasecmp(apartment, "mta") == 0;
  const HRESULT hr = CoInitializeEx(nullptr, mta ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  perf::Log("startup", "com=%s hr=0x%08lX", mta ? "mta" : "sta-lite", static_cast<unsigned long>(static_cast<DWORD>(hr)));
  // RPC_E_CHANGED_MODE means the thread already has the other kind of apartment, so COM is usable.
  // As hr is still a failure, CoUninitialize is skipped below, since this call added no reference.
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
    perf::EndSession();
    if (mutex) CloseHandle(mutex);
    return 1;
  }

  const int result = RunApp(instance, cmdLine, showCmd, startMs);

  TearDownDecodingServices();
  // The worker stops before OLE and COM are closed beneath it.
  commands::Worker::Instance().Stop(3000);
  if (commands::OleState().load() > 0) {
    OleUninitialize();
    commands::OleState().store(0);
  }
  if (SUCCEEDED(hr)) CoUninitialize();
  plat::SetLayerLogSink(nullptr);
  perf::EndSession();
  if (mutex) CloseHandle(mutex);
  return result;
}

}  // namespace app
