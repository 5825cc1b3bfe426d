// The key scan of the language-file check: what it takes for a key and what it leaves alone.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/foundation/source_keys.h"

namespace {

// Runs the two steps of the scan as one: StringLiterals collects the literals, with the call
// around each, and IsKeyLiteral picks the keys by text and call. The set drops order and repeats,
// so a key written twice in a snippet counts once.
std::set<std::string> Keys(const std::string& code) {
  std::set<std::string> keys;
  for (const sourcekeys::Literal& literal : sourcekeys::StringLiterals(code)) {
    if (sourcekeys::IsKeyLiteral(literal)) keys.insert(literal.text);
  }
  return keys;
}

struct ScanCase {
  const char* name;
  const char* code;
  // The exact result, not a minimum: a text wrongly taken for a key fails the case just as a
  // missed key does. An empty set means the snippet holds no key.
  std::set<std::string> keys;
};

TEST(SourceKeyScan, FindsKeysWhereverTheCodeWritesThem) {
  const ScanCase cases[] = {
      {"direct call", R"(Notification::Show(h, Lang("Cmd.Done"), 1500);)", {"Cmd.Done"}},
      {"wide literal", R"(x = Lang(L"Misc.ResumeAt");)", {"Misc.ResumeAt"}},
      {"table of keys", "const char* keys[] = {\"Menu.BlurNone\", \"Menu.BlurWeak\"};",
       {"Menu.BlurNone", "Menu.BlurWeak"}},
      {"wide table row", R"({L"nav.random", L"Menu.RandomNext", cmdid::kRandomNext, 0x22},)", {"Menu.RandomNext"}},
      {"helper argument", R"(Item(m, 10001, "Menu.ViewFit1", true, F && (mode == 0));)", {"Menu.ViewFit1"}},
      {"ternary", R"(Lang(on ? "Cmd.SortReverseOn" : "Cmd.SortReverseOff"))", {"Cmd.SortReverseOn", "Cmd.SortReverseOff"}},
      {"dotted section", R"(Check(m, 10096, "Options.General.AutoFitWindow", a, b);)", {"Options.General.AutoFitWindow"}},
      {"any text given to Lang", R"(Lang("lower.case"); Lang("");)", {"lower.case"}},
      {"joined literals", R"(Lang("Menu." "Zoom100");)", {"Menu.Zoom100"}},
      {"raw string", "Item(m, 1, R\"x(Menu.Raw)x\");", {"Menu.Raw"}},
      {"after a quote character", "if (c == '\"') Item(m, 1, \"Menu.AfterQuote\");", {"Menu.AfterQuote"}},
      {"after a digit separator", "n = 1'000; Item(m, 1, \"Menu.AfterNumber\");", {"Menu.AfterNumber"}},
      {"line comment", "// \"Menu.InComment\"\nItem(m, 1, \"Menu.Real\");", {"Menu.Real"}},
      {"block comment", "/* Lang(\"Menu.InBlock\") */ x = 1;", {}},
      {"log text", R"(perf::Log("startup", "%s %.3fms", "GfxDevice.Init", ms);)", {}},
      {"Lang inside a log call", R"(perf::Log("ui", "%ls", Lang("Menu.Logged"));)", {"Menu.Logged"}},
      {"paths and file names", R"(Open("viewer/foundation/lang.h"); Open("ko.ini"); Open("Num.");)", {}},
      {"window property names", R"(SetPropW(h, L"App.Marked", v); RemovePropW(h, L"App.Marked");)", {}},
  };
  // A mismatch does not stop the loop, so one run reports every failing row by its name.
  for (const ScanCase& c : cases) EXPECT_EQ(Keys(c.code), c.keys) << c.name;
}

TEST(SourceKeyScan, NamesTheLineOfEachLiteral) {
  const std::vector<sourcekeys::Literal> literals =
      sourcekeys::StringLiterals("a(\"One.A\");\n/* two\nlines */\nb(R\"(x\ny)\");\nc(\"Four.B\");\n");
  // Stops here on a wrong count, since the lines below index the vector. The raw string counts
  // although it is no key, because nothing is filtered at this stage.
  ASSERT_EQ(literals.size(), 3u);
  EXPECT_EQ(literals[0].line, 1);
  EXPECT_EQ(literals[0].call, "a");
  EXPECT_EQ(literals[1].line, 4);
  EXPECT_EQ(literals[2].text, "Four.B");
  EXPECT_EQ(literals[2].line, 6);
}

TEST(SourceKeyScan, KeyPrefixesOfKnownSections) {
  const std::vector<std::string> sections = {"Menu", "Options.General"};
  EXPECT_TRUE(sourcekeys::IsKeyPrefix("Menu.", sections));
  EXPECT_TRUE(sourcekeys::IsKeyPrefix("Menu.Webtoon.", sections));
  // The section itself holds a dot, so cutting the text at its first dot would give "Options",
  // which is not in the list.
  EXPECT_TRUE(sourcekeys::IsKeyPrefix("Options.General.", sections));
  // The shape fits, but the section is not in the list.
  EXPECT_FALSE(sourcekeys::IsKeyPrefix("Num.", sections));
  EXPECT_FALSE(sourcekeys::IsKeyPrefix("Menu", sections));
  EXPECT_FALSE(sourcekeys::IsKeyPrefix(".", sections));
}

}  // namespace
