// The test driver's message sender: the record the windows accept from another process of
// this program ("PTQX": u32 message, i64 wParam, i64 lParam), sent to the window of a class.
#include "viewer/app/test_message_send.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace app {

namespace {

constexpr ULONG_PTR kTestMessageMagic = 0x58515450;

bool ParseNumber(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0') return false;
  out = v;
  return true;
}

}  // namespace

bool IsTestMessageRequest(const std::vector<std::string>& args) {
  return args.size() >= 2 && (args[1] == "/testmsg" || args[1] == "/TESTMSG");
}

int SendTestMessage(const std::vector<std::string>& args) {
  if (!plat::TestHooksOn()) return 2;
  std::int64_t n = 0, w = 0, l = 0;
  // WPARAM and LPARAM may be left off, as 0: most test messages carry neither.
  if (args.size() < 4 || args.size() > 6 || args[2].empty() || !ParseNumber(args[3], n) || n < 0 || n > 0x3FFF ||
      (args.size() > 4 && !ParseNumber(args[4], w)) || (args.size() > 5 && !ParseNumber(args[5], l)))
    return 2;
  const std::wstring cls = plat::Utf8ToWide(args[2]);
  const HWND target = FindWindowW(cls.c_str(), nullptr);
  if (!target) return 1;
  const std::uint32_t msg = WM_APP + static_cast<std::uint32_t>(n);
  unsigned char bytes[20];
  std::memcpy(bytes, &msg, 4);
  std::memcpy(bytes + 4, &w, 8);
  std::memcpy(bytes + 12, &l, 8);
  COPYDATASTRUCT cds{kTestMessageMagic, sizeof bytes, bytes};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 2000, &result))
    return 1;
  return result != 0 ? 0 : 1;
}

}  // namespace app
