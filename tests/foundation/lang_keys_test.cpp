// Every text key the sources look up must exist in the shipped Korean and English files:
// a missing key shows as the key itself on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/foundation/source_keys.h"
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

foundation::TextTable LoadShipped(const char* id) {
  const fs::path path = fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / (std::string(id) + ".ini");
  const std::string bytes = ReadAll(path);
  foundation::TextTable table;
  EXPECT_TRUE(foundation::ParseLanguageText(bytes.data(), bytes.size(), table)) << path;
  return table;
}

// Product source folders: everything built into the programs, not the tests or benchmarks.
constexpr const char* kProductFolders[] = {"platform", "core", "archive", "viewer", "editor"};

// Where a key is written in the sources, for the failure message.
using KeySites = std::map<std::string, std::string>;

bool IsSourceFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".inc" || ext == ".hpp" || ext == ".cc";
}

// Every key literal of the product's sources (calls, tables, helper arguments), with its first site.
KeySites KeysInSources(const std::vector<std::string>& sections, std::vector<std::string>* prefixes) {
  KeySites keys;
  for (const char* top : kProductFolders) {
    const fs::path root = fs::path(PELLAVO_SOURCE_DIR) / top;
    EXPECT_TRUE(fs::is_directory(root)) << root;
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsSourceFile(entry.path())) continue;
      const std::string where = fs::relative(entry.path(), PELLAVO_SOURCE_DIR).generic_string();
      for (const sourcekeys::Literal& literal : sourcekeys::StringLiterals(ReadAll(entry.path()))) {
        const std::string site = where + ":" + std::to_string(literal.line);
        if (sourcekeys::IsKeyLiteral(literal)) keys.emplace(literal.text, site);
        if (prefixes && sourcekeys::IsKeyPrefix(literal.text, sections)) prefixes->push_back(literal.text + " at " + site);
      }
    }
  }
  return keys;
}

// Trimmed of spaces, tabs, CR and LF at both ends, as the parser trims every line.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The section names of a language file, as the parser reads its header lines.
std::vector<std::string> SectionsOf(const char* id) {
  std::ifstream in(fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / (std::string(id) + ".ini"));
  std::vector<std::string> sections;
  for (std::string line; std::getline(in, line);) {
    const std::string text = Trim(line);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') sections.push_back(Trim(text.substr(1, text.size() - 2)));
  }
  return sections;
}

void ExpectKeyIn(const foundation::TextTable& table, const char* file, const std::wstring& key) {
  EXPECT_TRUE(table.count(key)) << "key " << plat::WideToUtf8(key) << " missing from " << file;
}

}  // namespace

// Every key the product's sources write down, in a Lang call, a table of menu or command keys or
// a helper's argument, is in both files; a key prefix joined at run time could not be checked.
TEST(LanguageFiles, EveryKeyOfTheSourcesIsShipped) {
  const foundation::TextTable ko = LoadShipped("ko");
  const foundation::TextTable en = LoadShipped("en");
  std::vector<std::string> prefixes;
  const KeySites keys = KeysInSources(SectionsOf("ko"), &prefixes);
  // Found both as Lang arguments and in the tables of the menus and the metadata panel.
  EXPECT_TRUE(keys.count("App.Title"));
  EXPECT_TRUE(keys.count("Menu.BlurNone"));
  EXPECT_TRUE(keys.count("Exif.GpsProcessMethod"));
  EXPECT_FALSE(keys.count("GfxDevice.Init")) << "a log text";
  for (const auto& [key, site] : keys) {
    EXPECT_TRUE(ko.count(plat::Utf8ToWide(key))) << "key " << key << " (" << site << ") missing from ko.ini";
    EXPECT_TRUE(en.count(plat::Utf8ToWide(key))) << "key " << key << " (" << site << ") missing from en.ini";
  }
  for (const std::string& prefix : prefixes) {
    ADD_FAILURE() << "key prefix " << prefix << ": a key joined at run time is not checked; write each key whole";
  }
}

TEST(LanguageFiles, KeysOfTablesAreShipped) {
  const foundation::TextTable ko = LoadShipped("ko");
  const foundation::TextTable en = LoadShipped("en");
  std::set<std::wstring> keys = {L"App.FontName", L"App.MsgBoxTitle", L"App.ErrRegisterClass",
                                 L"App.ErrCreateWindow", L"App.ErrGraphicsInit", L"Options.Hotkey.FixedBlocked"};
  for (const foundation::Binding& b : foundation::Bindings()) keys.insert(b.labelKey);
  size_t dialogs = 0;
  const foundation::DialogTextTable* tables = foundation::DialogTables(&dialogs);
  for (size_t d = 0; d < dialogs; ++d) {
    for (size_t i = 0; i < tables[d].count; ++i) keys.insert(tables[d].rows[i].key);
  }
  for (const foundation::FixedKey& f : foundation::FixedKeys()) {
    if (f.labelKey) keys.insert(f.labelKey);
  }
  for (const std::wstring& key : keys) {
    ExpectKeyIn(ko, "ko.ini", key);
    ExpectKeyIn(en, "en.ini", key);
  }
}

TEST(LanguageFiles, BothFilesHaveTheSameKeysAndHeaders) {
  const foundation::TextTable ko = LoadShipped("ko");
  const foundation::TextTable en = LoadShipped("en");
  for (const auto& [key, text] : ko) ExpectKeyIn(en, "en.ini", key);
  for (const auto& [key, text] : en) ExpectKeyIn(ko, "ko.ini", key);
  EXPECT_STREQ(ko.at(L"Language.Id"), L"ko");
  EXPECT_STREQ(ko.at(L"Language.Name"), L"한국어");
  EXPECT_STREQ(en.at(L"Language.Id"), L"en");
}

// The parser skips what it cannot read without a word: a line outside the grammar or a second
// entry of a key would hide a text silently, so the shipped files hold neither.
TEST(LanguageFiles, EveryLineIsReadAndNoKeyRepeats) {
  for (const char* id : {"ko", "en"}) {
    std::string bytes = ReadAll(fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / (std::string(id) + ".ini"));
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::istringstream in(bytes);
    std::string section;
    std::map<std::string, int> seen;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
      ++number;
      const std::string line = Trim(raw);
      const std::string where = std::string(id) + ".ini:" + std::to_string(number);
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line[0] == '[') {
        EXPECT_TRUE(line.size() > 2 && line.back() == ']') << "ignored section line at " << where;
        if (line.size() > 2 && line.back() == ']') section = Trim(line.substr(1, line.size() - 2));
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos || Trim(line.substr(0, eq)).empty() || section.empty()) {
        ADD_FAILURE() << "ignored line at " << where << ": " << line;
        continue;
      }
      const std::string key = section + "." + Trim(line.substr(0, eq));
      const std::string value = Trim(line.substr(eq + 1));
      const auto [it, fresh] = seen.emplace(key, number);
      EXPECT_TRUE(fresh) << "key " << key << " at " << where << " repeats line " << it->second;
      if (section == "Menu") {
        EXPECT_EQ(value.find("\\t"), std::string::npos) << "menu text with a tab at " << where;
      }
    }
    EXPECT_GT(seen.size(), 100u) << id;
  }
}

TEST(LanguageFiles, BuiltinKoreanIsTheShippedFile) {
  const std::string shipped = ReadAll(fs::path(PELLAVO_SOURCE_DIR) / "resources" / "Language" / "ko.ini");
  EXPECT_EQ(foundation::BuiltinKoreanText(), shipped);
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
