#pragma once
// The record an archive build is described by, its result codes and its progress
// callable, shared by the builder, the creator and the writers.
#include <cstdint>
#include <functional>
#include <string>

namespace VrellZip {

enum ArchiveCreateFormat : uint32_t {
  kCreateZip = 0,
  kCreate7z = 1,
  kCreateTar = 3,
  kCreateGzip = 4,
  kCreateBzip2 = 5,
  kCreateXz = 6,
  kCreateTarBz2 = 7,
  kCreateTarXz = 8,
  kCreateTarZst = 9,
  kCreateTarGz = 10,
  kCreateWim = 11,
  kCreateZstd = 12,
  kCreateVip = 13,
};

// 0 none, 1 traditional PKWARE, 2 AES-128, 3 AES-192, 4 AES-256.
using ZipEncryption = int32_t;

struct ArchiveCreateSettings {
  std::wstring outputPath;
  uint32_t format = kCreateZip;
  int32_t level = 5;
  ZipEncryption encryption = 0;
  std::wstring password;
  std::wstring comment;
  int32_t threads = 0;
  uint64_t splitSize = 0;
  uint8_t reserved = 0;
  uint16_t vipMethod = 8;
  int32_t zipMethod = 0;
  int32_t sevenZipMethod = 0;
  bool encryptHeaders = false;
  int32_t solid = -1;
  int32_t publicFormat = 0;
};

enum CreateResult : int32_t {
  kCreateOk = 0,
  kCreateUnsupported = 2,
  kCreateFailed = 4,
  kCreateCancelled = 6,
  kCreateNoFiles = 7,
  kCreateNoOutputPath = 8,
};

// (done, total, item done, item total, item name) -> false stops the build.
using CreateProgress = std::function<bool(uint64_t, uint64_t, uint64_t, uint64_t, const std::wstring&)>;
// A message about an input left out of the archive.
using SkippedCallback = std::function<void(const std::wstring&)>;

inline constexpr const wchar_t* kCancelledByUser = L"Cancelled by user";

}  // namespace VrellZip
