/*
 * Checks how language files become a table of texts, and how one language is chosen, looked up and
 * switched. The parsing tests pass in bytes or write files to a temporary folder. The others use a
 * fixture: files, the stored choice and the locale are set first, and only then is the language
 * module started. Their expectations fix a priority: a listed stored choice, then the locale, then
 * English, then built-in Korean.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "core/base/regsettings.h"
#include "platform/text/text.h"
#include "tests/foundation/test_registry.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace {

foundation::TextTable Parse(const std::string& bytes, bool* ok = nullptr) {
  foundation::TextTable table;
  const bool r = foundation::ParseLanguageText(bytes.data(), bytes.size(), table);
  if (ok) *ok = r;
  return table;
}

// A missing key gives a marker text, since an empty string is a legal value and the two must be
// told apart.
std::wstring Get(const foundation::TextTable& t, const wchar_t* key) {
  auto it = t.find(std::wstring_view(key));
  return it == t.end() ? L"<absent>" : it->second;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Ini(const std::string& id, const std::string& name, const std::string& body) {
  return "[Language]\nId=" + id + "\nName=" + name + "\n" + body;
}

// A language folder of the test's own, with the given files; the choice starts afresh.
class LangEnv : public ::testing::Test {
 protected:
  // Does not start the module, so a test can still add files and a stored choice. LC_ALL outranks
  // the other locale variables, so German is wanted whatever the machine uses.
  void SetUp() override {
    folder_ = testenv::MakeTempDir("lang");
    testreg::Delete(L"Language");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
  }
  void TearDown() override {
    testreg::Delete(L"Language");
    foundation::ResetForTesting(L"");
    unsetenv("LC_ALL");
  }
  void Add(const std::string& file, const std::string& bytes) { WriteFile(folder_ + "/" + file, bytes); }
  // Call this once files and stored value are in place; a second call chooses again from the
  // current stored value.
  void Start() {
    foundation::ResetForTesting(plat::Utf8ToWide(folder_));
    foundation::Initialize();
  }
  std::string folder_;
};

}  // namespace

// Lines may end in CRLF, LF or a lone CR, and the last one needs no end. The section becomes the
// key's prefix, as in Options.Title. Broken headers such as [] and [Bad leave the section
// unchanged, so Tab and AfterBad still belong to Options.
TEST(LangParse, Grammar) {
  const std::string text =
      "\xEF\xBB\xBF"
      "Orphan=before any section\r\n"
      "[ Options ]\r\n"
      "  Title = Settings  \r\n"
      "; comment=1\n"
      "# also=comment\n"
      "[]\n"
      "Tab=a\\tb\n"
      "Path=C:\\new\n"
      "Keep=x\\qy\\\n"
      "NoEquals\n"
      "=novalue\n"
      "Empty=\n"
      "Dup=first\n"
      "Dup=second\n"
      "Quoted=\"  types now open \"  \n"
      "HalfQuoted=\"Open\" menu\n"
      "[Bad\n"
      "AfterBad=still Options\r"
      "[Common]\rOk=OK";
  bool ok = false;
  const foundation::TextTable t = Parse(text, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Get(t, L"Options.Title"), L"Settings");
  EXPECT_EQ(Get(t, L"Options.Tab"), L"a\tb");
  // The input holds a backslash and an n, which the parser turns into a newline. The expected text
  // is therefore C:, a newline and ew, not a path.
  EXPECT_EQ(Get(t, L"Options.Path"), L"C:\new");
  // An unknown escape such as \q stays as written, and a backslash ending the line does not join
  // the next one.
  EXPECT_EQ(Get(t, L"Options.Keep"), L"x\\qy\\");
  EXPECT_EQ(Get(t, L"Options.Empty"), L"");
  EXPECT_EQ(Get(t, L"Options.Dup"), L"second");
  EXPECT_EQ(Get(t, L"Options.Quoted"), L"  types now open ");  // the quotes keep the blanks
  EXPECT_EQ(Get(t, L"Options.HalfQuoted"), L"\"Open\" menu");
  EXPECT_EQ(Get(t, L"Options.AfterBad"), L"still Options");
  EXPECT_EQ(Get(t, L"Common.Ok"), L"OK");
  EXPECT_EQ(Get(t, L".Orphan"), L"<absent>");
  EXPECT_EQ(Get(t, L"Orphan"), L"<absent>");
  EXPECT_EQ(Get(t, L"options.Title"), L"<absent>");  // exact case
  // Nine Options keys and one Common key: the orphan, the comments, NoEquals and the line with no
  // key add nothing, and Dup counts once.
  EXPECT_EQ(t.size(), 10u);
}

TEST(LangParse, RejectsEmptyBomOnlyAndOversized) {
  bool ok = true;
  Parse("", &ok);
  EXPECT_FALSE(ok);
  Parse("\xEF\xBB\xBF", &ok);
  EXPECT_FALSE(ok);
  std::string big = "[A]\nk=v\n";
  // Padding with blanks makes size the only reason for refusal; cut back to exactly the limit, the
  // same text parses.
  big.resize(foundation::kMaxLanguageFileBytes + 1, ' ');
  EXPECT_TRUE(Parse(big, &ok).empty());
  EXPECT_FALSE(ok);
  big.resize(foundation::kMaxLanguageFileBytes);
  EXPECT_EQ(Get(Parse(big, &ok), L"A.k"), L"v");
  EXPECT_TRUE(ok);
}

TEST(LangParse, InvalidUtf8IsReplaced) {
  // The literal is split because b, c and d are hex digits and would extend the escape before
  // them. Each bad run gives one U+FFFD: the lone FF, the cut-off E2 82 and the encoded surrogate
  // ED A0 80.
  const foundation::TextTable t = Parse(
      "[S]\nk=a\xFF"
      "b\xE2\x82"
      "c\xED\xA0\x80"
      "d\xC3\xA9\n");
  EXPECT_EQ(Get(t, L"S.k"), L"a\uFFFDb\uFFFDc\uFFFDd\u00E9");
}

TEST(LangParse, FileSizeLimitsAndHeader) {
  const std::string dir = testenv::MakeTempDir("langfile");
  foundation::TextTable t;
  EXPECT_FALSE(foundation::LoadLanguageFile(L"", t));
  EXPECT_FALSE(foundation::LoadLanguageFile(plat::Utf8ToWide(dir + "/missing.ini"), t));
  EXPECT_FALSE(foundation::LoadLanguageFile(plat::Utf8ToWide(dir), t));  // a folder
  std::string big = "[A]\nk=v\n";
  big.resize(foundation::kMaxLanguageFileBytes + 1, '\n');
  WriteFile(dir + "/big.ini", big);
  EXPECT_FALSE(foundation::LoadLanguageFile(plat::Utf8ToWide(dir + "/big.ini"), t));
  EXPECT_TRUE(t.empty());

  WriteFile(dir + "/h.ini", "\xEF\xBB\xBF; c\n[Language]\n Id = fr \nName=Fran\xC3\xA7" "ais\n[X]\nId=zz\n");
  std::wstring id, name;
  EXPECT_TRUE(foundation::ReadLanguageHeader(plat::Utf8ToWide(dir + "/h.ini"), id, name));
  EXPECT_EQ(id, L"fr");
  EXPECT_EQ(name, L"Fran\u00E7ais");
  WriteFile(dir + "/noname.ini", "[Language]\nId=fr\n[X]\nName=x\n");
  EXPECT_FALSE(foundation::ReadLanguageHeader(plat::Utf8ToWide(dir + "/noname.ini"), id, name));
  WriteFile(dir + "/case.ini", "[language]\nId=fr\nName=x\n");
  EXPECT_FALSE(foundation::ReadLanguageHeader(plat::Utf8ToWide(dir + "/case.ini"), id, name));

  // A FIFO named like a language file is refused without waiting for a writer.
  const std::string fifo = dir + "/pipe.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so the calls run on another
  // thread where a hang can be timed.
  auto read = std::async(std::launch::async, [&] {
    foundation::TextTable table;
    std::wstring i, n;
    return foundation::LoadLanguageFile(plat::Utf8ToWide(fifo), table) ||
           foundation::ReadLanguageHeader(plat::Utf8ToWide(fifo), i, n);
  });
  // The result is taken before the loop frees a stuck reader, so a hang fails the test but still
  // lets it end. The non-blocking open fails while no reader is there, hence the retries.
  const bool finished = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  while (read.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // frees a reader stuck in its open
    if (w >= 0) close(w);
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(read.get());
}

// The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides, so in the fourth case
// Korean beats the German LANG. Some regions map to a neighbour, as zh_HK to zh-TW, and an
// unsupported language such as sv gives en.
TEST(LangParse, UiLanguageFromLocale) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const wchar_t* id;
  } cases[] = {
      {"zh_TW.UTF-8", nullptr, nullptr, L"zh-TW"}, {"zh_HK", nullptr, nullptr, L"zh-TW"},
      {"zh_CN.UTF-8", nullptr, nullptr, L"zh-CN"}, {nullptr, "ko_KR.UTF-8", "de_DE", L"ko"},
      {nullptr, nullptr, "pt_PT.UTF-8", L"pt-BR"}, {nullptr, nullptr, "C", L"en"},
      {"", "", "fr_FR@euro", L"fr"},              {nullptr, nullptr, "sv_SE", L"en"},
      {nullptr, nullptr, nullptr, L"en"},
  };
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}}) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
    EXPECT_EQ(foundation::UiLanguageId(), c.id) << (c.lcAll ? c.lcAll : "") << (c.lang ? c.lang : "");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

TEST_F(LangEnv, LookupBasics) {
  Add("en.ini", Ini("en", "English", "[Common]\nOk=OK\nOnlyEn=english only\n[App]\nFontName=\n"));
  Start();
  EXPECT_EQ(foundation::CurrentId(), L"en");  // de wanted, no de.ini
  EXPECT_STREQ(Lang(static_cast<const wchar_t*>(nullptr)), L"");
  EXPECT_STREQ(Lang(static_cast<const char*>(nullptr)), L"");
  EXPECT_STREQ(Lang(nullptr), L"");
  // EXPECT_EQ compares addresses here, EXPECT_STREQ the text. Null and empty keys share one
  // pointer, a missing wide key returns the caller's own pointer, and a missing narrow key returns
  // the same wide text on repeated calls.
  EXPECT_EQ(Lang(L""), Lang(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(Lang(""), Lang(L""));
  const wchar_t* missing = L"No.SuchKey";
  EXPECT_EQ(Lang(missing), missing);
  EXPECT_STREQ(Lang("No.SuchKey"), L"No.SuchKey");
  EXPECT_EQ(Lang("No.SuchKey"), Lang("No.SuchKey"));
  EXPECT_STREQ(Lang(L"Common.Ok"), L"OK");
  EXPECT_EQ(Lang("Common.Ok"), Lang(L"Common.Ok"));
  EXPECT_STREQ(foundation::UiFontName(), L"맑은 고딕");  // empty FontName
}

TEST_F(LangEnv, ChoiceFallsBackToBuiltinKorean) {
  Start();  // no files at all
  EXPECT_EQ(foundation::CurrentId(), L"ko");
  ASSERT_EQ(foundation::Languages().size(), 1u);
  EXPECT_EQ(foundation::Languages()[0].displayName, L"한국어");
  EXPECT_STREQ(Lang(L"Common.Cancel"), L"취소");
  EXPECT_STREQ(foundation::UiFontName(), L"맑은 고딕");
}

// The stored ko beats the German locale. Cancel exists in both languages and stays Korean; only
// the key the built-in texts lack comes from en.ini.
TEST_F(LangEnv, StoredKoreanUsesBuiltinWithEnglishFallback) {
  testreg::SetString(L"Language", L"ko");
  Add("en.ini", Ini("en", "English", "[Common]\nCancel=Cancel\nEnglishOnly=from English\n"));
  Start();
  EXPECT_EQ(foundation::CurrentId(), L"ko");
  EXPECT_STREQ(Lang(L"Common.Cancel"), L"취소");
  EXPECT_STREQ(Lang(L"Common.EnglishOnly"), L"from English");
}

// Only a missing key goes on to English; one that is present but empty is final.
TEST_F(LangEnv, EmptyValueDoesNotFallThrough) {
  Add("en.ini", Ini("en", "English", "[S]\nk=english\n"));
  Add("de.ini", Ini("de", "Deutsch", "[S]\nk=\n[App]\nFontName=DejaVu Sans\n"));
  Start();
  EXPECT_EQ(foundation::CurrentId(), L"de");
  EXPECT_STREQ(Lang(L"S.k"), L"");
  EXPECT_STREQ(foundation::UiFontName(), L"DejaVu Sans");
}

TEST_F(LangEnv, LanguageValueTooLongCountsAsMissing) {
  Add("en.ini", Ini("en", "English", ""));
  const std::string longId(62, 'x');  // 63 UTF-16 units with the NUL: 126 bytes fit
  // One unit more makes 64 with the NUL, or 128 bytes. Its file is in the folder, so the fall to
  // English comes from the length, not from an unlisted id.
  const std::string tooLong(63, 'y');
  Add("x.ini", Ini(longId, "Long", ""));
  Add("y.ini", Ini(tooLong, "Too long", ""));
  testreg::SetString(L"Language", plat::Utf8ToWide(longId));
  Start();
  EXPECT_EQ(foundation::CurrentId(), plat::Utf8ToWide(longId));
  testreg::SetString(L"Language", plat::Utf8ToWide(tooLong));
  Start();
  EXPECT_EQ(foundation::CurrentId(), L"en");
}

TEST_F(LangEnv, ListKeepsFirstOfDuplicateIdsAndKoreanFile) {
  Add("a.ini", Ini("fr", "Premier", ""));
  Add("b.ini", Ini("fr", "Second", ""));
  Add("ko.ini", Ini("ko", "Koreanisch", "[Common]\nCancel=file text\n"));
  Add("c.INI", Ini("it", "Italiano", ""));
  Add("broken.ini", "no header\n");
  Start();
  // Korean, the first fr and it remain; the second fr is a duplicate and broken.ini has no header.
  // Korean keeps first place and its built-in name, while its path and texts come from ko.ini.
  ASSERT_EQ(foundation::Languages().size(), 3u);
  EXPECT_EQ(foundation::Languages()[0].displayName, L"한국어");
  EXPECT_FALSE(foundation::Languages()[0].filePath.empty());
  EXPECT_EQ(foundation::FindLanguage(L"fr")->displayName, L"Premier");
  EXPECT_NE(foundation::FindLanguage(L"it"), nullptr);
  EXPECT_EQ(foundation::FindLanguage(L"FR"), nullptr);
  EXPECT_EQ(foundation::CurrentId(), L"ko");  // de not listed, no en: Korean, from its file
  EXPECT_STREQ(Lang(L"Common.Cancel"), L"file text");
}

TEST_F(LangEnv, SwitchKeepsOldPointersAndStoresChoice) {
  Add("en.ini", Ini("en", "English", "[Common]\nOk=OK\n"));
  Add("fr.ini", Ini("fr", "Français", "[Common]\nOk=D'accord\n"));
  Start();
  // Callers may hold a returned pointer across a switch, so the old text has to outlive the
  // change.
  const wchar_t* before = Lang(L"Common.Ok");
  EXPECT_STREQ(before, L"OK");
  EXPECT_FALSE(foundation::SetLanguage(L"en"));  // already current: nothing written
  std::wstring stored;
  EXPECT_FALSE(testreg::GetString(L"Language", stored));
  EXPECT_FALSE(foundation::SetLanguage(L"xx"));
  EXPECT_TRUE(foundation::SetLanguage(L"fr"));
  EXPECT_STREQ(Lang(L"Common.Ok"), L"D'accord");
  EXPECT_STREQ(before, L"OK");  // still readable
  ASSERT_TRUE(testreg::GetString(L"Language", stored));
  EXPECT_EQ(stored, L"fr");
}

TEST_F(LangEnv, SwitchObeysWriteSuppression) {
  Add("en.ini", Ini("en", "English", "[Common]\nOk=OK\n"));
  Add("fr.ini", Ini("fr", "Français", "[Common]\nOk=D'accord\n"));
  // Suppression lasts for the process, so it runs in a child.
  EXPECT_EXIT(
      {
        Start();
        regsettings::SuppressWrites();
        const bool switched = foundation::SetLanguage(L"fr");
        std::exit(switched && std::wstring(Lang(L"Common.Ok")) == L"D'accord" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::wstring stored;
  EXPECT_FALSE(testreg::GetString(L"Language", stored));
}
