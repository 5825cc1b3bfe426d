// assoc_bench [FOLDER]: best of 5 for each pair, the same registration for both sides. HOME and
// the XDG folders are set to FOLDER (a fresh temporary folder by default) before anything runs,
// so the user's own files are never read or written.
// - associating the 95 extensions (one rewrite of mimeapps.list) against one
//   `xdg-mime default pellavo.desktop <their types>` (limit 0.5);
// - the default-application names of the 95 against 95 `gio mime <type>` runs (limit 0.1).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/shellreg/db_tools.h"
#include "platform/text/text.h"
#include "viewer/integration/app_registration.h"
#include "viewer/integration/assoc_types.h"

using integration::AssocType;
using integration::EnsureRegisteredApplication;
using integration::GetAssocTypes;
using integration::QueryDefaultAppNames;
using integration::SetDefaultForExtensions;
using integration::SetModulePathForTesting;

namespace {

// Reads the steady clock, so a change of the system time during a run cannot bend a difference.
// The value is in milliseconds from an arbitrary start and only means something when two readings
// are subtracted.
double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Keeps the fastest round. prepare runs before t0, so its cost is never counted, and it may be
// null. One false from run ends everything with -1 and drops the rounds already timed; Report
// relies on that value.
double Best(const std::function<void()>& prepare, const std::function<bool()>& run, int rounds = 5) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    if (prepare) prepare();
    const double t0 = Now();
    if (!run()) return -1;
    best = std::min(best, Now() - t0);
  }
  return best;
}

// Both times must be positive before the ratio counts: a failed run of ours gives -1, and -1 / 40
// = -0.025 would otherwise pass any limit. With ours 12 ms and peer 40 ms the ratio is 0.3, which
// is ok against 0.5.
bool Report(const char* name, double ours, double peer, double limit) {
  const bool ok = ours > 0 && peer > 0 && ours / peer <= limit;
  std::printf("%-10s ours=%.2fms peer=%.2fms ratio=%.3f limit=%.2f %s\n", name, ours, peer, ours / peer, limit,
              ok ? "ok" : "SLOW");
  return ok;
}

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string root =
      argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / ("pellavo-assoc-bench-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(root);
  for (const char* sub : {"/home", "/config", "/data", "/runtime", "/program"}) std::filesystem::create_directories(root + sub);
  // The XDG base directory rules require the runtime folder to be accessible by its owner alone.
  chmod((root + "/runtime").c_str(), 0700);
  // Set in this process before any tool starts, because children started through std::system
  // inherit these values. That keeps both sides on the same folders.
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  // With a desktop named here, a desktop-specific mimeapps.list could take precedence over the
  // plain one that is timed below.
  unsetenv("XDG_CURRENT_DESKTOP");
  for (const char* tool : {"xdg-mime", "gio", "update-desktop-database", "update-mime-database"})
    if (shellreg::FindProgram(tool).empty()) {
      std::fprintf(stderr, "%s is missing: install xdg-utils, libglib2.0-bin, desktop-file-utils and shared-mime-info\n", tool);
      return 2;
    }
  {
    // The inner scope closes the script before its mode is changed and its path is used.
    std::ofstream f(root + "/program/Pellavo");
    f << "#!/bin/sh\nexit 0\n";
  }
  chmod((root + "/program/Pellavo").c_str(), 0755);
  SetModulePathForTesting(plat::Utf8ToWide(root + "/program/Pellavo"));
  EnsureRegisteredApplication();
  // Waits here so that refresh work started by the registration does not run into the timings.
  shellreg::WaitForDatabaseRefresh();

  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  std::vector<std::wstring> exts;
  std::vector<std::string> types;
  // exts keeps one entry per row, while types keeps each MIME type once, so two extensions sharing
  // a type add only one argument to the xdg-mime command.
  for (size_t i = 0; i < count; ++i) {
    exts.emplace_back(rows[i].extension);
    const std::string t = integration::TypeOf(rows[i].extension);
    if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  std::string all;
  // Each type brings its own leading space, so the string can follow "pellavo.desktop" directly.
  for (const std::string& t : types) all += " " + t;
  const std::string list = root + "/config/mimeapps.list";
  // Removing a file that does not exist is no error here, so the first round works too.
  const auto fresh = [&] { std::filesystem::remove(list); };

  bool ok = true;
  const double oursAssoc = Best(fresh, [&] { return SetDefaultForExtensions(exts, nullptr) == static_cast<int>(count); });
  const double peerAssoc = Best(fresh, [&] { return Sh("xdg-mime default pellavo.desktop" + all); });
  // Report stands left of && so that it still prints when an earlier pair has failed.
  ok = Report("associate", oursAssoc, peerAssoc, 0.5) && ok;

  // The last peer round left the list as xdg-mime wrote it; this writes ours again before the
  // names are read.
  SetDefaultForExtensions(exts, nullptr);
  const double oursNames = Best(nullptr, [&] {
    std::vector<std::wstring> names;
    QueryDefaultAppNames(exts, names);
    return names.size() == exts.size() && !names[0].empty();
  });
  // A single round, which already starts one gio per extension. Shared types are asked for again,
  // matching the one name per extension on our side.
  const double peerNames = Best(nullptr, [&] {
    for (size_t i = 0; i < count; ++i)
      if (!Sh("gio mime " + integration::TypeOf(exts[i]))) return false;
    return true;
  }, 1);
  ok = Report("names", oursNames, peerNames, 0.1) && ok;
  SetModulePathForTesting(L"");
  if (argc <= 1) std::filesystem::remove_all(root);
  // 1 means a limit was missed or a run failed; 2 is returned earlier for a missing tool.
  return ok ? 0 : 1;
}
