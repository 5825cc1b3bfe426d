// The registry tree as .reg text: a round trip of every value type and awkward name, the file's
// exact form, and the files an import refuses whole with nothing changed.
#include "platform/registry/registry_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"

namespace {

// Checks the export and import of a registry subtree as .reg text, with all changes kept under one
// scratch key in HKEY_CURRENT_USER. Tests fill that key, run an export or import, and compare the
// tree as a nested map of key path, value name, type and raw bytes. The round trip deletes the
// tree between export and import, so whatever comes back can only have come from the file. The
// refusal tests compare the tree before and after to show that nothing was applied.
constexpr const wchar_t* kRoot = L"Software\\RegFileTest";

using Value = std::tuple<DWORD, std::vector<BYTE>>;
using Dump = std::map<std::wstring, std::map<std::wstring, Value>>;

// Recurses through the subtree, with paths relative to the starting key, which itself is the empty
// string. It returns void because the fatal ASSERT macros of GoogleTest can only be used in
// functions that do.
void DumpKey(HKEY key, const std::wstring& path, Dump& out) {
  // Creates the map entry even when the key has no values, so empty keys take part in comparisons.
  auto& values = out[path];
  for (DWORD i = 0;; ++i) {
    // Windows limits value names to 16,383 characters, so the buffer has room for the longest. The
    // length is both input and output, so it is set anew for every call.
    std::vector<wchar_t> name(17000);
    DWORD chars = static_cast<DWORD>(name.size());
    DWORD type = 0, size = 0;
    if (RegEnumValueW(key, i, name.data(), &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data;
    plat::RegGetValue(key, name.data(), type, data);
    values[std::wstring(name.data(), chars)] = Value{type, data};
  }
  for (DWORD i = 0;; ++i) {
    // Key names are limited to 255 characters, which leaves room for the terminator.
    wchar_t name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key, name, 0, KEY_READ, &sub), static_cast<LSTATUS>(ERROR_SUCCESS));
    DumpKey(sub, path + L"\\" + name, out);
    RegCloseKey(sub);
  }
}

// A missing root gives an empty map, while a root without values gives one entry with an empty
// path. Tests use this difference to tell a deleted tree from an empty one.
Dump DumpTree(const wchar_t* root = kRoot) {
  Dump out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, root, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  DumpKey(key, L"", out);
  RegCloseKey(key);
  return out;
}

// Opens the key if it already exists and creates missing parents on the way. The caller has to
// close the returned handle.
HKEY Create(const std::wstring& path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  return key;
}

// Stores the bytes exactly as given, without fitting them to the type. This makes it possible to
// write a three-byte DWORD or a string without its terminator.
void Set(HKEY key, const std::wstring& name, DWORD type, std::vector<BYTE> data) {
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
            static_cast<LSTATUS>(ERROR_SUCCESS));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring Utf16Text(const std::string& bytes) {
  std::u16string u;
  // Starts after the two-byte mark and joins the bytes low one first, so 5C D5 becomes U+D55C. The
  // casts to unsigned char keep bytes from 80 upwards from being sign-extended.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    u.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return plat::Utf16ToWide(u);
}

class RegFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree is also deleted before each test, so leftovers of an interrupted run cannot affect
    // it. A missing key is fine here, and the result is ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
    folder_ = testenv::MakeTempDir("regfile");
    file_ = folder_ + "/Pellavo-Settings.reg";
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kRoot); }
  std::wstring File() const { return plat::Utf8ToWide(file_); }
  std::string folder_, file_;
};

TEST_F(RegFileTest, EveryTypeAndAwkwardNameComesBackAsItWas) {
  std::vector<BYTE> longBinary(300);
  // Multiplying by 7 makes the values wrap at 256, for example byte 37 is 259 − 256 = 3, and
  // covers every byte value. At three characters per byte, 300 bytes cannot fit on one line, so
  // the export has to break the value up.
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
  struct Row {
    const wchar_t* key;
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Several rows hold data that does not match the declared type: a string without a terminator,
  // one with an odd number of bytes, and a DWORD of three bytes. Their exact bytes must survive
  // too, so a reader-friendly text form is not enough for them.
  const std::vector<Row> rows = {
      {L"", L"Plain", REG_SZ, plat::RegStringBytes(L"text")},
      {L"", L"", REG_SZ, plat::RegStringBytes(L"the default value")},
      {L"", L"Quote\"Back\\slash", REG_SZ, plat::RegStringBytes(L"a \"quoted\" C:\\path\\")},
      {L"", L"Wide \U0001F600 \u00e9", REG_SZ, plat::RegStringBytes(L"\U0001F600 \uD55C\uAE00")},
      {L"", L"Line\r\nbreak", REG_SZ, plat::RegStringBytes(L"two\r\nlines")},
      {L"", L"EmptyString", REG_SZ, plat::RegStringBytes(L"")},
      {L"", L"NoTerminator", REG_SZ, {'a', 0, 'b', 0}},
      {L"", L"OddBytes", REG_SZ, {'a', 0, 0}},
      {L"", L"Expand", REG_EXPAND_SZ, plat::RegStringBytes(L"%HOME%\\x")},
      {L"", L"Multi", REG_MULTI_SZ, plat::RegMultiStringBytes({L"one", L"two \U0001F600"})},
      {L"", L"Dword", REG_DWORD, {0xC3, 0xDC, 0x6F, 0x00}},
      {L"", L"DwordMax", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {L"", L"ShortDword", REG_DWORD, {1, 2, 3}},
      {L"", L"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {L"", L"Binary", REG_BINARY, longBinary},
      {L"", L"EmptyBinary", REG_BINARY, {}},
      {L"", L"None", REG_NONE, {9}},
      {L"", L"OwnType", 0x12345, {1, 2}},
      {L"Sub", L"Inner", REG_DWORD, {5, 0, 0, 0}},
      {L"Sub\\Deeper ]key", L"Deep", REG_SZ, plat::RegStringBytes(L"deep")},
      {L"Another \U0001F600", L"", REG_BINARY, {0xAB}},
      {L"Empty", L"", 0, {}},
  };
  for (const Row& r : rows) {
    const std::wstring path = std::wstring(kRoot) + (*r.key ? L"\\" : L"") + r.key;
    HKEY key = Create(path);
    // An empty name together with type 0 marks a row that only creates its key. The value called
    // None also has type 0, but its name is not empty, so it is written.
    if (!r.name.empty() || r.type != 0) Set(key, r.name, r.type, r.data);
    RegCloseKey(key);
  }
  const Dump before = DumpTree();
  // The root, Sub, the key below Sub, Another and Empty make five.
  ASSERT_EQ(before.size(), 5u);

  ASSERT_EQ(plat::ExportRegFile(kRoot, File()), 0);
  const std::wstring text = Utf16Text(ReadFile(file_));
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(L"\r\n", start);
    // This has to be a fatal check: npos + 2 wraps around to 1, and the loop would start over
    // without end.
    ASSERT_NE(end, std::wstring::npos) << "every line ends in CR LF";
    EXPECT_LE(end - start, 80u) << plat::WideToUtf8(text.substr(start, end - start));
    start = end + 2;
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
  // Makes sure the comparison after the import cannot succeed on values that were never deleted.
  ASSERT_TRUE(DumpTree().empty());

  ASSERT_EQ(plat::ImportRegFile(kRoot, File()), 0);
  EXPECT_EQ(DumpTree(), before);
}

TEST_F(RegFileTest, TheFileIsUtf16WithItsMarkAndTheKeysInOrder) {
  HKEY key = Create(L"Software\\RegFileTest");
  // A DWORD is stored low byte first, so C3 DC 6F 00 is 0x006FDCC3 and appears as dword:006fdcc3.
  // It is also set before Name, and the expected text keeps that order instead of sorting by name.
  Set(key, L"TitleBarColor", REG_DWORD, {0xC3, 0xDC, 0x6F, 0x00});
  Set(key, L"Name", REG_SZ, plat::RegStringBytes(L"a\"b\\c"));
  RegCloseKey(key);
  RegCloseKey(Create(L"Software\\RegFileTest\\Explorer"));
  // The path is passed in lower case, yet the expected headings carry the spelling with which the
  // key was created.
  ASSERT_EQ(plat::ExportRegFile(L"software\\regfiletest", File()), 0);
  const std::string bytes = ReadFile(file_);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Utf16Text(bytes),
            L"Windows Registry Editor Version 5.00\r\n\r\n"
            L"[HKEY_CURRENT_USER\\Software\\RegFileTest]\r\n"
            L"\"TitleBarColor\"=dword:006fdcc3\r\n"
            L"\"Name\"=\"a\\\"b\\\\c\"\r\n\r\n"
            L"[HKEY_CURRENT_USER\\Software\\RegFileTest\\Explorer]\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << "no temporary file is left";
}

TEST_F(RegFileTest, AMissingKeyOrAnUnwritableFolderFailsWithItsCode) {
  EXPECT_EQ(plat::ExportRegFile(L"Software\\RegFileTest\\Missing", File()), ENOENT);
  RegCloseKey(Create(kRoot));
  // The key exists by now, so this ENOENT can only come from the missing folder.
  EXPECT_EQ(plat::ExportRegFile(kRoot, plat::Utf8ToWide(folder_ + "/no/such/folder/x.reg")), ENOENT);
}

TEST_F(RegFileTest, Utf8AndRegedit4TextsAreRead) {
  // This text has a UTF-8 mark, bare LF line ends and a hex value continued after a backslash. The
  // bytes ED 95 9C are U+D55C. The root does not exist at this point, so the import has to create
  // it.
  const std::string utf8 =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\RegFileTest]\n"
      "\"Text\"=\"\xED\x95\x9C\"\n"
      "\"Hex\"=hex:01,02,\\\n"
      "  03\n";
  ASSERT_EQ(plat::RegImportBytes(kRoot, utf8), 0);
  Dump d = DumpTree();
  EXPECT_EQ(d[L""][L"Text"], (Value{REG_SZ, plat::RegStringBytes(L"\uD55C")}));
  EXPECT_EQ(d[L""][L"Hex"], (Value{REG_BINARY, {1, 2, 3}}));

  // In the older format, hex(2) data holds one byte per character. The bytes 25 48 25 00 are "%H%"
  // with its terminator and have to be widened to the two-byte form the registry stores.
  const std::string legacy =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\RegFileTest\\Old]\r\n"
      "@=\"x\"\r\n"
      "\"Expand\"=hex(2):25,48,25,00\r\n";
  ASSERT_EQ(plat::RegImportBytes(kRoot, legacy), 0);
  d = DumpTree();
  EXPECT_EQ(d[L"\\Old"][L""], (Value{REG_SZ, plat::RegStringBytes(L"x")}));
  EXPECT_EQ(d[L"\\Old"][L"Expand"], (Value{REG_EXPAND_SZ, plat::RegStringBytes(L"%H%")}));
}

TEST_F(RegFileTest, DeletionsInsideTheRootApply) {
  HKEY key = Create(std::wstring(kRoot) + L"\\Gone");
  Set(key, L"X", REG_DWORD, {1, 0, 0, 0});
  RegCloseKey(key);
  key = Create(kRoot);
  Set(key, L"Drop", REG_DWORD, {1, 0, 0, 0});
  Set(key, L"Keep", REG_DWORD, {1, 0, 0, 0});
  RegCloseKey(key);
  // A minus before the key path removes the key, and a minus in place of the data removes one
  // value. Keep is not mentioned in the text and must survive.
  ASSERT_EQ(plat::RegImportBytes(kRoot,
                                 "Windows Registry Editor Version 5.00\r\n"
                                 "[-HKEY_CURRENT_USER\\Software\\RegFileTest\\Gone]\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\RegFileTest]\r\n"
                                 "\"Drop\"=-\r\n"),
            0);
  Dump d = DumpTree();
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(d[L""].size(), 1u);
  EXPECT_EQ(d[L""].count(L"Keep"), 1u);
}

TEST_F(RegFileTest, ABadFileIsRefusedWholeWithNothingChanged) {
  // The heading alone would change Marker from 1 to 2. An import that applied lines before meeting
  // the bad one would therefore show up in the comparison.
  const std::string head = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\RegFileTest]\r\n"
                           "\"Marker\"=dword:00000002\r\n";
  const std::string manyValues = [&] {
    std::string s = head;
    // The loop includes the limit itself, which gives one value too many even without counting
    // Marker.
    for (size_t i = 0; i <= plat::kRegFileMaxValues; ++i) s += "\"v" + std::to_string(i) + "\"=dword:1\r\n";
    return s;
  }();
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  // EINVAL stands for malformed text, EACCES for a key outside the root and EFBIG for too much
  // data. The NUL case passes its length of 15, because a plain literal would end at the NUL. The
  // last text is also one overlong line but expects EFBIG, so the total size has to be judged
  // before the lines are.
  const Case cases[] = {
      {"no header", "[HKEY_CURRENT_USER\\Software\\RegFileTest]\r\n\"Marker\"=dword:2\r\n", EINVAL},
      {"empty", "", EINVAL},
      {"dword:zzzz", head + "\"A\"=dword:zzzz\r\n", EINVAL},
      {"dword of nine digits", head + "\"A\"=dword:123456789\r\n", EINVAL},
      {"odd hex digits", head + "\"A\"=hex:01,2\r\n", EINVAL},
      {"three hex digits", head + "\"A\"=hex:012\r\n", EINVAL},
      {"unterminated name", head + "\"A=dword:1\r\n", EINVAL},
      {"unterminated string", head + "\"A\"=\"abc\r\n", EINVAL},
      {"text after a string", head + "\"A\"=\"abc\" x\r\n", EINVAL},
      {"NUL in a name", head + std::string("\"A\0B\"=dword:1\r\n", 15), EINVAL},
      {"unknown data", head + "\"A\"=word:1\r\n", EINVAL},
      {"value before a key", "Windows Registry Editor Version 5.00\r\n\"A\"=dword:1\r\n", EINVAL},
      {"value after a deleted key", head + "[-HKEY_CURRENT_USER\\Software\\RegFileTest\\X]\r\n\"A\"=dword:1\r\n", EINVAL},
      {"line over 1 MiB", head + "\"A\"=\"" + std::string(plat::kRegFileMaxLineChars, 'x') + "\"\r\n", EINVAL},
      {"more than 100,000 values", manyValues, EINVAL},
      {"a key outside the root", head + "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=dword:1\r\n", EACCES},
      {"a sibling with the root's prefix", head + "[HKEY_CURRENT_USER\\Software\\RegFileTestX]\r\n", EACCES},
      {"another hive", head + "[HKEY_LOCAL_MACHINE\\Software\\RegFileTest]\r\n", EACCES},
      {"a deletion outside the root", head + "[-HKEY_CURRENT_USER\\Software]\r\n", EACCES},
      {"over 16 MiB", head + std::string(plat::kRegFileMaxBytes, ';'), EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = Create(kRoot);
    // Sets Marker back to 1 for each case, so every comparison starts from the same tree.
    Set(key, L"Marker", REG_DWORD, {1, 0, 0, 0});
    RegCloseKey(key);
    const Dump before = DumpTree();
    EXPECT_EQ(plat::RegImportBytes(kRoot, c.bytes), c.error);
    EXPECT_EQ(DumpTree(), before);
  }
  HKEY key = Create(kRoot);
  RegCloseKey(key);
  EXPECT_EQ(plat::RegImportBytes(kRoot, "\xFF\xFE\x57"), EINVAL) << "odd-length UTF-16";
  // Repeats the size limit through the file-based import, which has to report the same code as the
  // import from memory.
  WriteFile(file_, head + std::string(plat::kRegFileMaxBytes, ';'));
  EXPECT_EQ(plat::ImportRegFile(kRoot, File()), EFBIG);
  EXPECT_EQ(plat::ImportRegFile(kRoot, plat::Utf8ToWide(folder_ + "/missing.reg")), ENOENT);
  EXPECT_EQ(DumpTree()[L""].count(L"Marker"), 1u);
}

}  // namespace
