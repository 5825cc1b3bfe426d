// The editor's languages over a Language folder of the test's own: discovery, the choice, the
// fallback order, the file format's rules and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "editor/base/editor_lang.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/editor/editor_files.h"
#include "tests/support/test_env.h"

namespace {

using editorlang::State;

// The text ends inside the [Language] section, so a test that adds texts must open a section of
// its own first. Header("de") gives Id=de and Name=de name.
std::string Header(const std::string& id) { return "[Language]\nId=" + id + "\nName=" + id + " name\n"; }

class EditorLanguages : public ::testing::Test {
 protected:
  // The environment and the registry outlive a test, so whatever an earlier one set is undone
  // here. With LC_ALL at C.UTF-8 the system language comes out as en. LANGUAGE has to go because
  // it would win over LC_ALL.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("lang");
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    RegDeleteValueW(ViewerKey(), L"Language");
  }
  static HKEY ViewerKey() {
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    return k;
  }
  void Put(const std::string& name, const std::string& bytes) { editortest::WriteFile(dir_ + "/" + name, bytes); }
  // Builds a new State from the folder as it is now, so a test calls it again after adding or
  // removing files. A null arg means no language was asked for; decision receives the name of the
  // step that made the choice.
  State Init(const wchar_t* arg, std::wstring* decision = nullptr) {
    State s;
    editorlang::InitializeState(s, plat::Utf8ToWide(dir_), arg, decision);
    return s;
  }
  static std::string Text(const State& s, const wchar_t* key) { return plat::WideToUtf8(editorlang::LookupIn(s, key)); }
  std::string dir_;
};

TEST_F(EditorLanguages, AKeyMissingInTheChosenFileShowsEnglishElseTheKey) {
  Put("de.ini", Header("de") + "[Editor]\nOnlyDe=Nur\n");
  Put("en.ini", Header("en") + "[Editor]\nOnlyDe=Only\nOnlyEn=English\n");
  State s = Init(L"de");
  EXPECT_EQ(Text(s, L"Editor.OnlyDe"), "Nur");
  EXPECT_EQ(Text(s, L"Editor.OnlyEn"), "English");
  EXPECT_EQ(Text(s, L"Editor.Nowhere"), "Editor.Nowhere");
  EXPECT_EQ(Text(s, L""), "");
  EXPECT_EQ(Text(s, nullptr), "");
  // Without en.ini the key itself.
  std::remove((dir_ + "/en.ini").c_str());
  // A second Init is needed because s was built while en.ini still existed.
  s = Init(L"de");
  EXPECT_EQ(Text(s, L"Editor.OnlyEn"), "Editor.OnlyEn");
  // The built-in Korean texts are never the fallback of another language.
  EXPECT_EQ(Text(s, L"Editor.ConfirmCloseTitle"), "Editor.ConfirmCloseTitle");
}

TEST_F(EditorLanguages, AKoreanFileReplacesTheBuiltInAndABrokenOneFallsBackToIt) {
  // The file is named korean.ini while its header says ko: the id comes from the header, not from
  // the file name.
  Put("korean.ini", Header("ko") + "[Editor]\nConfirmCloseTitle=파일의 제목\n");
  State s = Init(L"ko");
  EXPECT_EQ(plat::WideToUtf8(s.source), "file:" + dir_ + "/korean.ini");
  EXPECT_EQ(Text(s, L"Editor.ConfirmCloseTitle"), "파일의 제목");
  // The file and the built-in text share the id ko and make one entry, not two.
  EXPECT_EQ(s.languages.size(), 1u);
  // Without a file the built-in text is used.
  std::remove((dir_ + "/korean.ini").c_str());
  s = Init(L"ko");
  EXPECT_EQ(plat::WideToUtf8(s.source), "resource");
  EXPECT_EQ(Text(s, L"Editor.ConfirmCloseTitle"), "펠라보 편집기");
}

TEST_F(EditorLanguages, RightToLeftForArHeFaUrOnly) {
  for (const char* id : {"ar", "he", "fa", "ur", "en", "ja"}) Put(std::string(id) + ".ini", Header(id));
  for (const char* id : {"ar", "he", "fa", "ur"}) EXPECT_TRUE(Init(plat::Utf8ToWide(id).c_str()).rtl) << id;
  // There is no ko.ini here; ko comes from the built-in text.
  for (const char* id : {"en", "ja", "ko"}) EXPECT_FALSE(Init(plat::Utf8ToWide(id).c_str()).rtl) << id;
}

// The order is the argument, the viewer's setting, the system language, then en, and ko when en
// has no file either. Each step is reached by making the ones before it fail.
TEST_F(EditorLanguages, TheChoiceFallsThroughInItsOrder) {
  Put("en.ini", Header("en"));
  Put("ja.ini", Header("ja"));
  Put("zh-TW.ini", Header("zh-TW"));
  std::wstring why;
  // An id in the wrong case is not known: the viewer's setting decides.
  HKEY k = ViewerKey();
  plat::RegSetString(k, L"Language", L"ja");
  RegCloseKey(k);
  State s = Init(L"KO", &why);
  EXPECT_EQ(s.id, L"ja");
  EXPECT_EQ(why, L"pellavo");
  // The setting has to go first, or it would decide before the system language is looked at.
  RegDeleteValueW(ViewerKey(), L"Language");
  setenv("LC_ALL", "zh_HK.UTF-8", 1);
  s = Init(L"KO", &why);
  EXPECT_EQ(s.id, L"zh-TW");
  EXPECT_EQ(why, L"os");
  // zh_SG leads to a language without a file in this folder. zh-TW is not taken in its place, and
  // the choice drops to en.
  setenv("LC_ALL", "zh_SG.UTF-8", 1);
  s = Init(nullptr, &why);
  EXPECT_EQ(s.id, L"en");
  EXPECT_EQ(why, L"fallback");
  // LC_ALL still says zh_SG here. LANGUAGE is a list parted by colons, and its first entry, ja,
  // wins.
  setenv("LANGUAGE", "ja:de", 1);
  s = Init(nullptr, &why);
  EXPECT_EQ(s.id, L"ja");
  std::remove((dir_ + "/en.ini").c_str());
  // With LANGUAGE gone, zh_SG counts again and finds no file. As en.ini is removed too, ko is
  // left, which needs no file.
  unsetenv("LANGUAGE");
  s = Init(nullptr, &why);
  EXPECT_EQ(s.id, L"ko");
  EXPECT_EQ(why, L"fallback");
}

// No files are put in the folder: the mapping depends on the environment alone. Encoding and
// @modifier are ignored, a region may lead to a sibling (pt_PT to pt-BR), and an unsupported
// language such as sv gives en.
TEST_F(EditorLanguages, SystemLanguagesMapToIds) {
  struct Case {
    const char* value;
    const wchar_t* id;
  } cases[] = {{"zh_TW.UTF-8", L"zh-TW"}, {"zh_HK", L"zh-TW"}, {"zh_CN.UTF-8", L"zh-CN"}, {"zh", L"zh-CN"},
               {"pt_PT.UTF-8", L"pt-BR"}, {"de_AT@euro", L"de"},  {"ko_KR.UTF-8", L"ko"},  {"C", L"en"},
               {"sv_SE", L"en"}};
  for (const Case& c : cases) {
    setenv("LC_ALL", c.value, 1);
    EXPECT_EQ(editorlang::SystemLanguageId(), c.id) << c.value;
  }
}

TEST_F(EditorLanguages, TheFileFormatsRules) {
  const std::string file =
      "\xEF\xBB\xBF; comment\nKey=before any section\n[Editor]\nA = two\\nlines \nB=back\\slash\\\n[Broken\nC=still editor\n"
      "# another comment\n[ Draw ]\nD=\nD=second\nnoequals\nE=\" \xC2\xB7 DPI: 96\"\n";
  editorlang::StringTable t;
  ASSERT_TRUE(editorlang::ParseLanguageFile(file.data(), file.size(), t));
  EXPECT_EQ(t.count(L".Key"), 0u);
  // The five are Editor.A, Editor.B, Editor.C, Draw.D and Draw.E. D is given twice but counts
  // once, and the line without an equals sign adds nothing.
  EXPECT_EQ(t.size(), 5u);
  // The file holds a backslash and an n, which become one line break. The blanks around the key
  // and after the value are dropped.
  EXPECT_EQ(std::wstring(t.at(L"Editor.A")), L"two\nlines");
  // A backslash not followed by n stays as it is, also at the end of the line.
  EXPECT_EQ(std::wstring(t.at(L"Editor.B")), L"back\\slash\\");
  // A section line without its closing bracket is ignored, so C still belongs to Editor.
  EXPECT_EQ(std::wstring(t.at(L"Editor.C")), L"still editor");
  // The later value replaces the earlier empty one, and the blanks inside [ Draw ] are not part of
  // the name.
  EXPECT_EQ(std::wstring(t.at(L"Draw.D")), L"second");
  EXPECT_EQ(std::wstring(t.at(L"Draw.E")), L" \x00B7 DPI: 96");  // quoted: the leading blank stays
  // Invalid UTF-8 reads as U+FFFD.
  const std::string bad = "[S]\nK=a\xFF\xC3(b\n";
  ASSERT_TRUE(editorlang::ParseLanguageFile(bad.data(), bad.size(), t));
  // FF gives one U+FFFD. C3 opens a two-byte sequence that the bracket does not continue, so it
  // gives another one and the bracket itself is kept.
  EXPECT_EQ(std::wstring(t.at(L"S.K")), L"a\xFFFD\xFFFD(b");
  EXPECT_FALSE(editorlang::ParseLanguageFile("\xEF\xBB\xBF", 3, t));
  EXPECT_FALSE(editorlang::ParseLanguageFile(nullptr, 0, t));
}

TEST_F(EditorLanguages, HostileFilesAreSkipped) {
  Put("en.ini", Header("en"));
  Put("noheader.ini", "[Editor]\nA=b\n");
  // The header is valid but stands behind 70000 bytes of comment, too far into the file to be
  // found.
  Put("late.ini", std::string(70000, ';') + "\n" + Header("late"));
  // The header's 32 bytes bring this file to 4194336 bytes, just over 4 MiB.
  Put("big.ini", Header("big") + std::string(4194304, 'x'));
  Put("dup1.ini", Header("dup"));
  Put("dup2.ini", Header("dup"));
  // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain open would
  // hang the test.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.ini").c_str(), 0600), 0);
  mkdir((dir_ + "/folder.ini").c_str(), 0700);
  std::wstring why;
  // big was skipped and so is not a known id; the choice goes on to the system language, which
  // SetUp made en.
  State s = Init(L"big", &why);
  std::vector<std::wstring> ids;
  for (const auto& l : s.languages) ids.push_back(l.id);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"ko", L"dup", L"en"}));
  EXPECT_EQ(s.id, L"en");
  EXPECT_EQ(why, L"os");
  // Of two files with the same id, dup2.ini is the one kept, and the list above shows dup once.
  EXPECT_EQ(editorlang::FindLanguage(s, L"dup")->path, plat::Utf8ToWide(dir_ + "/dup2.ini"));
}

TEST_F(EditorLanguages, TheHeaderEndsAtTheNextSection) {
  const std::string text = "\xEF\xBB\xBF[Language]\nId=xx\n[App]\nName=late\n";
  std::wstring id, name;
  // Name stands under [App], so the header has an id but no name and is refused.
  EXPECT_FALSE(editorlang::ReadLanguageHeader(text.data(), text.size(), id, name));
  // The length counts the byte order mark: 3 bytes, 11 for the section line and 6 for the id line
  // put [App] at 20.
  EXPECT_EQ(editorlang::HeaderLength(text.data(), text.size()), text.find("[App]"));
  // Name may come before Id, a comment may come before the section, and the CR of a CRLF line end
  // is not part of the value.
  const std::string ok = "; c\n[Language]\r\nName = X \r\nId=yy\r\n[App]\n";
  EXPECT_TRUE(editorlang::ReadLanguageHeader(ok.data(), ok.size(), id, name));
  EXPECT_EQ(id, L"yy");
  EXPECT_EQ(name, L"X");
}

// Compares byte for byte, so a change to ko.ini that does not reach the built-in text fails here.
TEST_F(EditorLanguages, TheBuiltInFileIsTheShippedKoreanFile) {
  const std::string shipped = editortest::ReadFile(std::string(PELLAVO_SOURCE_DIR) + "/resources/Language/ko.ini");
  EXPECT_EQ(std::string(editorlang::BuiltinKoreanText()), shipped);
}

}  // namespace
