// The C interface: library handle, last error, listing exports and their checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <set>
#include <sstream>
#include <thread>

#include "archive/common/text.h"
#include "archive/include/vrellzip.h"
#include "tests/archive/shell.h"
#include "tests/archive/zip_builder.h"
#include "tests/support/test_env.h"

using namespace ziptest;

namespace {

struct LibCloser {
  void operator()(VZL_Lib_t* lib) const { VZL_ReleaseLib(lib); }
};
using LibPtr = std::unique_ptr<VZL_Lib_t, LibCloser>;

std::wstring LastMessage() { return VZL_GetLastErrorMessage(); }

std::wstring Wide(const std::string& path) { return VrellZip::PathFromOs(path); }

std::string SampleZip() {
  const std::string dir = testenv::MakeTempDir("api");
  std::vector<Entry> entries(3);
  entries[0].name = "Dir/";
  entries[1].name = "Dir/File.TXT";
  entries[1].flags = 1;
  entries[2].name = "\xC3\xA9t\xC3\xA9.jpg";
  const std::string path = dir + "/sample.zip";
  WriteFile(path, Build(entries).bytes);
  return path;
}

}  // namespace

TEST(VzlLib, VersionGate) {
  EXPECT_EQ(VZL_CreateLib(0x20260512), nullptr);
  EXPECT_EQ(VZL_GetLastError(), static_cast<int32_t>(0xA0000200));
  EXPECT_EQ(LastMessage(), L"header version too old for this DLL");
  // A later success clears the error; nothing else does.
  LibPtr lib(VZL_CreateLib(0x20260513));
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(VZL_GetLastError(), 0);
  EXPECT_EQ(LastMessage(), L"");
  LibPtr newer(VZL_CreateLib(0x30000000));
  EXPECT_NE(newer, nullptr);
  EXPECT_EQ(VZL_GetLibVersion(), 0x20260519u);
  EXPECT_EQ(std::string(VZL_GetBuildString()).rfind("VrellZipLib ", 0), 0u);
}

TEST(VzlLib, SettersAndThreadLocalLastError) {
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(VZL_SetSevenZipDllPath(lib.get(), nullptr), VZL_S_OK);
  EXPECT_EQ(VZL_SetSevenZipDllPath(lib.get(), L"/usr/lib/p7zip/7z.so"), VZL_S_OK);
  EXPECT_EQ(VZL_SetDefaultCodepage(lib.get(), 932), VZL_S_OK);
  EXPECT_EQ(VZL_SetLogCallback(lib.get(), nullptr, nullptr), VZL_S_OK);
  EXPECT_EQ(VZL_SetDefaultCodepage(nullptr, 949), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"null VZL_Lib handle");
  EXPECT_EQ(VZL_SetSevenZipDllPath(nullptr, L"x"), VZL_E_INVALIDARG);
  // Success leaves the earlier error in place.
  EXPECT_EQ(VZL_SetDefaultCodepage(lib.get(), -1), VZL_S_OK);
  EXPECT_EQ(VZL_GetLastError(), VZL_E_INVALIDARG);
  // Another thread has its own, empty, last error.
  int32_t otherCode = -1;
  std::wstring otherMessage = L"unset";
  std::thread([&] {
    otherCode = VZL_GetLastError();
    otherMessage = VZL_GetLastErrorMessage();
  }).join();
  EXPECT_EQ(otherCode, 0);
  EXPECT_EQ(otherMessage, L"");
  VZL_ReleaseLib(nullptr);
}

TEST(VzlArchive, OpenListAndQuery) {
  const std::string path = SampleZip();
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  VZL_Archive_t* archive = nullptr;
  ASSERT_EQ(VZL_OpenArchiveW(lib.get(), Wide(path).c_str(), nullptr, &archive), VZL_S_OK);
  // The library handle may go before its archives.
  lib.reset();
  EXPECT_EQ(VZL_ArchiveGetFormat(archive), VZL_FORMAT_ZIP);
  ASSERT_EQ(VZL_ArchiveGetItemCount(archive), 3u);
  EXPECT_EQ(VZL_ArchiveIsEncrypted(archive), 1);
  EXPECT_EQ(VZL_ArchiveIsSolid(archive), 0);

  // struct_size decides how much is written.
  unsigned char raw[200];
  auto* info = reinterpret_cast<VZL_ItemInfo*>(raw);
  std::memset(raw, 0xEE, sizeof raw);
  info->struct_size = 43;
  EXPECT_EQ(VZL_ArchiveGetItem(archive, 0, info), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"VZL_ItemInfo.struct_size not set or too small");
  info->struct_size = 44;
  ASSERT_EQ(VZL_ArchiveGetItem(archive, 1, info), VZL_S_OK);
  EXPECT_EQ(info->struct_size, 44u);
  EXPECT_EQ(info->index, 1u);
  EXPECT_EQ(info->flags, VZL_ITEM_ENCRYPTED);
  EXPECT_EQ(raw[44], 0xEE);  // nothing past the caller's record
  std::memset(raw, 0xEE, sizeof raw);
  info->struct_size = 200;
  ASSERT_EQ(VZL_ArchiveGetItem(archive, 0, info), VZL_S_OK);
  EXPECT_EQ(info->struct_size, 112u);
  EXPECT_EQ(info->flags, VZL_ITEM_DIRECTORY);
  EXPECT_EQ(std::wstring(info->path), L"Dir/");
  EXPECT_EQ(std::wstring(info->raw_path), L"Dir/");
  EXPECT_EQ(std::wstring(info->method), L"Store");
  EXPECT_EQ(std::wstring(info->comment), L"");
  EXPECT_EQ(raw[112], 0xEE);
  EXPECT_NE(info->mtime, 0u);

  EXPECT_EQ(VZL_ArchiveGetItem(archive, 3, info), VZL_E_FILE_NOT_FOUND);
  EXPECT_EQ(LastMessage(), L"item index out of range");
  EXPECT_EQ(VZL_ArchiveGetItem(archive, 0, nullptr), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"null VZL_ItemInfo out");
  EXPECT_EQ(VZL_ArchiveGetItem(nullptr, 0, info), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"null VZL_Archive handle");

  EXPECT_EQ(VZL_ArchiveFindByName(archive, L"dir/file.txt", 0), 1u);
  EXPECT_EQ(VZL_ArchiveFindByName(archive, L"dir/file.txt", 1), 0xFFFFFFFFu);
  EXPECT_EQ(VZL_ArchiveFindByName(archive, L"\u00C9T\u00C9.JPG", 0), 2u);
  EXPECT_EQ(VZL_ArchiveFindByName(archive, L"Dir", 0), 0xFFFFFFFFu);
  EXPECT_EQ(VZL_ArchiveFindByName(archive, nullptr, 0), 0xFFFFFFFFu);
  VZL_ArchiveClose(archive);
  VZL_ArchiveClose(nullptr);
  EXPECT_EQ(VZL_ArchiveGetItemCount(nullptr), 0u);
  EXPECT_EQ(VZL_ArchiveGetFormat(nullptr), 0);
}

TEST(VzlArchive, OpenFailures) {
  const std::string dir = testenv::MakeTempDir("apifail");
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  VZL_Archive_t* archive = reinterpret_cast<VZL_Archive_t*>(0x1);
  EXPECT_EQ(VZL_OpenArchiveW(nullptr, L"x.zip", nullptr, &archive), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"null VZL_Lib handle");
  EXPECT_EQ(VZL_OpenArchiveW(lib.get(), nullptr, nullptr, &archive), VZL_E_INVALIDARG);
  EXPECT_EQ(LastMessage(), L"null path or out_archive");
  EXPECT_EQ(VZL_OpenArchiveW(lib.get(), L"x.zip", nullptr, nullptr), VZL_E_INVALIDARG);

  struct Case {
    const char* name;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"21.zip", Bytes(21, 'P'), VZL_E_BAD_ARCHIVE},
      {"beyond.zip", Bytes(100, ' ') + EndRecord(1, 46, 0x10000), VZL_E_BAD_ARCHIVE},
      {"seven.7z", "7z\xBC\xAF\x27\x1C\x00\x04", VZL_E_BAD_ARCHIVE},
      {"kind.alz", "ALZ\x01\x0A\x00\x00\x00", VZL_E_BAD_ARCHIVE},  // a header and no entry
      {"kind.vip", "VIP?", VZL_E_BAD_ARCHIVE},  // shorter than its end record
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    WriteFile(path, c.bytes);
    archive = reinterpret_cast<VZL_Archive_t*>(0x1);
    EXPECT_EQ(VZL_OpenArchiveW(lib.get(), Wide(path).c_str(), L"", &archive), c.code) << c.name;
    EXPECT_EQ(archive, nullptr);
    EXPECT_EQ(VZL_GetLastError(), c.code);
    EXPECT_EQ(LastMessage(), L"open failed");
  }
  EXPECT_EQ(VZL_OpenArchiveW(lib.get(), Wide(dir + "/missing.zip").c_str(), nullptr, &archive),
            VZL_E_BAD_ARCHIVE);
  // An empty ZIP is an archive: 7-Zip lists it with no items.
  WriteFile(dir + "/22.zip", EndRecord(0, 0, 0));
  ASSERT_EQ(VZL_OpenArchiveW(lib.get(), Wide(dir + "/22.zip").c_str(), nullptr, &archive), VZL_S_OK);
  EXPECT_EQ(VZL_ArchiveGetItemCount(archive), 0u);
  VZL_ArchiveClose(archive);
}

TEST(VzlArchive, DefaultCodePageReachesTheNames) {
  const std::string dir = testenv::MakeTempDir("apicp");
  std::vector<Entry> entries(1);
  entries[0].name = "\x93\xFA\x96\x7B";  // 日本 in Shift-JIS
  const std::string path = dir + "/jp.zip";
  WriteFile(path, Build(entries).bytes);
  LibPtr lib(VZL_CreateLib(VZL_HEADER_VERSION));
  VZL_SetDefaultCodepage(lib.get(), 932);
  VZL_Archive_t* archive = nullptr;
  ASSERT_EQ(VZL_OpenArchiveW(lib.get(), Wide(path).c_str(), nullptr, &archive), VZL_S_OK);
  VZL_ItemInfo info {};
  info.struct_size = sizeof info;
  ASSERT_EQ(VZL_ArchiveGetItem(archive, 0, &info), VZL_S_OK);
  EXPECT_EQ(std::wstring(info.path), L"\u65E5\u672C");
  VZL_ArchiveClose(archive);
}

TEST(VzlLibrary, ExportsOnlyTheInterface) {
  const std::string lib = testenv::BinDir() + "/libVrellZipLib.so";
  int rc = -1;
  const std::string symbols = ziptest::Capture("nm -D --defined-only " + ziptest::Quote(lib), &rc);
  ASSERT_EQ(rc, 0);
  std::set<std::string> names;
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(line.find_last_of(' ') + 1);
    EXPECT_EQ(name.rfind("VZL_", 0), 0u) << name;
    names.insert(name);
  }
  const std::set<std::string> expected = {
      "VZL_CreateLib", "VZL_ReleaseLib", "VZL_GetLibVersion", "VZL_GetBuildString", "VZL_SetSevenZipDllPath",
      "VZL_SetDefaultCodepage", "VZL_SetLogCallback", "VZL_DetectFormatFromPath", "VZL_DetectFormatFromBuffer",
      "VZL_FormatToString", "VZL_OpenArchiveW", "VZL_ArchiveClose", "VZL_ArchiveGetFormat",
      "VZL_ArchiveGetItemCount", "VZL_ArchiveGetItem", "VZL_ArchiveFindByName", "VZL_ArchiveIsEncrypted",
      "VZL_ArchiveIsSolid", "VZL_GetLastError", "VZL_GetLastErrorMessage", "VZL_OpenArchiveMemory",
      "VZL_OpenArchiveStream", "VZL_ArchiveGetComment", "VZL_ArchiveGetVolumeCount", "VZL_ArchiveGetVolumePath",
      "VZL_ArchiveSetPassword", "VZL_ArchiveSetPasswordCallback", "VZL_ArchiveSetProgressCallback",
      "VZL_ArchiveSetConflictCallback", "VZL_ArchiveSetCodepage", "VZL_ArchiveSetThreadCount",
      "VZL_ExtractItemToFile", "VZL_ExtractItemToBuffer", "VZL_ExtractItemToStream", "VZL_ExtractAll",
      "VZL_ExtractIndices", "VZL_TestArchive", "VZL_CreateBuilder", "VZL_ReleaseBuilder", "VZL_BuilderAddFile",
      "VZL_BuilderAddDirectory", "VZL_BuilderAddBuffer", "VZL_BuilderSetLevel", "VZL_BuilderSetEncryption",
      "VZL_BuilderSetSplitSize", "VZL_BuilderSetSolid", "VZL_BuilderSetThreadCount", "VZL_BuilderSetComment",
      "VZL_BuilderSetProgressCallback", "VZL_BuilderCommit", "VZL_BuilderSetZipMethod",
      "VZL_BuilderSetEncryptHeader"};
  EXPECT_EQ(names, expected);
  // A library of its own: nothing of Qt or of the project's other libraries.
  const std::string needed = ziptest::Capture("readelf -d " + ziptest::Quote(lib), &rc);
  EXPECT_EQ(needed.find("Qt"), std::string::npos);
  EXPECT_NE(needed.find("libicuuc"), std::string::npos);
}
