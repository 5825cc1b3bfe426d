// Path, name, random-name, priority and temporary-file helpers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "archive/common/helpers.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "tests/support/test_env.h"

using namespace VrellZip;

namespace {

// The stream is a temporary that closes at the semicolon, so the one-byte file is on disk before
// the next statement looks for it.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(Helpers, LongPathIsTheOsForm) {
  EXPECT_EQ(ToLongPath(L""), L"");
  EXPECT_EQ(ToLongPath(L"/out\\a\\b.txt"), L"/out/a/b.txt");
  EXPECT_EQ(ToLongPath(L"a/b"), L"a/b");
}

// The entry's text decides, not where it would resolve: "x/../y" stays inside the root and is
// still refused. Empty and "." components are tolerated between names ("a//b", "a/./b"), but a
// path that is only "." or empty names no file and fails.
TEST(Helpers, SafeEntryPaths) {
  const std::wstring root = L"/dest";
  struct Case {
    const wchar_t* entry;
    bool safe;
  } cases[] = {
      {L"a\\b.txt", true},   {L"a/b/c.jpg", true},  {L"./a", true},    {L"..\\x", false},
      {L"a\\..\\..\\x", false}, {L"C:x", false},      {L"\\x", false},   {L"/x", false},
      {L"a:b", false},       {L"a\\CON", false},    {L"a\\nul.txt", false}, {L"LPT1.tar.gz", false},
      {L"a\\b.", false},     {L"a\\b ", false},     {L"", false},      {L"a//b", true},
      {L"x/../y", false},    {L"a/./b", true},      {L"./../x", false}, {L".", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryPath(root, c.entry), c.safe) << c.entry;
  // A relative root is taken from the current folder.
  EXPECT_TRUE(IsSafeEntryPath(L"rel/dir/", L"x"));
  EXPECT_TRUE(IsSafeEntryPath(L"/", L"x"));
}

// The part before the first dot decides, case ignored and trailing blanks dropped: "Com1 .log"
// counts as COM1 and "LPT1.tar.gz" as LPT1, while "x.con" has the base name x and passes.
TEST(Helpers, DeviceNames) {
  for (const wchar_t* name : {L"NUL", L"nul.txt", L"Com1 .log", L"LPT1.tar.gz", L"aux", L"PRN\t"})
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  // Exactly one digit from 1 up makes a port name, so COM0 and LPT10 are ordinary names, as is a
  // longer word such as "nullx".
  for (const wchar_t* name : {L"COM0", L"nullx", L"con1", L"LPT10", L"x.con"})
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
}

TEST(Helpers, ExtensionsAndMethodNames) {
  EXPECT_EQ(LowerExtension(L"/x/Photo.JPG"), L"jpg");
  EXPECT_EQ(LowerExtension(L"/x/README"), L"");
  EXPECT_EQ(LowerExtension(L"/dir.old/file"), L"old/file");
  EXPECT_EQ(LowerExtension(L"A.\u00C9Z"), L"\u00E9z");
  EXPECT_EQ(ZipMethodName(20), L"Method 20");
  EXPECT_EQ(ZipMethodName(93), L"ZStd");
  // Method 99 marks a WinZip AES entry: the second argument is then the real compression method
  // and the third the key strength, 3 meaning 256 bits. An unknown strength such as 7 leaves the
  // number out, and for method 14 both extra arguments are ignored.
  EXPECT_EQ(MethodDisplayName(99, 8, 3), L"Deflate AES-256");
  EXPECT_EQ(MethodDisplayName(99, 0, 7), L"Store AES");
  EXPECT_EQ(MethodDisplayName(14, 0, 1), L"LZMA");
}

TEST(Helpers, EntryNamesOfTheSevenZipLibrary) {
  // U+EF80..U+EFFF stand for raw bytes the library could not decode.
  const std::wstring escaped = {L'a', wchar_t(0xEFC7), wchar_t(0xEFD1)};
  // The escaped characters carry their raw byte in the low eight bits: U+EFC7 and U+EFD1 give back
  // C7 D1, which code page 949 reads as the single syllable U+D55C.
  EXPECT_EQ(RedecodeEscapedBytes(escaped, 949), L"a\uD55C");
  EXPECT_EQ(DecodeEntryName(ToUtf8(escaped), -1), L"a\uD55C");
  EXPECT_EQ(DecodeEntryName("\xC7\xD1\xB1\xDB", -1), L"\uD55C\uAE00");  // the system code page
  EXPECT_EQ(DecodeEntryName("\xED\x95\x9C", -1), L"\uD55C");
  EXPECT_EQ(DecodeEntryName("\x93\xFA", 932), L"\u65E5");
  EXPECT_EQ(DecodeEntryName("e\xCC\x81", 65001), L"\u00E9");
  EXPECT_EQ(DecodeEntryName("", 949), L"");
}

TEST(Helpers, UniquePathsAndFolders) {
  const std::string dir = testenv::MakeTempDir("unique");
  const std::wstring wdir = PathFromOs(dir);
  Touch(dir + "/photo.jpg");
  Touch(dir + "/photo (2).jpg");
  // Numbering starts at 2 and takes the first free number: "photo (2).jpg" exists, so the answer
  // is 3.
  EXPECT_EQ(MakeUniquePath(wdir + L"/photo.jpg"), wdir + L"/photo (3).jpg");
  EXPECT_EQ(MakeUniquePath(wdir + L"/free.jpg"), wdir + L"/free.jpg");
  std::filesystem::create_directories(dir + "/out.d");
  Touch(dir + "/out.d/file");
  // The last component has no dot, so the number goes at its end. The dot in the folder name
  // "out.d" must not be taken for the start of an extension.
  EXPECT_EQ(MakeUniquePath(wdir + L"/out.d/file"), wdir + L"/out.d/file (2)");

  EXPECT_TRUE(CreateDirectories(wdir + L"/a\\b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
  EXPECT_TRUE(CreateDirectories(wdir + L"/a/b/c"));        // already there
  EXPECT_FALSE(CreateDirectories(wdir + L"/photo.jpg"));   // a file is in the way
  std::wstring deep = wdir;
  // A path 130 missing levels deep is refused as a whole: not even the first "d" may be left
  // behind.
  for (int i = 0; i < 130; ++i) deep += L"/d";
  EXPECT_FALSE(CreateDirectories(deep));
  EXPECT_FALSE(std::filesystem::exists(dir + "/d"));
}

TEST(Helpers, RandomNames) {
  const std::wstring a = RandomHexName(), b = RandomHexName();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  EXPECT_NE(a, b);
}

TEST(Helpers, OnlyTheLibrarysOwnThreadIsLowered) {
  const int before = getpriority(PRIO_PROCESS, 0);
  // Nice values run from -20 to 19, so -100 shows that the worker never stored one.
  int workerNice = -100;
  SavedPriorityClass saved;
  // On Linux the nice value belongs to a thread, not to the process, so the worker lowers itself
  // and reads its own value through gettid(). The main thread's value must stay as it was.
  std::thread worker([&] {
    saved = LowerWorkerThreadPriority();
    workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  // The join must come before saved and workerNice are read, since nothing else orders the two
  // threads.
  worker.join();
  // Lowering to 10 can only be seen from a start below 10, so a run already at nice 10 or more
  // skips these checks.
  if (before < 10) {
    EXPECT_TRUE(saved.lowered);
    EXPECT_EQ(workerNice, 10);
    // The nice value is stored with 100 added, which keeps negative ones positive in the unsigned
    // field: 0 is kept as 100 and -5 as 95.
    EXPECT_EQ(saved.priorityClass, static_cast<uint32_t>(before + 100));
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
  RestorePriorityClass(SavedPriorityClass{});  // nothing recorded: nothing happens
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}

TEST(TempFiles, PrivateFolderAndExclusiveFiles) {
  std::wstring folder;
  ASSERT_TRUE(PrivateTempFolder(folder));
  const std::string os = PathToOs(folder);
  EXPECT_EQ(os, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/VrellZipLib/");
  struct stat st {};
  // lstat does not follow links, so a link in the folder's place would show its own mode here, not
  // its target's.
  ASSERT_EQ(lstat(os.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::wstring path;
  const int fd = CreatePrivateTempFile(L"VrellZipLib-", L".zip", path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(lstat(PathToOs(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(path.rfind(folder + L"VrellZipLib-", 0), 0u);
  // The prefix has 12 characters, the random name 32 hex digits and ".zip" 4.
  EXPECT_EQ(path.size(), folder.size() + 12 + 32 + 4);

  std::wstring sub;
  ASSERT_TRUE(CreatePrivateTempFolder(L"VrellZip_rename_", sub));
  ASSERT_EQ(lstat(PathToOs(sub).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(TempFiles, LooseOrLinkedFoldersAreNotUsed) {
  const std::string base = testenv::MakeTempDir("tmpbase");
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string runtime = savedRuntime ? savedRuntime : "";
  // A folder of ours left group-writable is tightened.
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  mkdir((base + "/VrellZipLib").c_str(), 0777);
  // mkdir's mode is cut by the umask, so only the chmod makes the folder group- and world-writable
  // for certain.
  chmod((base + "/VrellZipLib").c_str(), 0777);
  std::wstring folder;
  ASSERT_TRUE(PrivateTempFolder(folder));
  struct stat st {};
  ASSERT_EQ(stat((base + "/VrellZipLib").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted where the folder belongs is refused; the fallback is used.
  const std::string other = testenv::MakeTempDir("linked");
  const std::string runtime2 = testenv::MakeTempDir("runtime2");
  symlink(other.c_str(), (runtime2 + "/VrellZipLib").c_str());
  setenv("XDG_RUNTIME_DIR", runtime2.c_str(), 1);
  setenv("TMPDIR", base.c_str(), 1);
  ASSERT_TRUE(PrivateTempFolder(folder));
  // The fallback name carries the effective user id, which keeps users apart in a temporary folder
  // they share.
  EXPECT_EQ(PathToOs(folder), base + "/VrellZipLib-" + std::to_string(geteuid()) + "/");
  unsetenv("TMPDIR");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}
