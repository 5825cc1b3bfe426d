// Every text key the sources look up must exist in the shipped Korean and English files:
// a missing key shows as the key itself on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

lang::TextTable LoadShipped(const char* id) {
  const fs::path path = fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / (std::string(id) + ".ini");
  const std::string bytes = ReadAll(path);
  lang::TextTable table;
  EXPECT_TRUE(lang::ParseLanguageText(bytes.data(), bytes.size(), table)) << path;
  return table;
}

// Lang("Key") and Lang(L"Key") literals in the product's sources.
std::set<std::string> KeysInSources() {
  const std::regex call(R"(\bLang\(\s*L?"([^"\\]*)\"\s*\))");
  std::set<std::string> keys;
  for (const char* top : {"viewer", "core", "platform", "editor", "shell", "archive"}) {
    const fs::path root = fs::path(PELLAVO_SOURCE_DIR) / top;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc")) continue;
      const std::string text = ReadAll(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) keys.insert((*it)[1]);
    }
  }
  return keys;
}

void ExpectKeyIn(const lang::TextTable& table, const char* file, const std::wstring& key) {
  EXPECT_TRUE(table.count(key)) << "key " << plat::WideToUtf8(key) << " missing from " << file;
}

}  // namespace

TEST(LanguageFiles, EveryLookedUpKeyIsShipped) {
  const lang::TextTable ko = LoadShipped("ko");
  const lang::TextTable en = LoadShipped("en");
  const std::set<std::string> keys = KeysInSources();
  // The sources look texts up at least for the window title and the start-up errors.
  EXPECT_TRUE(keys.count("App.Title"));
  for (const std::string& key : keys) {
    ExpectKeyIn(ko, "ko.ini", plat::Utf8ToWide(key));
    ExpectKeyIn(en, "en.ini", plat::Utf8ToWide(key));
  }
}

TEST(LanguageFiles, KeysOfTablesAreShipped) {
  const lang::TextTable ko = LoadShipped("ko");
  const lang::TextTable en = LoadShipped("en");
  std::set<std::wstring> keys = {L"App.FontName", L"App.MsgBoxTitle", L"App.ErrRegisterClass",
                                 L"App.ErrCreateWindow", L"App.ErrGraphicsInit", L"Options.Hotkey.FixedBlocked"};
  for (const keybind::Binding& b : keybind::Bindings()) keys.insert(b.labelKey);
  size_t dialogs = 0;
  const lang::DialogTextTable* tables = lang::DialogTables(&dialogs);
  for (size_t d = 0; d < dialogs; ++d) {
    for (size_t i = 0; i < tables[d].count; ++i) keys.insert(tables[d].rows[i].key);
  }
  for (const keybind::FixedKey& f : keybind::FixedKeys()) {
    if (f.labelKey) keys.insert(f.labelKey);
  }
  for (const std::wstring& key : keys) {
    ExpectKeyIn(ko, "ko.ini", key);
    ExpectKeyIn(en, "en.ini", key);
  }
}

TEST(LanguageFiles, BothFilesHaveTheSameKeysAndHeaders) {
  const lang::TextTable ko = LoadShipped("ko");
  const lang::TextTable en = LoadShipped("en");
  for (const auto& [key, text] : ko) ExpectKeyIn(en, "en.ini", key);
  for (const auto& [key, text] : en) ExpectKeyIn(ko, "ko.ini", key);
  EXPECT_STREQ(ko.at(L"Language.Id"), L"ko");
  EXPECT_STREQ(ko.at(L"Language.Name"), L"한국어");
  EXPECT_STREQ(en.at(L"Language.Id"), L"en");
}

TEST(LanguageFiles, BuiltinKoreanIsTheShippedFile) {
  const std::string shipped = ReadAll(fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / "ko.ini");
  EXPECT_EQ(lang::BuiltinKoreanText(), shipped);
  EXPECT_EQ(shipped.substr(0, 3), "\xEF\xBB\xBF");
}

TEST(LanguageFiles, CopiedBesideThePrograms) {
  if (testenv::BinDir().empty()) GTEST_SKIP() << "PELLAVO_BIN_DIR not set";
  for (const char* id : {"ko", "en"}) {
    const std::string beside = ReadAll(fs::path(testenv::BinDir()) / "Language" / (std::string(id) + ".ini"));
    EXPECT_EQ(beside, ReadAll(fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / (std::string(id) + ".ini")))
        << id;
  }
}
