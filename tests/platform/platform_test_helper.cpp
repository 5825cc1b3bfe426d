// The second process of the platform tests: registry, named-mutex and data-protection
// commands, driven by the test over stdin and stdout.
//
//   reg-set <subkey> <name> <text>     set a REG_SZ value
//   reg-get <subkey> <name>            print a REG_SZ value ("missing" when absent)
//   reg-watch <subkey> <name> <text>   print "ready", then "seen" once the value reads <text>
//   reg-burst <subkey>                 rewrite large values without end; "ready" after the first round
//   mutex <name> <own> <release> [go] create (after a line from stdin when "go" is given); print
//                                      "new"/"exists"; when own, wait and print the result; on a line
//                                      from stdin (or its end) release (when asked) and exit
//   protect <text>                     print the protected blob of <text> in hex
//   unprotect <hex>                    print the clear text, or "fail"
//   program-folder                     print the program folder
//   numbers                            start the toolkit, then print "%.1f" of 2.5, L"%.1f" of
//                                      2.5, strtod of "1.5" and swscanf of L"0.25" (both in
//                                      thousandths), towlower of L'I' and towupper of L'i' (in
//                                      hex) and LC_CTYPE's name
//   band-exit                          start a band job whose bands sleep for a minute, print
//                                      "busy" once they run, and leave main while they do
//   session-bus                        without DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR, start
//                                      the toolkit and print "connected=N" of the session bus
//
// With PELLAVO_HELPER_STDERR set, stderr goes to that file. A first argument "as-nobody"
// makes a helper run as root drop to the user nobody before the command (root ignores
// permissions, so refusals are checked as nobody).
#include <pwd.h>
#include <QDBusConnection>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/data_protect.h"
#include "platform/folders/folders.h"
#include "platform/ipc/named_mutex.h"
#include "platform/registry/registry.h"
#include "platform/sys/band_pool.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"

namespace {

std::wstring W(const char* s) { return plat::Utf8ToWide(s); }

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

HKEY Create(const char* subKey) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, W(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Burst value i: 8192 bytes, a header with the round, then a byte pattern of that round.
std::vector<BYTE> BurstData(DWORD round) {
  std::vector<BYTE> data(8192, static_cast<BYTE>(round * 7 + 1));
  std::memcpy(data.data(), &round, sizeof round);
  return data;
}

int RegBurst(const char* subKey) {
  HKEY key = Create(subKey);
  if (!key) return 2;
  for (DWORD round = 0;; ++round) {
    for (int v = 0; v < 16; ++v) {
      const std::wstring name = L"Burst" + std::to_wstring(v);
      const std::vector<BYTE> data = BurstData(round);
      if (RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) !=
          ERROR_SUCCESS) {
        return 3;
      }
    }
    plat::RegSetDword(key, L"Round", round);
    if (round == 0) Say("ready");
  }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

std::vector<std::uint8_t> Unhex(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

const char* WaitWord(DWORD w) {
  switch (w) {
    case WAIT_OBJECT_0:
      return "owned";
    case WAIT_ABANDONED:
      return "abandoned";
    case WAIT_TIMEOUT:
      return "timeout";
    default:
      return "failed";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* errPath = std::getenv("PELLAVO_HELPER_STDERR")) {
    if (!std::freopen(errPath, "w", stderr)) return 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "as-nobody") == 0) {
    if (getuid() == 0) {
      const struct passwd* nobody = getpwnam("nobody");
      if (!nobody || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
          setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
        return 3;
      }
    }
    --argc;
    ++argv;
  }
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  if (cmd == "reg-set" && argc == 5) {
    HKEY key = Create(argv[2]);
    if (!key) return 2;
    const LSTATUS st = plat::RegSetString(key, W(argv[3]).c_str(), W(argv[4]));
    RegCloseKey(key);
    return st == ERROR_SUCCESS ? 0 : 1;
  }
  if (cmd == "reg-get" && argc == 4) {
    HKEY key = nullptr;
    std::wstring text;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(argv[2]).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS ||
        plat::RegGetString(key, W(argv[3]).c_str(), text) != ERROR_SUCCESS) {
      Say("missing");
    } else {
      Say(plat::WideToUtf8(text));
    }
    if (key) RegCloseKey(key);
    return 0;
  }
  if (cmd == "reg-watch" && argc == 5) {
    HKEY key = Create(argv[2]);
    if (!key) return 2;
    Say("ready");
    for (int i = 0; i < 20000; ++i) {
      std::wstring text;
      if (plat::RegGetString(key, W(argv[3]).c_str(), text) == ERROR_SUCCESS && text == W(argv[4])) {
        Say("seen");
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
  }
  if (cmd == "reg-burst" && argc == 3) return RegBurst(argv[2]);
  if (cmd == "mutex" && (argc == 5 || argc == 6)) {
    if (argc == 6) {  // "go": create only when told, so several children create at once
      std::string go;
      std::getline(std::cin, go);
    }
    HANDLE h = CreateMutexW(nullptr, FALSE, W(argv[2]).c_str());
    if (!h) return 2;
    Say(GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "new");
    const bool own = std::strcmp(argv[3], "1") == 0;
    const bool release = std::strcmp(argv[4], "1") == 0;
    DWORD w = WAIT_FAILED;
    if (own) {
      w = WaitForSingleObject(h, 20000);
      Say(WaitWord(w));
    }
    std::string line;
    std::getline(std::cin, line);
    if (!release) _exit(0);  // ends without releasing: the mutex is abandoned
    if (own && (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED)) ReleaseMutex(h);
    CloseHandle(h);
    return 0;
  }
  if (cmd == "protect" && argc == 3) {
    std::vector<std::uint8_t> blob;
    if (!plat::ProtectData(argv[2], std::strlen(argv[2]), blob)) {
      Say("fail");
      return 1;
    }
    Say(Hex(blob));
    return 0;
  }
  if (cmd == "unprotect" && argc == 3) {
    const auto blob = Unhex(argv[2]);
    std::vector<std::uint8_t> plain;
    if (!plat::UnprotectData(blob.data(), blob.size(), plain)) {
      Say("fail");
      return 1;
    }
    Say(std::string(plain.begin(), plain.end()));
    return 0;
  }
  if (cmd == "band-exit" && argc == 2) {
    static std::atomic<size_t> running{0};
    const size_t bands = plat::BandPoolThreads() + 1;
    std::thread([bands] {
      plat::RunBands(bands, [](size_t) {
        running.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::minutes(1));
      });
    }).detach();
    while (running.load() < bands) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Say("busy");
    return 0;
  }
  if (cmd == "session-bus" && argc == 2) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    plat::InitializeUi(argc, argv);
    Say(QDBusConnection::sessionBus().isConnected() ? "connected=1" : "connected=0");
    return 0;
  }
  if (cmd == "numbers" && argc == 2) {
    plat::InitializeUi(argc, argv);
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%.1f", 2.5);
    wchar_t wide[32];
    std::swprintf(wide, 32, L"%.1f", 2.5);
    const double parsed = std::strtod("1.5", nullptr);
    double scanned = 0;
    std::swscanf(L"0.25", L"%lf", &scanned);
    char cases[32];
    std::snprintf(cases, sizeof cases, "%x %x", static_cast<unsigned>(std::towlower(L'I')),
                  static_cast<unsigned>(std::towupper(L'i')));
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    // Printed with integers only, so the line itself cannot depend on the locale.
    Say(std::string(narrow) + " " + plat::WideToUtf8(wide) + " " + std::to_string(std::lround(parsed * 1000)) + " " +
        std::to_string(std::lround(scanned * 1000)) + " " + cases + " " + (ctype ? ctype : "?"));
    return 0;
  }
  if (cmd == "program-folder" && argc == 2) {
    Say(plat::WideToUtf8(plat::ProgramFolder()));
    return 0;
  }
  return 2;
}
