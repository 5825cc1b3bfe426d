#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/support/log_capture.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/foundation/resumedb.h"

namespace {

namespace fs = std::filesystem;

fs::path DataDir() { return fs::path(plat::WideToUtf8(plat::AppDataDir())); }

void CloseAll() {
  foundation::recentdb::Close();
  foundation::resumedb::Close();
  foundation::bookmarkdb::Close();
  foundation::playlistdb::CloseForTesting();
}

// Every test starts from empty databases.
class Stores : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAll();
    std::error_code ec;
    for (const char* name : {"recent.db", "resume.db", "bookmark.db", "playlist.db"}) {
      for (const char* companion : {"", "-wal", "-shm", "-journal"})
        fs::remove_all(DataDir() / (std::string(name) + companion), ec);
    }
    for (const auto& e : fs::directory_iterator(DataDir(), ec)) {
      if (e.path().filename().string().find(".db.corrupt-") != std::string::npos) fs::remove_all(e.path(), ec);
    }
    foundation::recentdb::Open();
    foundation::resumedb::Open();
    foundation::bookmarkdb::Open();
  }
  void TearDown() override { CloseAll(); }
};

// Sets one column of every row directly, to make times distinct without waiting.
void Sql(const char* db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open((DataDir() / db).c_str(), &h), SQLITE_OK);
  sqlite3_busy_timeout(h, 3000);
  EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(h);
}

std::vector<std::wstring> Items(const std::wstring& playlist) {
  for (const auto& p : foundation::playlistdb::LoadAll()) {
    if (p.name == playlist) return p.items;
  }
  return {{L"<no playlist>"}};
}

}  // namespace

TEST_F(Stores, RecentKeepsNewestHundredExactPaths) {
  ASSERT_TRUE(foundation::recentdb::IsOpen());
  for (int i = 0; i < 100; ++i) foundation::recentdb::Touch(L"/p/" + std::to_wstring(i));
  // Distinct, older times, so the orders below are defined.
  Sql("recent.db", "UPDATE recent SET last_opened = last_opened - 1000 + CAST(substr(path, 4) AS INTEGER)");
  foundation::recentdb::Touch(L"/p/100");
  auto list = foundation::recentdb::List(1000);
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list.front(), L"/p/100");
  EXPECT_EQ(list.back(), L"/p/1");
  EXPECT_EQ(foundation::recentdb::List(3).size(), 3u);
  Sql("recent.db", "UPDATE recent SET last_opened = last_opened - 10");
  foundation::recentdb::Touch(L"/p/5");
  EXPECT_EQ(foundation::recentdb::List(1).front(), L"/p/5");
  foundation::recentdb::Touch(L"/P/5");
  foundation::recentdb::Touch(L"");
  list = foundation::recentdb::List(1000);
  EXPECT_EQ(list.size(), 100u);  // pruned back to 100 after each touch
  auto has = [](const std::vector<std::wstring>& v, const wchar_t* p) { return std::find(v.begin(), v.end(), p) != v.end(); };
  EXPECT_TRUE(has(list, L"/p/5") && has(list, L"/P/5"));
  EXPECT_FALSE(has(list, L"/p/1"));
  foundation::recentdb::Remove(L"/p/5");
  list = foundation::recentdb::List(1000);
  EXPECT_FALSE(has(list, L"/p/5"));
  EXPECT_TRUE(has(list, L"/P/5"));
}

TEST_F(Stores, PathsAreDataNotSql) {
  const std::wstring odd = L"/x/it's \"q\"; DROP TABLE recent;--/한글 \xDCFF.jpg";
  foundation::recentdb::Touch(odd);
  foundation::bookmarkdb::Add(odd);
  foundation::resumedb::Save(odd, odd);
  EXPECT_EQ(foundation::recentdb::List(5), std::vector<std::wstring>{odd});
  EXPECT_TRUE(foundation::bookmarkdb::Contains(odd));
  EXPECT_EQ(foundation::resumedb::Load(odd), odd);
}

TEST_F(Stores, ResumeKeysAreExactAndPruned) {
  foundation::resumedb::Save(L"/Comics/A.zip", L"/Comics/A.zip::01.jpg");
  EXPECT_EQ(foundation::resumedb::Load(L"/Comics/A.zip"), L"/Comics/A.zip::01.jpg");
  EXPECT_EQ(foundation::resumedb::Load(L"/comics/a.zip"), L"");
  foundation::resumedb::Save(L"/comics/a.zip", L"other");
  EXPECT_EQ(foundation::resumedb::Count(), 2);
  foundation::resumedb::Save(L"/Comics/A.zip", L"/Comics/A.zip::02.jpg");
  EXPECT_EQ(foundation::resumedb::Load(L"/Comics/A.zip"), L"/Comics/A.zip::02.jpg");
  foundation::resumedb::Save(L"", L"x");
  foundation::resumedb::Save(L"/c", L"");
  EXPECT_EQ(foundation::resumedb::Count(), 2);
  for (int i = 0; i < 501; ++i) foundation::resumedb::Save(L"/c/" + std::to_wstring(i), L"p");
  EXPECT_EQ(foundation::resumedb::Count(), 500);
  char buf[foundation::resumedb::kFormatBufferBytes];
  EXPECT_EQ(foundation::resumedb::FormatSql(buf, "LIMIT %d", 500), 9);
  EXPECT_STREQ(buf, "LIMIT 500");
  EXPECT_EQ(foundation::resumedb::FormatSql(buf, "%s", std::string(300, 'a').c_str()), 300);
  EXPECT_EQ(std::string(buf).size(), foundation::resumedb::kFormatBufferBytes - 1);
}

TEST_F(Stores, Bookmarks) {
  EXPECT_TRUE(foundation::bookmarkdb::Add(L"/b"));
  EXPECT_TRUE(foundation::bookmarkdb::Add(L"/a"));
  EXPECT_TRUE(foundation::bookmarkdb::Add(L"/c"));
  EXPECT_FALSE(foundation::bookmarkdb::Add(L"/a"));
  EXPECT_FALSE(foundation::bookmarkdb::Add(L""));
  Sql("bookmark.db", "UPDATE bookmarks SET added = 100 WHERE path = '/c'");
  EXPECT_EQ(foundation::bookmarkdb::List(), (std::vector<std::wstring>{L"/a", L"/b", L"/c"}));
  EXPECT_TRUE(foundation::bookmarkdb::Contains(L"/a"));
  EXPECT_FALSE(foundation::bookmarkdb::Contains(L"/A"));
  EXPECT_TRUE(foundation::bookmarkdb::Remove(L"/a"));
  EXPECT_FALSE(foundation::bookmarkdb::Remove(L"/a"));
}

TEST_F(Stores, PlaylistNamesAndItems) {
  EXPECT_EQ(foundation::playlistdb::Create(L"Favourites"), L"Favourites");
  EXPECT_EQ(foundation::playlistdb::Create(L"Favourites"), L"Favourites (2)");
  EXPECT_EQ(foundation::playlistdb::Create(L"Favourites"), L"Favourites (3)");
  EXPECT_EQ(foundation::playlistdb::Create(L"favourites"), L"favourites");
  EXPECT_EQ(foundation::playlistdb::Create(L""), L"");
  EXPECT_EQ(foundation::playlistdb::Create(L"Trip"), L"Trip");
  EXPECT_EQ(foundation::playlistdb::Create(L"Work"), L"Work");
  EXPECT_EQ(foundation::playlistdb::Rename(L"Trip", L"Trip"), L"Trip");
  EXPECT_EQ(foundation::playlistdb::Rename(L"Trip", L"Work"), L"Work (2)");
  EXPECT_EQ(foundation::playlistdb::Rename(L"Nope", L"X"), L"");
  EXPECT_EQ(foundation::playlistdb::AddItems(L"Work (2)", {L"a.jpg", L"a.jpg", L"b.jpg", L""}), 2);
  EXPECT_EQ(foundation::playlistdb::AddItems(L"Work (2)", {L"a.jpg", L"b.jpg"}), 0);
  EXPECT_EQ(foundation::playlistdb::AddItems(L"Nope", {L"a.jpg"}), -1);
  EXPECT_EQ(Items(L"Work (2)"), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
  const auto all = foundation::playlistdb::LoadAll();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.front().name, L"Favourites");
  EXPECT_EQ(all.back().name, L"Work");  // order of creation, renaming keeps the place
  EXPECT_EQ(all[4].name, L"Work (2)");
  EXPECT_TRUE(foundation::playlistdb::Delete(L"Work (2)"));
  EXPECT_FALSE(foundation::playlistdb::Delete(L"Work (2)"));
  EXPECT_EQ(foundation::playlistdb::Create(L"Work (2)"), L"Work (2)");
  EXPECT_TRUE(Items(L"Work (2)").empty());  // the items went with the playlist
}

TEST_F(Stores, PlaylistReorderAndRemoveGuardTheirItem) {
  foundation::playlistdb::Create(L"L");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"L", {L"A", L"B", L"C", L"D"}), 4);
  const std::wstring a = L"A", b = L"B";
  EXPECT_FALSE(foundation::playlistdb::Reorder(L"L", 0, 2, &b));
  EXPECT_TRUE(foundation::playlistdb::Reorder(L"L", 0, 2, &a));
  EXPECT_EQ(Items(L"L"), (std::vector<std::wstring>{L"B", L"C", L"A", L"D"}));
  EXPECT_TRUE(foundation::playlistdb::Reorder(L"L", 3, 0, nullptr));
  EXPECT_EQ(Items(L"L"), (std::vector<std::wstring>{L"D", L"B", L"C", L"A"}));
  EXPECT_FALSE(foundation::playlistdb::Reorder(L"L", 4, 0, nullptr));
  EXPECT_TRUE(foundation::playlistdb::Reorder(L"L", 1, 1, nullptr));
  EXPECT_FALSE(foundation::playlistdb::RemoveItemAt(L"L", 1, &a));
  EXPECT_EQ(Items(L"L").size(), 4u);
  EXPECT_TRUE(foundation::playlistdb::RemoveItemAt(L"L", 1, &b));
  EXPECT_FALSE(foundation::playlistdb::RemoveItemAt(L"L", 3, nullptr));
  EXPECT_EQ(Items(L"L"), (std::vector<std::wstring>{L"D", L"C", L"A"}));
  EXPECT_EQ(foundation::playlistdb::AddItems(L"L", {L"E"}), 1);
  EXPECT_EQ(Items(L"L").back(), L"E");
}

TEST_F(Stores, PlaylistRemovePathsTakesEveryMatchInOneChange) {
  foundation::playlistdb::Create(L"L");
  foundation::playlistdb::Create(L"M");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"L", {L"A", L"B", L"C", L"D"}), 4);
  ASSERT_EQ(foundation::playlistdb::AddItems(L"M", {L"B"}), 1);
  EXPECT_EQ(foundation::playlistdb::RemovePaths(L"L", {L"B", L"D", L"b", L"Z"}), 2);  // exact strings only
  EXPECT_EQ(Items(L"L"), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(Items(L"M"), std::vector<std::wstring>{L"B"});  // another playlist keeps its own
  EXPECT_EQ(foundation::playlistdb::RemovePaths(L"L", {L"Z"}), 0);
  EXPECT_EQ(foundation::playlistdb::RemovePaths(L"Nope", {L"A"}), -1);
  // A refused delete leaves every item in place.
  Sql("playlist.db", "CREATE TRIGGER no_c BEFORE DELETE ON items WHEN OLD.path = 'C' BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(foundation::playlistdb::RemovePaths(L"L", {L"A", L"C"}), -1);
  EXPECT_EQ(Items(L"L"), (std::vector<std::wstring>{L"A", L"C"}));
  EXPECT_EQ(foundation::playlistdb::AddItems(L"L", {L"E"}), 1);
  EXPECT_EQ(Items(L"L").back(), L"E");
}

TEST_F(Stores, PlaylistRemovePathsAndReadGivesTheItemsLeftInOrder) {
  foundation::playlistdb::Create(L"L");
  ASSERT_EQ(foundation::playlistdb::AddItems(L"L", {L"A", L"B", L"C", L"D", L"E"}), 5);
  ASSERT_TRUE(foundation::playlistdb::Reorder(L"L", 0, 4, nullptr));  // B C D E A: the order is the store's
  // The caller's list is partly stale (an item the store does not hold at that place, a case
  // that differs, one item too many): the items left are the store's all the same.
  ASSERT_EQ(foundation::playlistdb::AddItems(L"L", {L"\u00e9t\u00e9", L"F"}), 2);  // B C D E A été F
  const std::vector<std::wstring> stale = {L"B", L"C", L"X", L"E", L"A", L"\u00e9t\u00e9", L"f", L"G"};
  std::vector<std::wstring> known = stale, left, none;
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"L", {L"C", L"A", L"z"}, known, left), 2);
  EXPECT_EQ(left, (std::vector<std::wstring>{L"B", L"D", L"E", L"\u00e9t\u00e9", L"F"}));
  EXPECT_EQ(Items(L"L"), left);
  // The rows the caller's list held at their places were taken from it; the others were read.
  EXPECT_EQ(known.size(), stale.size());
  for (std::size_t i : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) EXPECT_TRUE(known[i].empty()) << i;
  for (std::size_t i : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{6}, std::size_t{7}})
    EXPECT_EQ(known[i], stale[i]) << i;
  // Nothing matched: every item, nothing changed, the caller's list untouched; an unknown
  // playlist: none, not a failure.
  const std::vector<std::wstring> now = left;
  known = now;
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"L", {L"Z"}, none, left), 0);
  EXPECT_EQ(left, now);
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"L", {L"Z"}, known, left), 0);
  EXPECT_EQ(left, now);
  EXPECT_EQ(known, now);
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"Nope", {L"B"}, known, left), 0);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(known, now);
  // A refused delete: a failure, every item in place, the lists given untouched.
  Sql("playlist.db", "CREATE TRIGGER no_d BEFORE DELETE ON items WHEN OLD.path = 'D' BEGIN SELECT RAISE(ABORT, 'no'); END");
  left = {L"kept"};
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"L", {L"B", L"D"}, known, left), -1);
  EXPECT_EQ(left, std::vector<std::wstring>{L"kept"});
  EXPECT_EQ(known, now);
  EXPECT_EQ(Items(L"L"), now);
}

TEST_F(Stores, FailedChangeRollsBack) {
  foundation::playlistdb::Create(L"L");
  // A trigger makes the third insert fail: the two before it must not stay.
  Sql("playlist.db",
      "CREATE TRIGGER no_c BEFORE INSERT ON items WHEN NEW.path = 'C' BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(foundation::playlistdb::AddItems(L"L", {L"A", L"B", L"C"}), -1);
  EXPECT_TRUE(Items(L"L").empty());
  EXPECT_EQ(foundation::playlistdb::AddItems(L"L", {L"A", L"B"}), 2);
}

// The files whose names begin with `name` + ".corrupt-", with their contents.
std::vector<std::pair<std::string, std::string>> SetAside(const std::string& name) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : fs::directory_iterator(DataDir())) {
    const std::string leaf = e.path().filename().string();
    if (leaf.rfind(name + ".corrupt-", 0) != 0) continue;
    std::string bytes;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    } else {
      bytes = "<folder>";
    }
    out.emplace_back(leaf, bytes);
  }
  return out;
}

TEST_F(Stores, DamagedStoresAreSetAsideAndStartFresh) {
  CloseAll();
  std::error_code ec;
  for (const char* name : {"recent.db", "resume.db", "bookmark.db", "playlist.db"}) fs::remove_all(DataDir() / name, ec);
  fs::create_directories(DataDir() / "recent.db", ec);  // a folder where the file belongs
  std::ofstream(DataDir() / "resume.db", std::ios::binary) << std::string(4096, 'r');  // not a database
  std::ofstream(DataDir() / "bookmark.db", std::ios::binary) << std::string(4096, 'x');
  std::ofstream(DataDir() / "playlist.db", std::ios::binary) << std::string(4096, 'y');
  LogCapture log;
  foundation::recentdb::Open();
  foundation::resumedb::Open();
  foundation::bookmarkdb::Open();
  // Every store works again at once.
  ASSERT_TRUE(foundation::recentdb::IsOpen()) << log.Text();
  ASSERT_TRUE(foundation::resumedb::IsOpen());
  ASSERT_TRUE(foundation::bookmarkdb::IsOpen());
  foundation::recentdb::Touch(L"/p");
  EXPECT_EQ(foundation::recentdb::List(10), std::vector<std::wstring>{L"/p"});
  foundation::resumedb::Save(L"/c", L"/c/1.jpg");
  EXPECT_EQ(foundation::resumedb::Load(L"/c"), L"/c/1.jpg");
  EXPECT_TRUE(foundation::bookmarkdb::Add(L"/p"));
  EXPECT_EQ(foundation::playlistdb::Create(L"L"), L"L");
  // What was there is kept, never deleted.
  const std::pair<const char*, std::string> kept[] = {{"recent.db", "<folder>"},
                                                      {"resume.db", std::string(4096, 'r')},
                                                      {"bookmark.db", std::string(4096, 'x')},
                                                      {"playlist.db", std::string(4096, 'y')}};
  for (const auto& [name, bytes] : kept) {
    const auto aside = SetAside(name);
    ASSERT_EQ(aside.size(), 1u) << name;
    EXPECT_EQ(aside[0].second, bytes) << name;
  }
  const std::string& text = log.Text();
  EXPECT_NE(text.find("[recent] db damaged (not a file) — set aside as "), std::string::npos) << text;
  EXPECT_NE(text.find("[bookmark] db damaged (file is not a database) — set aside as "), std::string::npos) << text;
  EXPECT_NE(text.find("[resume] db ready"), std::string::npos);
  // The next start finds the fresh stores as they were left.
  CloseAll();
  foundation::recentdb::Open();
  EXPECT_EQ(foundation::recentdb::List(10), std::vector<std::wstring>{L"/p"});
  EXPECT_EQ(SetAside("recent.db").size(), 1u);
}

// Runs `child` in a process of its own (forked with no store open here) and gives its exit
// code, -1 when it did not exit.
int InChildProcess(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What another process reads of the playlist store with a read-only connection of its own:
// the number of items of `name` times ten, plus one when the file keeps a write-ahead log.
int ReadElsewhere(const char* name) {
  return InChildProcess([name] {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2((DataDir() / "playlist.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 255;
    sqlite3_busy_timeout(h, 3000);
    int out = 254;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT count(*) FROM items JOIN playlists p ON p.id = list_id WHERE p.name = ?", -1,
                           &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = sqlite3_column_int(st, 0) * 10;
    sqlite3_finalize(st);
    if (out != 254 && sqlite3_prepare_v2(h, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "wal")
      out += 1;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
  });
}

// The playlist store commits to a write-ahead log: what a process committed before it died is
// there for the next one, other processes read the store while it is open and after it was
// left, and each change is seen elsewhere as soon as it commits.
TEST_F(Stores, PlaylistCommitsSurviveACrashAndOtherProcessesReadThem) {
  CloseAll();
  // A process that commits and dies without closing: its log stays beside the store.
  EXPECT_EQ(InChildProcess([] {
              if (foundation::playlistdb::Create(L"Crash") != L"Crash") return 1;
              if (foundation::playlistdb::AddItems(L"Crash", {L"/a", L"/b"}) != 2) return 2;
              return fs::exists(DataDir() / "playlist.db-wal") ? 0 : 3;
            }),
            0);
  EXPECT_TRUE(fs::exists(DataDir() / "playlist.db-wal"));
  EXPECT_EQ(ReadElsewhere("Crash"), 21);
  EXPECT_EQ(Items(L"Crash"), (std::vector<std::wstring>{L"/a", L"/b"}));
  // This process's store open: every commit is read elsewhere at once.
  EXPECT_EQ(foundation::playlistdb::AddItems(L"Crash", {L"/c"}), 1);
  EXPECT_EQ(ReadElsewhere("Crash"), 31);
  std::vector<std::wstring> known, left;
  EXPECT_EQ(foundation::playlistdb::RemovePathsAndRead(L"Crash", {L"/a"}, known, left), 1);
  EXPECT_EQ(ReadElsewhere("Crash"), 21);
  // Closed: the log is folded into the store and removed, which still reads elsewhere.
  foundation::playlistdb::CloseForTesting();
  EXPECT_FALSE(fs::exists(DataDir() / "playlist.db-wal"));
  EXPECT_EQ(ReadElsewhere("Crash"), 21);
}

// The recent store, written at every open, commits to a write-ahead log too: a touch of a
// process that dies is kept, and another process reads it while the store is open.
TEST_F(Stores, RecentTouchesGoToTheLogAndSurviveACrash) {
  CloseAll();
  EXPECT_EQ(InChildProcess([] {
              foundation::recentdb::Open();
              foundation::recentdb::Touch(L"/crash/a.jpg");
              return fs::exists(DataDir() / "recent.db-wal") ? 0 : 3;
            }),
            0);
  auto readElsewhere = [] {
    return InChildProcess([] {
      sqlite3* h = nullptr;
      if (sqlite3_open_v2((DataDir() / "recent.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 255;
      sqlite3_busy_timeout(h, 3000);
      int out = 254;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(h, "SELECT count(*) FROM recent", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_int(st, 0) * 10;
      sqlite3_finalize(st);
      if (out != 254 && sqlite3_prepare_v2(h, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW &&
          std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "wal")
        out += 1;
      sqlite3_finalize(st);
      sqlite3_close(h);
      return out;
    });
  };
  EXPECT_EQ(readElsewhere(), 11);
  foundation::recentdb::Open();
  EXPECT_EQ(foundation::recentdb::List(10), std::vector<std::wstring>{L"/crash/a.jpg"});
  foundation::recentdb::Touch(L"/crash/b.jpg");
  EXPECT_EQ(readElsewhere(), 21);
  foundation::recentdb::Close();
  EXPECT_FALSE(fs::exists(DataDir() / "recent.db-wal"));
  EXPECT_EQ(readElsewhere(), 21);
}

// A damaged playlist store goes aside with its log, untouched, so the fresh store never takes
// up a log that belonged to the old file.
TEST_F(Stores, ADamagedPlaylistStoreGoesAsideWithItsLog) {
  CloseAll();
  // A process that committed and died: its commits are in the log beside the store.
  ASSERT_EQ(InChildProcess([] {
              return foundation::playlistdb::Create(L"Old") == L"Old" &&
                             foundation::playlistdb::AddItems(L"Old", {L"/o"}) == 1
                         ? 0
                         : 1;
            }),
            0);
  auto read = [](const char* leaf) {
    std::ifstream in(DataDir() / leaf, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string log0 = read("playlist.db-wal");
  ASSERT_FALSE(log0.empty());
  std::ofstream(DataDir() / "playlist.db", std::ios::binary) << std::string(4096, 'y');
  const std::string main0 = read("playlist.db");
  LogCapture log;
  EXPECT_EQ(foundation::playlistdb::Create(L"Fresh"), L"Fresh");
  EXPECT_EQ(foundation::playlistdb::AddItems(L"Fresh", {L"/f"}), 1);
  EXPECT_TRUE(log.Has("[playlist] db damaged (file is not a database) — set aside as ")) << log.Text();
  std::map<std::string, std::string> aside;
  for (auto& [leaf, bytes] : SetAside("playlist.db")) aside[leaf] = bytes;
  ASSERT_GE(aside.size(), 2u);
  const std::string stem = aside.begin()->first;
  EXPECT_EQ(aside[stem], main0);
  EXPECT_EQ(aside[stem + "-wal"], log0);
  // The fresh store holds only what was written to it, now and after a new start.
  foundation::playlistdb::CloseForTesting();
  EXPECT_EQ(Items(L"Fresh"), std::vector<std::wstring>{L"/f"});
  EXPECT_EQ(Items(L"Old"), std::vector<std::wstring>{L"<no playlist>"});
  EXPECT_EQ(ReadElsewhere("Fresh"), 11);
}

TEST_F(Stores, UnopenableStoreIsDisabledForTheRun) {
  CloseAll();
  std::error_code ec;
  fs::remove_all(DataDir() / "recent.db", ec);
  fs::create_symlink("recent.db", DataDir() / "recent.db", ec);  // a link to itself: nothing can open it
  ASSERT_FALSE(ec);
  LogCapture log;
  foundation::recentdb::Open();
  EXPECT_FALSE(foundation::recentdb::IsOpen());
  foundation::recentdb::Touch(L"/p");
  EXPECT_TRUE(foundation::recentdb::List(10).empty());
  // Disabled for the run: a later Open does not try again.
  fs::remove(DataDir() / "recent.db", ec);
  foundation::recentdb::Open();
  EXPECT_FALSE(foundation::recentdb::IsOpen());
  EXPECT_TRUE(log.Has("[recent] db open failed — disabled")) << log.Text();
  EXPECT_TRUE(SetAside("recent.db").empty());
}

// The objects a store file holds, as "type name: sql", in name order.
std::vector<std::string> SchemaOf(const char* db) {
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2((DataDir() / db).c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name", -1, &st,
                       nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + ": " +
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

TEST_F(Stores, NewStoresHoldTheWholeSchema) {
  foundation::playlistdb::EnsureOpen();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"recent.db",
       {"index idx_last: CREATE INDEX idx_last ON recent(last_opened DESC)",
        "table recent: CREATE TABLE recent(path TEXT PRIMARY KEY, last_opened INTEGER NOT NULL)"}},
      {"bookmark.db", {"table bookmarks: CREATE TABLE bookmarks(path TEXT PRIMARY KEY, added INTEGER NOT NULL)"}},
      {"resume.db",
       {"index idx_resume_updated: CREATE INDEX idx_resume_updated ON resume(updated DESC)",
        "table resume: CREATE TABLE resume(container TEXT PRIMARY KEY, last_path TEXT NOT NULL, updated INTEGER NOT "
        "NULL)"}},
      {"playlist.db",
       {"index idx_items_list_pos: CREATE INDEX idx_items_list_pos ON items(list_id, pos)",
        "table items: CREATE TABLE items(id INTEGER PRIMARY KEY, list_id INTEGER NOT NULL REFERENCES playlists(id) "
        "ON DELETE CASCADE, pos INTEGER NOT NULL, path TEXT NOT NULL)",
        "table playlists: CREATE TABLE playlists(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, pos INTEGER NOT "
        "NULL)"}},
  };
  for (const auto& [db, schema] : cases) EXPECT_EQ(SchemaOf(db), schema) << db;
}

// A store written before (its statements one by one, here without its index) or left empty
// opens with its rows and gains what its schema lacks.
TEST_F(Stores, OlderAndEmptyFilesOpen) {
  CloseAll();
  std::error_code ec;
  fs::remove(DataDir() / "recent.db", ec);
  Sql("recent.db", "CREATE TABLE recent(path TEXT PRIMARY KEY, last_opened INTEGER NOT NULL)");
  Sql("recent.db", "INSERT INTO recent VALUES('/old', 5)");
  fs::remove(DataDir() / "bookmark.db", ec);
  std::ofstream(DataDir() / "bookmark.db", std::ios::binary).flush();
  foundation::recentdb::Open();
  foundation::bookmarkdb::Open();
  EXPECT_EQ(foundation::recentdb::List(10), std::vector<std::wstring>{L"/old"});
  EXPECT_EQ(SchemaOf("recent.db").size(), 2u);
  EXPECT_TRUE(foundation::bookmarkdb::Add(L"/b"));
  EXPECT_EQ(foundation::bookmarkdb::List(), std::vector<std::wstring>{L"/b"});
  EXPECT_TRUE(SetAside("recent.db").empty());
  EXPECT_TRUE(SetAside("bookmark.db").empty());
}

// The schema is one transaction: when a later statement fails, the earlier ones leave
// nothing behind, and the store is disabled.
TEST_F(Stores, FailedSchemaLeavesTheFileAsItWas) {
  CloseAll();
  std::error_code ec;
  fs::remove(DataDir() / "recent.db", ec);
  Sql("recent.db", "CREATE TABLE idx_last(x)");  // the index's name taken by a table
  LogCapture log;
  foundation::recentdb::Open();
  EXPECT_FALSE(foundation::recentdb::IsOpen());
  EXPECT_TRUE(log.Has("[recent] db schema failed — disabled")) << log.Text();
  EXPECT_EQ(SchemaOf("recent.db"), std::vector<std::string>{"table idx_last: CREATE TABLE idx_last(x)"});
}

TEST_F(Stores, EightThreadsAtOnce) {
  foundation::playlistdb::Create(L"Shared");
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::wstring path = L"/t" + std::to_wstring(t) + L"/" + std::to_wstring(i);
        foundation::recentdb::Touch(path);
        foundation::resumedb::Save(L"/t" + std::to_wstring(t), path);
        foundation::bookmarkdb::Add(path);
        foundation::playlistdb::AddItems(L"Shared", {path});
        foundation::recentdb::List(10);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(foundation::recentdb::List(1000).size(), 100u);
  EXPECT_EQ(foundation::resumedb::Count(), kThreads);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(foundation::resumedb::Load(L"/t" + std::to_wstring(t)),
              L"/t" + std::to_wstring(t) + L"/" + std::to_wstring(kPerThread - 1));
  }
  EXPECT_EQ(foundation::bookmarkdb::List().size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(Items(L"Shared").size(), static_cast<size_t>(kThreads * kPerThread));
}
