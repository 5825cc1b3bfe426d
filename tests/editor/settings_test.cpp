// The editor's settings: each reading rule, the merged lists (also from several processes at
// once and with the lock held elsewhere), the recent emoji, and the names of new saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/base/editor_settings.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using editorsettings::EditorPrefs;

// The caller owns the key and has to close it with RegCloseKey.
HKEY EditorKey() { return editorsettings::OpenKeyForWrite(); }

// Writes straight to the registry, past the rules of EditorPrefs, so that values out of range can
// be stored.
void SetDword(const wchar_t* name, DWORD v) {
  HKEY k = EditorKey();
  plat::RegSetDword(k, name, v);
  RegCloseKey(k);
}
// The type can be given so that a folder can also be stored as REG_EXPAND_SZ.
void SetString(const wchar_t* name, const std::wstring& v, DWORD type = REG_SZ) {
  HKEY k = EditorKey();
  plat::RegSetString(k, name, v, type);
  RegCloseKey(k);
}
void SetQword(const wchar_t* name, QWORD v) {
  HKEY k = EditorKey();
  plat::RegSetQword(k, name, v);
  RegCloseKey(k);
}
// Deletes the key with all its values, so the next Load finds nothing but defaults.
void ClearEditorKey() { RegDeleteTreeW(HKEY_CURRENT_USER, editorsettings::kEditorKey); }

class EditorSettings : public ::testing::Test {
 protected:
  void SetUp() override { ClearEditorKey(); }
  void TearDown() override { ClearEditorKey(); }
};

// One rule of reading: store puts the raw value into the registry and holds judges the result of
// Load. Both are plain function pointers, so the lambdas in the table can't capture anything.
struct ReadCase {
  const char* name;
  void (*store)();
  bool (*holds)(const EditorPrefs&);
};

// Amounts and choices are treated differently. Quality and sizes are pulled to the nearest limit:
// 250 reads as 100, and 0xFFFFFFF0, negative as a signed number, reads as 1. An unknown format or
// background leaves the default. A value of the wrong type counts as absent, so quality stays 90.
// In the last row a record needs a bar and a name of 1 to 31 characters, which only M1|a has.
const ReadCase kReadCases[] = {
    {"quality 0 reads as 1", [] { SetDword(L"ImageQuality", 0); }, [](const EditorPrefs& p) { return p.imageQuality == 1; }},
    {"quality 250 reads as 100", [] { SetDword(L"ImageQuality", 250); },
     [](const EditorPrefs& p) { return p.imageQuality == 100; }},
    {"negative quality reads as 1", [] { SetDword(L"ImageQuality", 0xFFFFFFF0u); },
     [](const EditorPrefs& p) { return p.imageQuality == 1; }},
    {"format 7 is kept out", [] { SetDword(L"ImageFormat", 7); }, [](const EditorPrefs& p) { return p.imageFormat == 0; }},
    {"format 3 is taken", [] { SetDword(L"ImageFormat", 3); }, [](const EditorPrefs& p) { return p.imageFormat == 3; }},
    {"a quality stored as text is ignored", [] { SetString(L"ImageQuality", L"50"); },
     [](const EditorPrefs& p) { return p.imageQuality == 90; }},
    {"a qword is no dword", [] { SetQword(L"ImageFormat", 2); }, [](const EditorPrefs& p) { return p.imageFormat == 0; }},
    {"a blank folder gives Pictures/Pellavo", [] { SetString(L"SaveFolder", L" \t \r\n"); },
     [](const EditorPrefs& p) { return p.saveFolder == plat::PicturesDir() + L"/Pellavo"; }},
    {"a folder is trimmed", [] { SetString(L"SaveFolder", L"  /srv/out \t"); },
     [](const EditorPrefs& p) { return p.saveFolder == L"/srv/out"; }},
    {"an expandable folder is taken as written", [] { SetString(L"SaveFolder", L"$HOME/x", REG_EXPAND_SZ); },
     [](const EditorPrefs& p) { return p.saveFolder == L"$HOME/x"; }},
    {"a blank template gives the default", [] { SetString(L"FileNameTemplate", L"   "); },
     [](const EditorPrefs& p) { return p.fileNameTemplate == editorsettings::kDefaultTemplate; }},
    {"sizes are clamped", [] { SetDword(L"EditorNewWidth", 0); SetDword(L"EditorNewHeight", 20000); },
     [](const EditorPrefs& p) { return p.newWidth == 1 && p.newHeight == 16383; }},
    {"background 4 is kept out", [] { SetDword(L"EditorNewBackground", 4); },
     [](const EditorPrefs& p) { return p.newBackground == 0; }},
    {"icon size 3 gives 1", [] { SetDword(L"EditorToolbarIconSize", 3); },
     [](const EditorPrefs& p) { return p.toolbarIconSize == 1; }},
    {"Pen|x is refused as the last tool", [] { SetString(L"EditorLastTool", L"Pen|x"); },
     [](const EditorPrefs& p) { return p.lastTool.empty(); }},
    {"a last tool of 32 characters is refused", [] { SetString(L"EditorLastTool", std::wstring(32, L'a')); },
     [](const EditorPrefs& p) { return p.lastTool.empty(); }},
    {"Blur is taken as the last tool", [] { SetString(L"EditorLastTool", L"Blur"); },
     [](const EditorPrefs& p) { return p.lastTool == L"Blur"; }},
    {"40 style records keep their first 32",
     [] {
       // The separator goes between records only, giving T0|1;T1|1 and so on up to T39|1; the
       // reader keeps T0 to T31.
       std::wstring list;
       for (int i = 0; i < 40; ++i) list += (i ? L";" : L"") + std::wstring(L"T") + std::to_wstring(i) + L"|1";
       SetString(L"EditorStyles", list);
     },
     [](const EditorPrefs& p) {
       std::vector<std::wstring> r;
       editorsettings::SplitList(p.stylesCache, r);
       return r.size() == 32 && r.front() == L"T0|1" && r.back() == L"T31|1";
     }},
    {"records without a name are dropped", [] { SetString(L"EditorWindowPlace", L";;|x;M1|a;" + std::wstring(32, L'n') + L"|b;nobar"); },
     [](const EditorPrefs& p) { return p.windowPlaceCache == L"M1|a"; }},
};

// Does the same clearing as EditorSettings, since a parameterized test needs a fixture that also
// carries the parameter.
class EditorSettingsReading : public ::testing::TestWithParam<ReadCase> {
 protected:
  void SetUp() override { ClearEditorKey(); }
  void TearDown() override { ClearEditorKey(); }
};

// The value is stored before Load, and the prefs object is new, so the first Load has to bring its
// generation to 1.
TEST_P(EditorSettingsReading, FollowsItsRule) {
  GetParam().store();
  EditorPrefs p;
  p.Load();
  EXPECT_TRUE(GetParam().holds(p)) << GetParam().name;
  EXPECT_EQ(p.generation, 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, EditorSettingsReading, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           // Test names may hold only letters, digits and underscores, so "Pen|x
                           // is" becomes "Pen_x_is". The cast is needed because isalnum is
                           // undefined for negative char values.
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

// Reads the registry and not the cache of an EditorPrefs. ReadString leaves its target alone when
// it fails, so a missing value comes back as an empty string.
std::wstring Stored(const wchar_t* name) {
  std::wstring v;
  editorsettings::ReadString(name, v);
  return v;
}

// The merge compares names without regard to case: Pen replaces pen|old and moves to the front,
// while Line and Rect keep their order. The registry and the cache must agree afterwards.
TEST_F(EditorSettings, AStyleGoesFirstAndReplacesItsNameInAnyCase) {
  SetString(L"EditorStyles", L"Line|1;pen|old;Rect|2");
  EditorPrefs p;
  p.Load();
  const int before = p.generation;
  p.SaveStyleRecord(L"Pen", L"Pen|new");
  EXPECT_EQ(Stored(L"EditorStyles"), L"Pen|new;Line|1;Rect|2");
  EXPECT_EQ(p.stylesCache, L"Pen|new;Line|1;Rect|2");
  EXPECT_EQ(p.generation, before + 1);
  // The same list again changes nothing the windows would reload.
  p.SaveStyleRecord(L"pen", L"Pen|new");
  // The name differs in case but the resulting list is the same, so the generation stays and no
  // reload is triggered.
  EXPECT_EQ(p.generation, before + 1);
}

TEST_F(EditorSettings, ListsOfTenThousandRecordsAreCutToTheirLimit) {
  std::wstring list;
  // All the records share the name x. Reading cuts the list to its limit but doesn't merge records
  // of the same name, so 32 styles and 8 places remain.
  for (int i = 0; i < 10000; ++i) list += L"x|;";
  SetString(L"EditorWindowPlace", list);
  SetString(L"EditorStyles", list);
  EditorPrefs p;
  p.Load();
  std::vector<std::wstring> records;
  editorsettings::SplitList(p.stylesCache, records);
  EXPECT_EQ(records.size(), 32u);
  editorsettings::SplitList(p.windowPlaceCache, records);
  EXPECT_EQ(records.size(), 8u);
  p.SaveWindowPlace(L"M|1");
  editorsettings::SplitList(Stored(L"EditorWindowPlace"), records);
  // The new record takes the first place and pushes the last one out, so M|1 is followed by seven
  // of the old eight.
  EXPECT_EQ(records, (std::vector<std::wstring>{L"M|1", L"x|", L"x|", L"x|", L"x|", L"x|", L"x|", L"x|"}));
}

TEST_F(EditorSettings, ARefusedRecordWritesNothing) {
  SetString(L"EditorStyles", L"Line|1");
  EditorPrefs p;
  // A semicolon inside a record would split it in two when the list is read again.
  p.SaveStyleRecord(L"Pen", L"Pen|a;b");
  p.SaveStyleRecord(L"Pen", L"Line|2");  // another tool's record
  p.SaveStyleRecord(L"", L"|2");
  p.SaveWindowPlace(L";");
  EXPECT_EQ(Stored(L"EditorStyles"), L"Line|1");
  EXPECT_EQ(Stored(L"EditorWindowPlace"), L"");
  std::wstring list = L"A|1";
  // The caller's list has to stay as it was when the merge is refused.
  EXPECT_FALSE(editorsettings::MergeRecord(list, L";", 8));
  EXPECT_EQ(list, L"A|1");
}

TEST_F(EditorSettings, EveryListMergedByProcessesAtOnceKeepsEachRecord) {
  // Six processes, five tool styles each, all at once: the lock keeps every record.
  std::vector<std::thread> runs;
  // Sized before the threads start, so each thread writes to an element of its own and nothing has
  // to be locked here.
  std::vector<int> codes(6, -1);
  for (int p = 0; p < 6; ++p) {
    runs.emplace_back([p, &codes] {
      std::string script;
      for (int r = 0; r < 5; ++r) {
        const std::string name = "T" + std::to_string(p * 5 + r);
        // The && ends a process's chain at the first merge that fails, and that failure becomes
        // its exit code. The closing "true" only completes the last &&.
        script += "'" + testtool::Program("pellavo-editor-prefs") + "' merge-style " + name + " '" + name + "|x' && ";
      }
      script += "true";
      codes[p] = std::system(script.c_str());
    });
  }
  for (auto& t : runs) t.join();
  for (int c : codes) EXPECT_EQ(c, 0);
  std::vector<std::wstring> records;
  editorsettings::SplitList(Stored(L"EditorStyles"), records);
  // 6 * 5 = 30 stays below the limit of 32, so a missing record means a lost update and not a cut
  // list.
  EXPECT_EQ(records.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    // The order depends on which process came first, so the records are looked up by name.
    EXPECT_EQ(editorsettings::FindRecord(Stored(L"EditorStyles"), L"T" + std::to_wstring(i)), L"T" + std::to_wstring(i) + L"|x");
  }
}

TEST_F(EditorSettings, AMergeWaitsForTheLockAtMostTwoSecondsThenWrites) {
  editortest::ClearLogFolder();
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  // The lock has to be held for longer than the merge waits; with a shorter hold the merge would
  // get the lock and the warning would never be logged.
  const std::string cmd = "'" + testtool::Program("pellavo-editor-prefs") + "' hold-lock 3500";
  FILE* holder = popen(cmd.c_str(), "r");
  ASSERT_TRUE(holder);
  char word[16] = {};
  // Blocks until the tool reports that it has the lock. Without this the merge could run first and
  // find the lock free.
  ASSERT_TRUE(std::fgets(word, sizeof word, holder));
  EXPECT_STREQ(word, "held\n");
  EditorPrefs p;
  p.SaveWindowPlace(L"M1|10,10");
  // Losing the wait must not lose the record: it is written without the lock.
  EXPECT_EQ(Stored(L"EditorWindowPlace"), L"M1|10,10");
  EXPECT_TRUE(editortest::HasMessage("[Settings] 목록 잠금 대기 실패(258) — 잠금 없이 기록"));
  // Waits for the holder to exit, so the lock is free again before the next test.
  EXPECT_EQ(pclose(holder), 0);
  editorlog::Close();
}

TEST_F(EditorSettings, SeventeenEmojiPushesKeepSixteenNewestFirst) {
  std::vector<std::wstring> list;
  // Each push goes to the front, so the seventeenth drops e1 and leaves e17 to e2.
  for (int i = 1; i <= 17; ++i) editorsettings::PushEmojiRecent(L"e" + std::to_wstring(i), &list);
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list.front(), L"e17");
  EXPECT_EQ(list.back(), L"e2");
  // An emoji already in the list moves to the front instead of appearing twice.
  editorsettings::PushEmojiRecent(L"e5", &list);
  EXPECT_EQ(list.size(), 16u);
  EXPECT_EQ(list.front(), L"e5");
  EXPECT_EQ(std::count(list.begin(), list.end(), L"e5"), 1);
  // The semicolon separates records, so this text is refused. The list handed in comes back empty,
  // but the stored one is untouched, as the load below shows.
  editorsettings::PushEmojiRecent(L"a;b", &list);
  EXPECT_TRUE(list.empty());
  std::vector<std::wstring> loaded;
  editorsettings::LoadEmojiRecent(loaded);
  EXPECT_EQ(loaded.front(), L"e5");
}

TEST_F(EditorSettings, RegistryReadsRefuseWrongTypesAndEmptyTexts) {
  // An empty text counts as no value: the read fails and the caller's default is kept. The same
  // goes for a qword where a dword is asked for.
  SetString(L"Empty", L"");
  SetQword(L"Wide", 5);
  std::wstring text = L"kept";
  EXPECT_FALSE(editorsettings::ReadString(L"Empty", text));
  EXPECT_EQ(text, L"kept");
  DWORD v = 7;
  EXPECT_FALSE(editorsettings::ReadDword(L"Wide", v));
  EXPECT_EQ(v, 7u);
  HKEY k = EditorKey();
  // Written with the raw call because it is a block of 65538 bytes without a terminator, which a
  // string helper would not produce.
  const std::vector<BYTE> big(65538, 'a');
  RegSetValueExW(k, L"Huge", 0, REG_SZ, big.data(), static_cast<DWORD>(big.size()));
  RegCloseKey(k);
  EXPECT_FALSE(editorsettings::ReadString(L"Huge", text));
}

// A fixed time whose month, day, hour, minute and second have one digit each, so that the zero
// padding shows in the expanded names.
SYSTEMTIME At() {
  SYSTEMTIME t;
  t.wYear = 2025;
  t.wMonth = 1;
  t.wDay = 2;
  t.wHour = 3;
  t.wMinute = 4;
  t.wSecond = 5;
  return t;
}

// Known tokens are replaced first, and what is left of the forbidden characters becomes
// underscores one for one. <X> is no token and gives _X_, and the five characters after q give
// five underscores. Control characters, 0x7F among them, are treated alike, and blanks and dots at
// the end are cut.
TEST(EditorNames, TemplatesExpandByTheirRules) {
  struct Case {
    const wchar_t* templ;
    unsigned n;
    const wchar_t* expanded;
  } cases[] = {
      {L"Pellavo_<YYYY>-<MM>-<DD>_<HH>-<NN>-<SS>", 1, L"Pellavo_2025-01-02_03-04-05"},
      {L"Scan <번호>", 12, L"Scan 12"},
      {L"a/b:c", 1, L"a_b_c"},
      {L"<X> \"q\"*?|\\", 1, L"_X_ _q_____"},
      {L"line\nbreak\ttab\x7F", 1, L"line_break_tab_"},
      {L"  name . . ", 1, L"name"},
      {L"   ", 1, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(editorpath::ExpandNameTemplateAt(c.templ, c.n, At()), c.expanded) << plat::WideToUtf8(c.templ);
}

// A template with the number token counts up inside the name from 1. One without it is tried as it
// is and then gets _2, _3 and so on.
TEST(EditorNames, FreeNamesAreNumberedOrSuffixed) {
  const std::wstring dir = plat::Utf8ToWide(testenv::MakeTempDir("names"));
  // UniqueSavePath only proposes a path, so the test has to create the file before the name counts
  // as taken.
  auto take = [](const std::wstring& path) { editortest::WriteFile(plat::WideToUtf8(path), "x"); };
  EXPECT_EQ(editorpath::UniqueSavePath(dir, L"Scan <번호>", L"png"), dir + L"/Scan 1.png");
  take(dir + L"/Scan 1.png");
  EXPECT_EQ(editorpath::UniqueSavePath(dir, L"Scan <번호>", L"png"), dir + L"/Scan 2.png");
  // A slash at the end of the folder must not be doubled in the path.
  EXPECT_EQ(editorpath::UniqueSavePath(dir + L"/", L"Scan", L"png"), dir + L"/Scan.png");
  take(dir + L"/Scan.png");
  EXPECT_EQ(editorpath::UniqueSavePath(dir, L"Scan", L"png"), dir + L"/Scan_2.png");
  // A folder at the name counts as taken too.
  mkdir(plat::WideToUtf8(dir + L"/Scan_2.png").c_str(), 0700);
  EXPECT_EQ(editorpath::UniqueSavePath(dir, L"Scan", L"png"), dir + L"/Scan_3.png");
  // Blanks expand to nothing: the default template names the file.
  const std::wstring blank = editorpath::UniqueSavePath(dir, L"  ", L"jpg");
  // The name carries the current time, so only its beginning and its length can be compared. The
  // length is fixed because each date and time field is zero-padded.
  EXPECT_EQ(blank.rfind(dir + L"/Pellavo_", 0), 0u) << plat::WideToUtf8(blank);
  EXPECT_EQ(blank.size(), dir.size() + std::wstring(L"/Pellavo_2025-01-02_03-04-05.jpg").size());
}

// The tool exits with 0 on success, 1 for a refused record or a missing value and 2 for an unknown
// command.
TEST(EditorNames, TheToolExpandsAndNamesAsTheEditorDoes) {
  const std::string dir = testenv::MakeTempDir("toolnames");
  editortest::Outcome o = editortest::RunProgram("pellavo-editor-prefs", {"expand", "a/b:c <번호>", "3"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.output, "a_b_c 3\n");
  o = editortest::RunProgram("pellavo-editor-prefs", {"name", dir, "Scan", "png"});
  EXPECT_EQ(o.output, dir + "/Scan.png\n");
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"merge-style", "Pen", "Line|1"}).exitCode, 1);
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"frobnicate"}).exitCode, 2);
  // The tool stores 250 unchanged: load shows 100 and get still shows 250. The limit is thus
  // applied on reading and never written back.
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"set", "ImageQuality", "dword", "250"}).exitCode, 0);
  o = editortest::RunProgram("pellavo-editor-prefs", {"load"});
  EXPECT_NE(o.output.find("imageQuality=100\n"), std::string::npos) << o.output;
  o = editortest::RunProgram("pellavo-editor-prefs", {"get", "ImageQuality"});
  EXPECT_EQ(o.output, "250\n");
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"del", "ImageQuality"}).exitCode, 0);
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"get", "ImageQuality"}).exitCode, 1);
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"merge-place", "DP-1|0,0,800,600"}).exitCode, 0);
  EXPECT_EQ(editortest::RunProgram("pellavo-editor-prefs", {"merge-place", "DP-1;x"}).exitCode, 1);
  o = editortest::RunProgram("pellavo-editor-prefs", {"get", "EditorWindowPlace"});
  EXPECT_EQ(o.output, "DP-1|0,0,800,600\n");
  o = editortest::RunProgram("pellavo-editor-prefs", {"push-emoji", "😀"});
  EXPECT_EQ(o.output, "😀\n");
  // There is no fixture to clean up after this test, so it removes its values itself before they
  // can reach a later one.
  ClearEditorKey();
}

// Only a dot in the last part of the path starts an extension, so the one in dir.d doesn't count,
// and a dot at the very end gives an empty text.
TEST(EditorNames, ExtensionsAreLowerCased) {
  EXPECT_EQ(editorpath::LowerExtension(L"a.PNG"), L"png");
  EXPECT_EQ(editorpath::LowerExtension(L"a."), L"");
  EXPECT_EQ(editorpath::LowerExtension(L"noext"), L"");
  EXPECT_EQ(editorpath::LowerExtension(L"/dir.d/noext"), L"");
}

}  // namespace
