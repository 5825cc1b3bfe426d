#pragma once
// 7-Zip's archive library loaded at run time (dlopen), with the exports this
// library uses and the layout check that keeps an incompatible build out.
#include <memory>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"

namespace SevenZipDirect {

// 7-Zip's Linux build keeps UTF-16 in its wchar_t strings: characters past U+FFFF travel
// as surrogate pairs, one wchar_t each, both ways (its 7z names are 16-bit units, its
// UTF-8 conversions pair them). Our wide strings are UTF-32; these convert at the
// boundary. A byte of invalid UTF-8 in a path, U+DC80..U+DCFF here, is U+EF80..U+EFFF
// there: the escape 7-Zip's file names use, which its tar writer turns back into the byte
// and its 7z names keep (its readers hand them back as they are; DecodeEntryName reads them).
std::wstring ToLibraryText(const std::wstring& text);
std::wstring FromLibraryText(const wchar_t* text);

struct HandlerInfo {
  std::wstring name;
  uint8_t formatId = 0;           // last byte but two of the class id
  sevenzip::Guid classId{};
  std::vector<std::wstring> extensions;  // lower case
  bool hasSignature = false;               // a fixed signature or a content test
  sevenzip::IsArcFn isArc = nullptr;       // the handler's content test, may be null
};

class SevenZipLibrary {
 public:
  ~SevenZipLibrary();
  SevenZipLibrary(const SevenZipLibrary&) = delete;
  SevenZipLibrary& operator=(const SevenZipLibrary&) = delete;

  // Loads the library at path. Null (with why) when it does not load, misses an
  // export this library needs, or reports an object layout other than the
  // Windows order without a destructor slot.
  static std::shared_ptr<SevenZipLibrary> Load(const std::wstring& path, std::wstring* why);

  // The library file to use when none was configured: 7z.so beside this
  // library, else Debian's path.
  static std::wstring DefaultPath();

  sevenzip::HRes CreateObject(const sevenzip::Guid& classId, const sevenzip::Guid& iid, void** out) const {
    return createObject_(&classId, &iid, out);
  }
  // A string made by the library's SysAllocString, in its UTF-16 form.
  sevenzip::Bstr AllocString(const std::wstring& text) const { return sysAllocString_(ToLibraryText(text).c_str()); }
  void FreeString(sevenzip::Bstr text) const {
    if (text) sysFreeString_(text);
  }
  void ClearVariant(sevenzip::PropVariant& value) const;

  const std::vector<HandlerInfo>& Handlers() const { return handlers_; }
  bool HasHandler(uint8_t formatId) const;
  // Whether the library carries a decoder for RAR's compression methods (Debian's
  // build lists RAR archives but cannot unpack them).
  bool HasRarCodec() const { return hasRarCodec_; }
  uint32_t InterfaceType() const { return interfaceType_; }

 private:
  SevenZipLibrary() = default;
  void* module_ = nullptr;
  sevenzip::CreateObjectFn createObject_ = nullptr;
  sevenzip::SysAllocStringFn sysAllocString_ = nullptr;
  sevenzip::SysFreeStringFn sysFreeString_ = nullptr;
  sevenzip::VariantClearFn variantClear_ = nullptr;
  std::vector<HandlerInfo> handlers_;
  bool hasRarCodec_ = false;
  uint32_t interfaceType_ = 0;
};

}  // namespace SevenZipDirect
