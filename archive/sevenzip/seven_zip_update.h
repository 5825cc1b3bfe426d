#pragma once
// Writing a new archive through 7-Zip's library: a handler's IOutArchive::UpdateItems
// over the items this library lists, with their properties and file streams from an
// update callback, the password through ICryptoGetTextPassword2 and the handler's
// settings through ISetProperties. The update runs on a thread of its own at
// below-normal priority (the threads the library starts inherit it); the caller's
// thread only waits for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/sevenzip/seven_zip_library.h"

namespace SevenZipDirect {

struct UpdateItem {
  std::wstring sourcePath;
  std::wstring name;  // inside the archive, '/' between folder levels
  uint64_t size = 0;
  bool isDirectory = false;
  uint64_t modified = 0;  // FILETIME
  uint32_t attributes = 0;  // Windows attributes, with the POSIX mode above bit 16
};

// One handler setting: a text, a number or a switch.
struct HandlerSetting {
  enum Kind { kText, kNumber, kSwitch };
  std::wstring name;
  Kind kind = kText;
  std::wstring text;
  uint32_t number = 0;
  bool on = false;
};

struct UpdateRequest {
  uint8_t formatId = 0;
  std::vector<UpdateItem> items;
  std::vector<HandlerSetting> settings;
  bool hasPassword = false;
  std::wstring password;
  // The library's total and done counts; onProgress false stops the update.
  std::function<void(uint64_t total)> onTotal;
  std::function<bool(uint64_t done)> onProgress;
  // Told when the library starts reading an item.
  std::function<void(const UpdateItem& item)> onItem;
};

enum class UpdateOutcome { kWritten, kNoUpdate, kStopped, kFailed };

// Writes the request's items into out. kNoUpdate when the handler cannot write its
// format; kStopped when onProgress asked to stop; kFailed with error set to
// "7-Zip: TEXT (0x%08X)" (or the file that could not be read) otherwise.
UpdateOutcome UpdateArchive(const SevenZipLibrary& library, UpdateRequest& request, sevenzip::IOutStream* out,
                            std::wstring* error);

// The "7-Zip: TEXT (0x%08X)" message of a failure code the library returned.
std::wstring SevenZipErrorMessage(sevenzip::HRes code);

// "7-Zip: cannot read PATH: TEXT (0x%08X)" of a file that could not be read (errno error).
std::wstring UnreadableFileMessage(const std::wstring& path, int error);

// The item record of a file on disk (size, times and mode from stat); false when it
// cannot be examined.
bool DescribeFile(const std::wstring& sourcePath, const std::wstring& name, UpdateItem& item);

}  // namespace SevenZipDirect
