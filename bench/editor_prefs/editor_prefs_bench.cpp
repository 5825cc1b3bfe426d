// What the list lock and the read-merge-write of EditorStyles cost when six editor processes
// save styles at once: 6 processes × 50 merges against as many plain writes of one value
// without the lock. The merges must take at most twice as long and keep every record's last
// value (30 names, five per process, each merged ten times).
//   build/bin/bench_editor_prefs         (a private configuration of its own; exit 1 when over)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/base/editor_settings.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kProcesses = 6;
constexpr int kWrites = 50;
constexpr int kNames = 5;

std::wstring Name(int process, int k) { return L"P" + std::to_wstring(process) + L"R" + std::to_wstring(k); }

// Runs body(process) in kProcesses children at once; the seconds until all have ended.
double InChildren(void (*body)(int)) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pids[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    pids[p] = fork();
    if (pids[p] == 0) {
      body(p);
      _exit(0);
    }
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Merges(int p) {
  editorsettings::EditorPrefs prefs;
  for (int i = 0; i < kWrites; ++i) {
    const std::wstring name = Name(p, i % kNames);
    prefs.SaveStyleRecord(name, name + L"|" + std::to_wstring(i));
  }
}

void PlainSets(int p) {
  for (int i = 0; i < kWrites; ++i) {
    HKEY key = editorsettings::OpenKeyForWrite();
    plat::RegSetString(key, Name(p, 0).c_str(), std::to_wstring(i));
    RegCloseKey(key);
  }
}

}  // namespace

int main() {
  char templ[] = "/tmp/pellavo-editor-prefs-XXXXXX";
  const char* root = mkdtemp(templ);
  if (!root) return 2;
  for (const char* sub : {"/config", "/runtime"}) std::filesystem::create_directories(std::string(root) + sub);
  std::filesystem::permissions(std::string(root) + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (std::string(root) + "/runtime").c_str(), 1);

  // The store is made by one process first: the measured ones only open it.
  if (const pid_t first = fork(); first == 0) {
    PlainSets(0);
    _exit(0);
  } else {
    waitpid(first, nullptr, 0);
  }
  double plain = 1e9, merged = 1e9;
  for (int round = 0; round < 5; ++round) {
    plain = std::min(plain, InChildren(PlainSets));
    merged = std::min(merged, InChildren(Merges));
  }
  std::wstring list;
  editorsettings::ReadString(L"EditorStyles", list);
  int kept = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kNames; ++k) {
      const int last = kWrites - kNames + k;  // the last i with i % kNames == k
      if (editorsettings::FindRecord(list, Name(p, k)) == Name(p, k) + L"|" + std::to_wstring(last)) ++kept;
    }
  }
  const double ratio = merged / plain;
  std::printf("plain sets %.3f s, merges %.3f s, %.2fx; records kept with their last value %d of %d\n", plain, merged,
              ratio, kept, kProcesses * kNames);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  const bool ok = ratio <= 2.0 && kept == kProcesses * kNames;
  std::printf("%s\n", ok ? "PASS" : "FAIL: over twice the plain writes, or a record lost");
  return ok ? 0 : 1;
}
