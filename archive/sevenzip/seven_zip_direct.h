#pragma once
// Testing a whole archive in one pass through 7-Zip's library (its test mode:
// decompress and verify, write nothing), without the reader wrapper.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/readers/archive_decoder.h"

namespace SevenZipDirect {

struct TestFileResult {
  uint32_t index = 0;  // position in test order
  std::wstring path;
  int32_t result = 0;  // 7-Zip's operation result, 0 = OK
};

using TestProgressFn = std::function<bool(uint32_t seen, uint32_t total, const std::wstring& path)>;
using TestResultFn = std::function<void(const TestFileResult&)>;

// Ok when the test ran (verdicts in results); NotFound when the library, its
// CreateObject or the archive cannot be had; BadArchive when no handler opened
// it with at least one item; WrongPassword when the test call itself failed.
// stream, when given, is read instead of the file at archivePath (the test takes
// over that reference).
VrellZip::ExtractResult TestArchive(const std::wstring& sevenZipPath, const std::wstring& archivePath,
                                    const std::wstring& password, std::vector<TestFileResult>& results,
                                    TestProgressFn progress, uint8_t formatId, TestResultFn onResult,
                                    sevenzip::IInStream* stream = nullptr);

}  // namespace SevenZipDirect
