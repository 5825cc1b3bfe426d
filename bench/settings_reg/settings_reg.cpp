// settings_reg [rounds]: in one run, on a fresh configuration and data folder under /var/tmp,
//   - the settings tree of 200 and of 20,000 values (every value type, over 20 subkeys)
//     exported to .reg text and imported again, against `sqlite3 registry.db .dump` of the same
//     store (the dump's process start included, as a fair floor for reading the whole store);
//   - a 10,000-line bookmark file imported (lines split, paths converted, one transaction),
//     against sqlite3 inserting the same rows into the same table in one transaction.
// Prints medians (5 rounds unless told) and the ratios. Goals: export <= 2x the dump, import
// <= 3x the dump, bookmark import <= 2x the sqlite3 inserts. Exit 1 when a goal is missed, 2
// when sqlite3 (Debian package sqlite3) is missing.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../support/stats.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/text/text.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/options/bookmark_editor.h"
#include "viewer/options/bookmark_display.h"

using options::BookmarkStoragePath;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

constexpr const wchar_t* kRoot = L"Software\\Pellavo";

// Runs a shell command line; its exit status.
int Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 127;
}

void FillTree(int values) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
  std::vector<HKEY> keys;
  for (int k = 0; k < 20; ++k) {
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kRoot) + (k ? L"\\Sub" + std::to_wstring(k) : L"");
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    keys.push_back(key);
  }
  std::vector<BYTE> blob(48);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 13);
  for (int i = 0; i < values; ++i) {
    HKEY key = keys[static_cast<size_t>(i % 20)];
    const std::wstring name = L"Value" + std::to_wstring(i);
    switch (i % 4) {
      case 0: plat::RegSetDword(key, name.c_str(), static_cast<DWORD>(i * 2654435761u)); break;
      case 1: plat::RegSetString(key, name.c_str(), L"C:\\pictures\\\"album\" " + std::to_wstring(i)); break;
      case 2: RegSetValueExW(key, name.c_str(), 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())); break;
      default: plat::RegSetQword(key, name.c_str(), static_cast<QWORD>(i) << 33); break;
    }
  }
  for (HKEY k : keys) RegCloseKey(k);
}

struct Times {
  double exportMs = 0, importMs = 0, dumpMs = 0;
};

Times TimeTree(int values, int rounds, const std::string& folder) {
  FillTree(values);
  const std::wstring file = plat::Utf8ToWide(folder + "/settings.reg");
  const std::string db = plat::WideToUtf8(plat::RegistryStorePath());
  std::vector<double> ex, im, dump;
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    if (plat::ExportRegFile(kRoot, file) != 0) std::fprintf(stderr, "export failed\n");
    ex.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    if (plat::ImportRegFile(kRoot, file) != 0) std::fprintf(stderr, "import failed\n");
    im.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    Shell("sqlite3 '" + db + "' .dump > /dev/null");
    dump.push_back(Ms(Clock::now() - t));
  }
  return Times{Median(ex), Median(im), Median(dump)};
}

struct BookmarkTimes {
  double importMs = 0, sqliteMs = 0;
};

BookmarkTimes TimeBookmarks(int rounds, const std::string& folder) {
  std::string text;
  std::string sql = "CREATE TABLE IF NOT EXISTS bookmarks(path TEXT PRIMARY KEY, added INTEGER NOT NULL);\n"
                    "DELETE FROM bookmarks;\nBEGIN;\n";
  for (int i = 0; i < 10000; ++i) {
    const std::string path = "/home/user/pictures/album " + std::to_string(i / 100) + "/comic " + std::to_string(i) +
                             ".zip|page " + std::to_string(i % 50) + ".jpg";
    text += path + "\r\n";
    std::string stored = path;
    stored.replace(stored.find('|'), 1, "::");
    sql += "INSERT OR IGNORE INTO bookmarks(path, added) VALUES('" + stored + "', 1700000000);\n";
  }
  sql += "COMMIT;\n";
  const std::string sqlFile = folder + "/insert.sql";
  std::ofstream(sqlFile, std::ios::binary) << sql;
  const std::string otherDb = folder + "/other.db";
  foundation::bookmarkdb::Open();
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    foundation::bookmarkdb::Clear();
    auto t = Clock::now();
    std::vector<std::wstring> paths;
    for (const std::wstring& line : options::BookmarkFileLines(text)) paths.push_back(BookmarkStoragePath(line));
    const size_t added = foundation::bookmarkdb::AddAll(paths);
    ours.push_back(Ms(Clock::now() - t));
    if (added != 10000) std::fprintf(stderr, "bookmark import added %zu\n", added);
    t = Clock::now();
    Shell("sqlite3 '" + otherDb + "' < '" + sqlFile + "'");
    theirs.push_back(Ms(Clock::now() - t));
  }
  foundation::bookmarkdb::Close();
  return BookmarkTimes{Median(ours), Median(theirs)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (Shell("command -v sqlite3 > /dev/null") != 0) {
    std::fprintf(stderr, "settings_reg: sqlite3 is missing (Debian package sqlite3)\n");
    return 2;
  }
  char folderTemplate[] = "/var/tmp/settings-reg-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 2;
  const std::string folder = folderTemplate;
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);

  bool ok = true;
  for (int values : {200, 20000}) {
    const Times t = TimeTree(values, rounds, folder);
    const bool exportOk = t.exportMs <= 2 * t.dumpMs, importOk = t.importMs <= 3 * t.dumpMs;
    std::printf("tree %5d values: export %.2f ms, import %.2f ms, sqlite3 .dump %.2f ms  (export %.2fx %s, import %.2fx %s)\n",
                values, t.exportMs, t.importMs, t.dumpMs, t.exportMs / t.dumpMs, exportOk ? "ok" : "MISSED",
                t.importMs / t.dumpMs, importOk ? "ok" : "MISSED");
    ok = ok && exportOk && importOk;
  }
  const BookmarkTimes b = TimeBookmarks(rounds, folder);
  const bool bookmarkOk = b.importMs <= 2 * b.sqliteMs;
  std::printf("bookmarks 10000 lines: import %.2f ms, sqlite3 inserts %.2f ms  (%.2fx %s)\n", b.importMs, b.sqliteMs,
              b.importMs / b.sqliteMs, bookmarkOk ? "ok" : "MISSED");
  ok = ok && bookmarkOk;
  Shell("rm -rf '" + folder + "'");
  return ok ? 0 : 1;
}
