/*
 * Exercises a registry API with Windows-style calls and the plat:: helpers layered on it, from
 * plain value round trips to a store shared by several processes. The in-process tests work below
 * one test root under HKEY_CURRENT_USER, which the fixture empties and reopens before each test,
 * so they start from a known state. Tests that need a second process, a sudden kill or a damaged
 * store start a helper child, talk to it through its arguments, output lines and exit code, and
 * then inspect what was stored. The damaged or unwritable stores live in temporary folders handed
 * to the child through XDG_CONFIG_HOME, which keeps them apart from the store this process has
 * open.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/text/text.h"
#include "tests/platform/child_process.h"
#include "tests/support/test_env.h"

namespace {

// The same path twice: the wide form serves calls made here, the UTF-8 form builds child process
// arguments. Both must change together, and so must the lower-case literal in the test of name
// comparison.
constexpr const wchar_t* kTestRoot = L"Software\\RegistryTest";
constexpr const char* kTestRootUtf8 = "Software\\RegistryTest";

// Gives each test an empty root key. Handles obtained through the helpers belong to the test,
// which closes them itself.
class RegistryTest : public ::testing::Test {
 protected:
  // The delete result is ignored because the root may not exist yet. Clearing here rather than at
  // the end also removes what an earlier run left after stopping midway.
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestRoot, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              static_cast<LSTATUS>(ERROR_SUCCESS));
  }
  // Closes the handle but leaves the tree for the next SetUp to delete. The null check covers a
  // SetUp that failed before it had a key.
  void TearDown() override {
    if (key_) RegCloseKey(key_);
  }

  // Creates or opens a key below the root, making missing parents on the way. The caller must
  // close the result. A failure is recorded but does not stop the test, so the result can be null.
  HKEY Sub(const wchar_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key_, path, 0, nullptr, 0, access, nullptr, &k, disposition),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    return k;
  }

  // Counts the values held directly by the key, leaving out those of its subkeys.
  DWORD ValueCount(HKEY k) {
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    return values;
  }

  // Owned by the fixture; worker threads in one test share it too.
  HKEY key_ = nullptr;
};

// Takes ints so that byte literals need no casts; anything above 255 would lose its high bits.
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
  std::vector<BYTE> v;
  for (int x : b) v.push_back(static_cast<BYTE>(x));
  return v;
}

// Stores one value of each type, then reads it by size query, with a roomy buffer and with a short
// one.
TEST_F(RegistryTest, TypesAndSizesRoundTrip) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
    DWORD expectedSize;
  };
  // String sizes count two bytes per UTF-16 unit, terminator included: "%HOME%/x" is 8 + 1 units,
  // so 18 bytes. The multi-string is x, NUL, y, z, NUL and a closing NUL, 6 units or 12 bytes. The
  // empty name at the end addresses the key's default value.
  const Case cases[] = {
      {L"sz", REG_SZ, plat::RegStringBytes(L"a"), 4},
      {L"emptySz", REG_SZ, plat::RegStringBytes(L""), 2},
      {L"korean", REG_SZ, plat::RegStringBytes(L"펠라보"), 8},
      {L"astral", REG_SZ, plat::RegStringBytes(L"\U0001F600"), 6},  // a surrogate pair: two UTF-16 units
      {L"expand", REG_EXPAND_SZ, plat::RegStringBytes(L"%HOME%/x"), 18},
      {L"multi", REG_MULTI_SZ, plat::RegMultiStringBytes({L"x", L"yz"}), 12},
      {L"dword", REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12}), 4},
      {L"qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 8},
      {L"binary", REG_BINARY, Bytes({0, 255, 0, 7}), 4},
      {L"emptyBinary", REG_BINARY, {}, 0},
      {L"none", REG_NONE, Bytes({9}), 1},
      {L"", REG_SZ, plat::RegStringBytes(L"default value"), 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.name));
    // Checks the table and the byte helpers before the store is involved, so a wrong encoding is
    // not mistaken for a storage error.
    ASSERT_EQ(c.data.size(), c.expectedSize);
    ASSERT_EQ(RegSetValueExW(key_, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    // 99 is none of the types in the table, so the check below fails if the call leaves the type
    // unset. A null data pointer asks for the size alone.
    DWORD type = 99, size = 0;
    ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_SUCCESS));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.expectedSize);
    // Three spare bytes make the capacity differ from the value's size, so the call must lower the
    // count to the real length. They also keep the buffer non-empty for the zero-byte value.
    std::vector<BYTE> buf(size + 3, 0xEE);
    DWORD got = static_cast<DWORD>(buf.size());
    ASSERT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, buf.data(), &got), static_cast<LSTATUS>(ERROR_SUCCESS));
    EXPECT_EQ(got, c.expectedSize);
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + got), c.data);
    // One byte too few must give ERROR_MORE_DATA and put the full size back into the count, so a
    // caller can retry. A zero-byte value is skipped because size - 1 would wrap around to a huge
    // capacity.
    if (size > 0) {
      DWORD small = size - 1;
      EXPECT_EQ(RegQueryValueExW(key_, c.name, nullptr, &type, buf.data(), &small), static_cast<LSTATUS>(ERROR_MORE_DATA));
      EXPECT_EQ(small, size);
    }
  }
  std::wstring text;
  EXPECT_EQ(plat::RegGetString(key_, L"korean", text), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(text, L"펠라보");
  EXPECT_EQ(plat::RegGetString(key_, L"astral", text), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(text, L"\U0001F600");
  // The string getter refuses a value of another type instead of converting its bytes to text.
  EXPECT_EQ(plat::RegGetString(key_, L"dword", text), static_cast<LSTATUS>(ERROR_INVALID_DATA));
  DWORD type = 0;
  std::vector<BYTE> multi;
  ASSERT_EQ(plat::RegGetValue(key_, L"multi", type, multi), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(plat::RegBytesToMultiString(multi.data(), multi.size()), (std::vector<std::wstring>{L"x", L"yz"}));
  // With no buffer and no size the call serves as a test for existence.
  EXPECT_EQ(RegQueryValueExW(key_, L"absent", nullptr, &type, nullptr, nullptr), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  BYTE b[4];
  // A buffer without a size is refused, since the call has no way to learn how much room there is.
  EXPECT_EQ(RegQueryValueExW(key_, L"dword", nullptr, &type, b, nullptr), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
}

// The helpers must accept bytes that were not written by RegStringBytes. The arrays spell out
// little-endian UTF-16.
TEST_F(RegistryTest, StringBytesHelpers) {
  const BYTE noNul[] = {'a', 0, 'b', 0};
  EXPECT_EQ(plat::RegBytesToString(noNul, sizeof noNul), L"ab");
  // Text ends at the first NUL unit, so the "b" behind it is dropped.
  const BYTE inner[] = {'a', 0, 0, 0, 'b', 0, 0, 0};
  EXPECT_EQ(plat::RegBytesToString(inner, sizeof inner), L"a");
  // Three bytes hold one whole unit and half of another; the stray byte is ignored.
  const BYTE odd[] = {'a', 0, 'b'};
  EXPECT_EQ(plat::RegBytesToString(odd, sizeof odd), L"a");
  EXPECT_TRUE(plat::RegBytesToMultiString(nullptr, 0).empty());
}

TEST_F(RegistryTest, EnumerationByIndexAndCounts) {
  plat::RegSetDword(key_, L"First", 1);
  plat::RegSetString(key_, L"SecondLonger", L"abcdef");
  plat::RegSetDword(key_, L"Third", 3);
  // Rewriting a value under another spelling keeps its name and its place.
  plat::RegSetString(key_, L"FIRST", L"0123456789");
  // The path gamma\deep adds only gamma as a direct subkey, so the root ends up with three
  // subkeys, not four.
  for (const wchar_t* sub : {L"beta", L"Alpha", L"gamma\\deep"}) RegCloseKey(Sub(sub));

  const wchar_t* expectedValues[] = {L"First", L"SecondLonger", L"Third"};
  DWORD index = 0;
  // The loop ends when the call reports no more items. The index check inside stops it if too many
  // values come back, before expectedValues is read past its end.
  for (;; ++index) {
    wchar_t name[64];
    DWORD chars = 64, type = 0, size = 0;
    const LSTATUS st = RegEnumValueW(key_, index, name, &chars, nullptr, &type, nullptr, &size);
    if (st == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(st, static_cast<LSTATUS>(ERROR_SUCCESS));
    ASSERT_LT(index, 3u);
    EXPECT_EQ(std::wstring(name, chars), expectedValues[index]);
    // The first value began as a DWORD and was rewritten as a string, so both type and size must
    // have changed: 10 characters plus the terminator make 22 bytes.
    if (index == 0) {
      EXPECT_EQ(type, REG_SZ);
      EXPECT_EQ(size, 22u);
    }
  }
  EXPECT_EQ(index, 3u);

  // Index 1 is "SecondLonger", which needs 13 units with its terminator, so a buffer of 5 must be
  // refused.
  wchar_t tiny[5];
  DWORD tinyChars = 5;
  EXPECT_EQ(RegEnumValueW(key_, 1, tiny, &tinyChars, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_MORE_DATA));

  // The keys were created as beta, Alpha, gamma, so this order shows that enumeration does not
  // follow creation.
  const wchar_t* expectedKeys[] = {L"Alpha", L"beta", L"gamma"};
  for (DWORD i = 0; i < 4; ++i) {
    wchar_t name[64];
    DWORD chars = 64;
    const LSTATUS st = RegEnumKeyExW(key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (i == 3) {
      EXPECT_EQ(st, static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
      break;
    }
    ASSERT_EQ(st, static_cast<LSTATUS>(ERROR_SUCCESS));
    EXPECT_EQ(std::wstring(name, chars), expectedKeys[i]);
  }

  // Name maxima are in characters without the terminator: 5 for "Alpha" or "gamma", 12 for
  // "SecondLonger". The data maximum is in bytes with the terminator, so the 22-byte string wins
  // over the 14 bytes of "abcdef".
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 12u);
  EXPECT_EQ(maxData, 22u);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  DWORD disposition = 0;
  HKEY a = Sub(L"Mixed\\CaseKey", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  plat::RegSetDword(a, L"SomeValue", 42);
  // Other capitals and a trailing backslash must still reach the key created above. The
  // disposition proves it was opened, and the value written through the first handle is then read
  // through this one.
  HKEY b = Sub(L"MIXED\\casekey\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  DWORD v = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(b, L"SOMEVALUE", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(v, 42u);
  HKEY c = nullptr;
  // Opens the parent by a lower-case path from the predefined root, then lists its child to see
  // that the name comes back as first written.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\registrytest\\mixed", 0, KEY_READ, &c),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  wchar_t name[32];
  DWORD chars = 32;
  ASSERT_EQ(RegEnumKeyExW(c, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(std::wstring(name, chars), L"CaseKey");
  // Only ASCII letters fold.
  plat::RegSetDword(a, L"Ä", 1);
  // The two letters differ only in case but lie outside ASCII, so they name two different values.
  EXPECT_EQ(RegQueryValueExW(a, L"ä", nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  for (HKEY k : {a, b, c}) RegCloseKey(k);
}

// Covers single-key deletion, tree deletion, and what handles still open on deleted keys report.
TEST_F(RegistryTest, DeleteSemantics) {
  RegCloseKey(Sub(L"Parent\\Child"));
  HKEY parent = Sub(L"Parent");
  plat::RegSetDword(parent, L"v", 1);
  // Refused because Parent still has a subkey. Once Child is gone, the same call succeeds further
  // down.
  EXPECT_EQ(RegDeleteKeyW(key_, L"Parent"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(key_, L"Nope"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyW(key_, L"parent\\CHILD"), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(RegDeleteValueW(parent, L"V"), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(RegDeleteValueW(parent, L"v"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyW(key_, L"Parent"), static_cast<LSTATUS>(ERROR_SUCCESS));
  // A handle to a deleted key reports it.
  EXPECT_EQ(plat::RegSetDword(parent, L"v", 1), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegCloseKey(parent), static_cast<LSTATUS>(ERROR_SUCCESS));
  // No other handle is opened between the two closes, so the old number cannot have been given out
  // again and must be invalid.
  EXPECT_EQ(RegCloseKey(parent), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

  HKEY deep = Sub(L"T\\a\\b\\c");
  plat::RegSetDword(deep, L"x", 1);
  HKEY t = Sub(L"T");
  plat::RegSetDword(t, L"y", 2);
  // A null subkey empties the key and keeps it.
  EXPECT_EQ(RegDeleteTreeW(t, nullptr), static_cast<LSTATUS>(ERROR_SUCCESS));
  // Starting at 9 shows that the zeros come from the call and not from the initial values.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyW(t, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(Sub(L"T\\again"));
  EXPECT_EQ(RegDeleteTreeW(key_, L"T"), static_cast<LSTATUS>(ERROR_SUCCESS));
  HKEY gone = nullptr;
  // The output handle stays null when the open fails, so nothing needs closing here.
  EXPECT_EQ(RegOpenKeyExW(key_, L"T", 0, KEY_READ, &gone), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(RegDeleteTreeW(key_, L"T"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  // A new key of the same name is not the deleted one.
  HKEY fresh = Sub(L"T");
  // This handle belonged to a key inside the old T. It must stay dead although T exists again, and
  // its write must not land in the new key.
  EXPECT_EQ(plat::RegSetDword(deep, L"x", 1), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  EXPECT_EQ(ValueCount(fresh), 0u);
  for (HKEY k : {deep, t, fresh}) RegCloseKey(k);
}

// Rights belong to the handle, not the key: the same root is opened with different rights and each
// handle is held to its own.
TEST_F(RegistryTest, AccessRightsOfHandles) {
  HKEY ro = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestRoot, 0, KEY_READ, &ro), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(plat::RegSetDword(ro, L"x", 1), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  // No value "x" exists yet, so getting "access denied" rather than "not found" shows that rights
  // are checked before the lookup.
  EXPECT_EQ(RegDeleteValueW(ro, L"x"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  HKEY child = nullptr;
  // What counts is the parent handle's right to create subkeys; asking for full access to the
  // child does not help.
  EXPECT_EQ(RegCreateKeyExW(ro, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  RegCloseKey(ro);
  HKEY wo = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestRoot, 0, KEY_SET_VALUE, &wo), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(plat::RegSetDword(wo, L"x", 1), static_cast<LSTATUS>(ERROR_SUCCESS));
  // The value was just written through this very handle, yet reading it needs a right the handle
  // lacks.
  EXPECT_EQ(RegQueryValueExW(wo, L"x", nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  RegCloseKey(wo);
  // An arbitrary number must be rejected as a handle rather than followed as a pointer.
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x1234), L"x", nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
}

// Checks that RegSetStrings writes a whole batch or leaves the key as it was, whichever reason it
// has for refusing.
TEST_F(RegistryTest, SeveralStringsAreWrittenTogetherOrNotAtAll) {
  plat::RegSetString(key_, L"Keep", L"old");
  struct Case {
    const char* what;
    REGSAM access;
    DWORD type;
    std::vector<std::pair<std::wstring, std::wstring>> values;
    LSTATUS result;
  };
  // One character past the longest accepted name, 16383. It stands second in its batch, so a valid
  // entry comes before it and would show up if writing began too early.
  const std::wstring tooLong(16384, L'n');
  const Case cases[] = {
      {"three, one replaced", KEY_ALL_ACCESS, REG_SZ, {{L"A", L"1"}, {L"b", L""}, {L"KEEP", L"new"}}, ERROR_SUCCESS},
      {"expandable", KEY_ALL_ACCESS, REG_EXPAND_SZ, {{L"E", L"%HOME%"}}, ERROR_SUCCESS},
      {"none", KEY_ALL_ACCESS, REG_SZ, {}, ERROR_SUCCESS},
      {"read-only handle", KEY_READ, REG_SZ, {{L"A", L"x"}}, ERROR_ACCESS_DENIED},
      {"not a string type", KEY_ALL_ACCESS, REG_DWORD, {{L"A", L"x"}}, ERROR_INVALID_PARAMETER},
      {"an over-long name among them", KEY_ALL_ACCESS, REG_SZ, {{L"A", L"x"}, {tooLong, L"y"}}, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first handle carries the rights under test; the second has full rights, so the test can
    // seed and read back values even where the first may only read.
    HKEY k = Sub(L"Batch", c.access);
    ASSERT_NE(k, nullptr);
    HKEY all = Sub(L"Batch");
    // Seeds "A" so that a refused batch has something it could wrongly overwrite.
    plat::RegSetString(all, L"A", L"before");
    plat::RegSetString(all, L"Keep", L"old");
    EXPECT_EQ(plat::RegSetStrings(k, c.values, c.type), c.result);
    for (const auto& [name, text] : c.values) {
      // The over-long name cannot have been stored, so there is nothing to read back for it. The
      // bound must match the length limit used above.
      if (name.size() > 16383) continue;
      std::wstring read;
      DWORD type = 0;
      const LSTATUS st = plat::RegGetString(all, name.c_str(), read, &type);
      if (c.result == ERROR_SUCCESS) {
        EXPECT_EQ(st, static_cast<LSTATUS>(ERROR_SUCCESS));
        EXPECT_EQ(read, text);
        EXPECT_EQ(type, c.type);
      } else if (name == L"A") {
        EXPECT_EQ(read, L"before");  // nothing of a refused batch is written
      }
    }
    RegCloseKey(k);
    RegCloseKey(all);
    // Removes the key so that values from one case cannot satisfy the checks of the next.
    RegDeleteTreeW(key_, L"Batch");
  }
  // A replaced value keeps the spelling it was first written with.
  HKEY k = Sub(L"Spelling");
  plat::RegSetString(k, L"Keep", L"old");
  ASSERT_EQ(plat::RegSetStrings(k, {{L"KEEP", L"new"}}), static_cast<LSTATUS>(ERROR_SUCCESS));
  wchar_t name[16] = {};
  DWORD chars = 16;
  ASSERT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_STREQ(name, L"Keep");
  // A count of one shows that "KEEP" replaced "Keep" instead of being added beside it.
  EXPECT_EQ(ValueCount(k), 1u);
  RegCloseKey(k);
  // A deleted key takes none.
  HKEY gone = Sub(L"Gone");
  RegDeleteTreeW(key_, L"Gone");
  EXPECT_EQ(plat::RegSetStrings(gone, {{L"A", L"x"}}), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  RegCloseKey(gone);
}

TEST_F(RegistryTest, StoreIsPrivate) {
  struct stat st{};
  ASSERT_EQ(stat(plat::WideToUtf8(plat::RegistryStorePath()).c_str(), &st), 0);
  // The mask covers every permission bit of group and others: mode 0600 leaves 0, while 0640 would
  // leave 040 and fail.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

// A process that writes and never closes the store leaves its write-ahead log small, so the
// next process to open the store reads little of it.
TEST_F(RegistryTest, ManyWritesLeaveTheWriteAheadLogSmall) {
  // 400 values of 3000 bytes are 1,200,000 bytes of data, over twice the 524,288 allowed for the
  // log below. The log can only pass if it is reused or cut back while the writes go on.
  const std::string blob(3000, 'x');
  for (int i = 0; i < 400; ++i) {
    const std::wstring name = L"v" + std::to_wstring(i);
    ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                             static_cast<DWORD>(blob.size())),
              static_cast<LSTATUS>(ERROR_SUCCESS));
  }
  struct stat st {};
  // The log sits beside the store under the same name plus "-wal". It is measured while this
  // process still has the store open, since closing could shrink or remove it.
  ASSERT_EQ(stat((plat::WideToUtf8(plat::RegistryStorePath()) + "-wal").c_str(), &st), 0);
  EXPECT_LE(st.st_size, 512 * 1024) << st.st_size;
}

// Six threads share one handle, but each has its own value name, so a thread must read back
// exactly what it last wrote. Failures are counted atomically and checked after the join.
TEST_F(RegistryTest, HandlesWorkFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads are
    // running.
    threads.emplace_back([&, t] {
      for (DWORD i = 0; i < 100; ++i) {
        const std::wstring name = L"t" + std::to_wstring(t);
        if (plat::RegSetDword(key_, name.c_str(), i) != ERROR_SUCCESS) ++failures;
        DWORD v = 0, size = 4;
        if (RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
            v != i) {
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ValueCount(key_), 6u);
}

TEST_F(RegistryTest, TwoProcessesSeeEachOthersWrites) {
  // The child's write is visible here as soon as it has exited...
  {
    // The scope ends after the child has exited, so the read below tests stored data and not a
    // live writer.
    testproc::Child child({"reg-set", std::string(kTestRootUtf8) + "\\Editor", "FromChild", "child text"});
    ASSERT_EQ(child.Wait(), 0);
  }
  // The child wrote under "Editor"; this spelling must open the same key and not create a second
  // one.
  HKEY editor = Sub(L"editor");
  std::wstring text;
  EXPECT_EQ(plat::RegGetString(editor, L"fromchild", text), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(text, L"child text");
  // ...and ours is visible to a process that is already running.
  testproc::Child watcher({"reg-watch", std::string(kTestRootUtf8) + "\\Editor", "FromParent", "parent text"});
  // Waiting for this line makes sure the watcher is already running when the value is written,
  // which is the case under test.
  ASSERT_EQ(watcher.ReadLine(), "ready");
  ASSERT_EQ(plat::RegSetString(editor, L"FromParent", L"parent text"), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(watcher.ReadLine(), "seen");
  EXPECT_EQ(watcher.Wait(), 0);
  RegCloseKey(editor);
}

// Kills a writer in mid-stream and checks that no value is torn. The key is not cleared between
// attempts here, so later rounds also run over what an earlier kill left behind.
TEST_F(RegistryTest, ProcessKilledDuringWritesLeavesCompleteValues) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    testproc::Child burst({"reg-burst", std::string(kTestRootUtf8) + "\\Burst"});
    ASSERT_EQ(burst.ReadLine(), "ready");
    // Waits of 30, 70 and 110 ms make the kill fall at different points of the writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 40 * attempt));
    burst.Kill();
    // Wait reports death by a signal as 128 plus its number, so 137 for SIGKILL. Another result
    // would mean the helper ended by itself.
    EXPECT_EQ(burst.Wait(), 128 + SIGKILL);

    HKEY b = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key_, L"Burst", 0, KEY_READ, &b), static_cast<LSTATUS>(ERROR_SUCCESS));
    DWORD round = 0, size = 4;
    // The round number is the yardstick for all 16 values below, so it must already be stored when
    // the kill comes.
    ASSERT_EQ(RegQueryValueExW(b, L"Round", nullptr, nullptr, reinterpret_cast<BYTE*>(&round), &size),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    for (int v = 0; v < 16; ++v) {
      const std::wstring name = L"Burst" + std::to_wstring(v);
      DWORD type = 0;
      std::vector<BYTE> data;
      ASSERT_EQ(plat::RegGetValue(b, name.c_str(), type, data), static_cast<LSTATUS>(ERROR_SUCCESS));
      ASSERT_EQ(data.size(), 8192u);
      DWORD valueRound = 0;
      // The first four bytes of a value hold its round number; the rest repeats one byte derived
      // from it.
      std::memcpy(&valueRound, data.data(), 4);
      // Every value is whole: from the last finished round or the one after it.
      EXPECT_TRUE(valueRound == round || valueRound == round + 1) << valueRound << " vs " << round;
      // The formula must match the helper's. The cast keeps the low byte: round 40 gives 281,
      // stored as 25. A value mixed from two neighbouring rounds would show a different fill.
      const BYTE fill = static_cast<BYTE>(valueRound * 7 + 1);
      for (size_t i = 4; i < data.size(); ++i) ASSERT_EQ(data[i], fill) << "value " << v << " byte " << i;
    }
    RegCloseKey(b);
  }
}

TEST_F(RegistryTest, UnreadableStoreIsSetAsideNotLost) {
  const std::string config = testenv::MakeTempDir("badstore");
  std::filesystem::create_directories(config + "/Pellavo");
  const std::string garbage(5000, 'x');
  {
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before the child starts.
    std::ofstream(config + "/Pellavo/registry.db", std::ios::binary) << garbage;
  }
  {
    testproc::Child child({"reg-set", "Software\\Pellavo", "After", "ok"}, {{"XDG_CONFIG_HOME", config}});
    EXPECT_EQ(child.Wait(), 0);
  }
  // A second process reads the value, which shows that it reached the replacement store and not
  // just the first child's memory.
  testproc::Child reader({"reg-get", "Software\\Pellavo", "After"}, {{"XDG_CONFIG_HOME", config}});
  EXPECT_EQ(reader.ReadLine(), "ok");
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(config + "/Pellavo")) {
    const std::string name = e.path().filename().string();
    // The set-aside name ends in a suffix unknown here, so only its start is compared. A
    // write-ahead log set aside with the store is passed over, since it would not hold the
    // original bytes.
    if (name.rfind("registry.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos) {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      kept = bytes == garbage;
    }
  }
  EXPECT_TRUE(kept);
}

// A file that cannot be opened gives an empty string, so a missing log makes the text searches
// fail instead of stopping the test.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RegistryTest, StoreThatIsAFolderIsSetAsideAndWritesAreKept) {
  const std::string config = testenv::MakeTempDir("folderstore");
  // Makes a folder where the store file should be; the file inside later shows that the contents
  // moved along with it.
  std::filesystem::create_directories(config + "/Pellavo/registry.db");
  std::ofstream(config + "/Pellavo/registry.db/inside") << "kept";
  const std::string err = config + "/stderr.txt";
  {
    testproc::Child child({"reg-set", "Software\\Pellavo", "After", "ok"},
                          {{"XDG_CONFIG_HOME", config}, {"PELLAVO_HELPER_STDERR", err}});
    EXPECT_EQ(child.Wait(), 0);
  }
  testproc::Child reader({"reg-get", "Software\\Pellavo", "After"}, {{"XDG_CONFIG_HOME", config}});
  EXPECT_EQ(reader.ReadLine(), "ok");
  int asideFolders = 0;
  for (const auto& e : std::filesystem::directory_iterator(config + "/Pellavo")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("registry.db.corrupt-", 0) == 0 && e.is_directory()) {
      ++asideFolders;
      EXPECT_EQ(ReadAll(e.path().string() + "/inside"), "kept");
    }
  }
  EXPECT_EQ(asideFolders, 1);
  const std::string said = ReadAll(err);
  // The match stops before the suffix of the new name, which varies.
  EXPECT_NE(said.find("[registry] store " + config + "/Pellavo/registry.db was unreadable and was set aside as " +
                      config + "/Pellavo/registry.db.corrupt-"),
            std::string::npos)
      << said;
}

// Root ignores permissions: the helper drops to "nobody" before it touches the store.
TEST_F(RegistryTest, UnwritableConfigurationSaysSettingsWillNotBeKept) {
  char tmpl[] = "/tmp/pellavo-rocfg-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string top = tmpl;
  // mkdtemp makes the folder accessible to its owner alone; "nobody" must be able to pass through
  // it.
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  const bool root = getuid() == 0;
  const struct passwd* nobody = getpwnam("nobody");
  // The account is needed only when running as root; otherwise the current user already owns the
  // folders.
  ASSERT_TRUE(!root || nobody);
  auto giveToUser = [&](const std::string& path) {
    if (root) ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  };
  // One configuration whose folder cannot be made, one whose store and folder are read-only.
  const std::string locked = top + "/locked";
  // Mode 0555 forbids new entries, so the configuration folder below it cannot be created.
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const std::string noFolder = locked + "/config";
  const std::string readOnly = top + "/readonly";
  std::filesystem::create_directories(readOnly);
  giveToUser(readOnly);
  {
    // Creates the store while the folder is still writable, so the later failure comes from
    // permissions and not from a missing store.
    testproc::Child seed({"as-nobody", "reg-set", "Software\\Pellavo", "Before", "ok"}, {{"XDG_CONFIG_HOME", readOnly}});
    ASSERT_EQ(seed.Wait(), 0);
  }
  for (const auto& e : std::filesystem::directory_iterator(readOnly + "/Pellavo")) chmod(e.path().c_str(), 0444);
  ASSERT_EQ(chmod((readOnly + "/Pellavo").c_str(), 0555), 0);

  for (const std::string& config : {noFolder, readOnly}) {
    const std::string err = testenv::MakeTempDir("rostderr") + "/stderr.txt";
    testproc::Child child({"as-nobody", "reg-set", "Software\\Pellavo", "After", "ok"},
                          {{"XDG_CONFIG_HOME", config}, {"PELLAVO_HELPER_STDERR", err}});
    EXPECT_NE(child.Wait(), 0) << config;
    const std::string said = ReadAll(err);
    EXPECT_NE(said.find("[registry] settings will not be kept: store " + config +
                        "/Pellavo/registry.db cannot be opened (Permission denied)"),
              std::string::npos)
        << said;
    // Looks for a second occurrence after the first. If there is none at all, npos + 1 wraps to 0
    // and this check passes, but the one above has already failed.
    EXPECT_EQ(said.find("settings will not be kept", said.find("settings will not be kept") + 1), std::string::npos)
        << "said once: " << said;
  }
  // Write permission must return before the cleanup, because removing entries needs it on the
  // folder that holds them.
  chmod(locked.c_str(), 0755);
  chmod((readOnly + "/Pellavo").c_str(), 0755);
  std::filesystem::remove_all(top);
}

}  // namespace
