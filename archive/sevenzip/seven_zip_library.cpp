/*
 * Opens 7-Zip's shared library, looks up its exports by name and builds a table of its archive
 * handlers. Load does this once and returns either a complete object or null with a reason. Every
 * later call goes through the function pointers it kept. Strings cross the border through the two
 * converters, since the library's wide strings hold UTF-16 units. The loaded module stays open as
 * long as the shared object lives, so whatever was created from it has to be released first.
 */
#include "archive/sevenzip/seven_zip_library.h"

#include <dlfcn.h>

#include "archive/common/file_reader.h"
#include "archive/common/text.h"

namespace SevenZipDirect {

// U+1F600 becomes two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and
// whose lower ten bits 0x200 give 0xDE00.
std::wstring ToLibraryText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto c = static_cast<uint32_t>(w);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      // Only the low byte is carried over: U+DCE9 becomes U+EFE9.
      out.push_back(static_cast<wchar_t>(0xEF00 + (c & 0xFF)));
    } else {
      out.push_back(w);
    }
  }
  return out;
}

std::wstring FromLibraryText(const wchar_t* text) {
  std::wstring out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    // *p is not zero here, so p[1] is at worst the terminator and the look-ahead stays inside the
    // string. A high surrogate without its partner is copied unchanged.
    const auto next = static_cast<uint32_t>(p[1]);
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00)));
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

using namespace sevenzip;

namespace {

constexpr const wchar_t* kDebianPath = L"/usr/lib/p7zip/7z.so";

std::wstring LowerAscii(std::wstring s) {
  for (auto& c : s) {
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  }
  return s;
}

// Runs of spaces give no empty words: "7z  ZIP" yields "7z" and "zip".
std::vector<std::wstring> SplitWords(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::wstring cur;
  for (wchar_t c : text) {
    if (c == L' ') {
      if (!cur.empty()) out.push_back(LowerAscii(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(LowerAscii(cur));
  return out;
}

}  // namespace

SevenZipLibrary::~SevenZipLibrary() {
  // Handler functions such as isArc point into this module and are dead after the close.
  if (module_) ::dlclose(module_);
}

void SevenZipLibrary::ClearVariant(PropVariant& value) const {
  if (value.vt != kVtEmpty) variantClear_(&value);
  // Marking the value empty makes a second clear do nothing, so one variant can serve many
  // property reads.
  value.vt = kVtEmpty;
}

bool SevenZipLibrary::HasHandler(uint8_t formatId) const {
  for (const auto& h : handlers_) {
    if (h.formatId == formatId) return true;
  }
  return false;
}

std::wstring SevenZipLibrary::DefaultPath() {
  Dl_info info {};
  // dladdr on a function of our own yields the path of the binary that contains this code. Without
  // a slash in that path there is no folder to look in, and the Debian path is returned without
  // checking that it exists.
  if (::dladdr(reinterpret_cast<void*>(&SevenZipLibrary::DefaultPath), &info) && info.dli_fname) {
    std::wstring self = VrellZip::PathFromOs(info.dli_fname);
    const size_t slash = self.find_last_of(L'/');
    if (slash != std::wstring::npos) {
      std::wstring beside = self.substr(0, slash + 1) + L"7z.so";
      if (VrellZip::PathExists(beside)) return beside;
    }
  }
  return kDebianPath;
}

std::shared_ptr<SevenZipLibrary> SevenZipLibrary::Load(const std::wstring& path, std::wstring* why) {
  auto fail = [&](const wchar_t* text) -> std::shared_ptr<SevenZipLibrary> {
    if (why) *why = text;
    return nullptr;
  };
  if (path.empty()) return fail(L"no 7-Zip library path");
  // RTLD_NOW makes unresolved symbols fail here, not at a later call. RTLD_LOCAL keeps exports
  // such as SysAllocString from serving other libraries' lookups.
  void* module = ::dlopen(VrellZip::PathToOs(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return fail(L"7-Zip library not loadable");
  std::shared_ptr<SevenZipLibrary> lib(new SevenZipLibrary());
  // From here on the object owns the module, so each failing return below also closes it through
  // the destructor.
  lib->module_ = module;
  lib->createObject_ = reinterpret_cast<CreateObjectFn>(::dlsym(module, "CreateObject"));
  lib->sysAllocString_ = reinterpret_cast<SysAllocStringFn>(::dlsym(module, "SysAllocString"));
  lib->sysFreeString_ = reinterpret_cast<SysFreeStringFn>(::dlsym(module, "SysFreeString"));
  lib->variantClear_ = reinterpret_cast<VariantClearFn>(::dlsym(module, "VariantClear"));
  auto moduleProp = reinterpret_cast<GetModulePropFn>(::dlsym(module, "GetModuleProp"));
  auto numFormats = reinterpret_cast<GetNumberOfFormatsFn>(::dlsym(module, "GetNumberOfFormats"));
  auto handlerProp = reinterpret_cast<GetHandlerProperty2Fn>(::dlsym(module, "GetHandlerProperty2"));
  auto getIsArc = reinterpret_cast<GetIsArcFn>(::dlsym(module, "GetIsArc"));
  if (!lib->createObject_) return fail(L"7-Zip library without CreateObject");
  if (!lib->sysAllocString_ || !lib->sysFreeString_ || !lib->variantClear_ || !moduleProp ||
      !numFormats || !handlerProp)
    return fail(L"7-Zip library without the string, variant or module exports");

  // Objects must have the Windows vtable layout without a destructor slot; an
  // older build that does not answer, or answers otherwise, is not usable.
  PropVariant v {};
  if (moduleProp(kModuleInterfaceType, &v) != kOk || (v.vt != kVtUi4 && v.vt != kVtUint))
    return fail(L"7-Zip library does not report its object layout");
  lib->interfaceType_ = v.ulVal;
  lib->ClearVariant(v);
  if (lib->interfaceType_ != 0) return fail(L"7-Zip library uses an object layout with a destructor slot");

  uint32_t count = 0;
  // A failed count leaves the handler list empty but does not fail the load; opening an archive
  // then finds no handler.
  if (numFormats(&count) == kOk) {
    for (uint32_t i = 0; i < count; ++i) {
      HandlerInfo info;
      PropVariant p {};
      // Without a class id the handler could not be created later, so it is left out of the table.
      if (handlerProp(i, kHandlerClassId, &p) != kOk || p.vt != kVtBstr || !p.bstrVal) {
        lib->ClearVariant(p);
        continue;
      }
      // The string value carries the raw bytes of the id, not text, so it is copied as memory. For
      // 7z, whose id ends in 10 00 00 01 10 07 00 00, data4[5] is 0x07.
      std::memcpy(&info.classId, p.bstrVal, sizeof info.classId);
      info.formatId = info.classId.data4[5];
      lib->ClearVariant(p);
      if (handlerProp(i, kHandlerName, &p) == kOk && p.vt == kVtBstr && p.bstrVal) info.name = p.bstrVal;
      lib->ClearVariant(p);
      if (handlerProp(i, kHandlerExtension, &p) == kOk && p.vt == kVtBstr && p.bstrVal)
        info.extensions = SplitWords(p.bstrVal);
      lib->ClearVariant(p);
      for (PropId id : {kHandlerSignature, kHandlerMultiSignature}) {
        // An empty value does not count as a signature. The flag decides whether automatic
        // detection may try this handler on files with a foreign extension.
        if (handlerProp(i, id, &p) == kOk && p.vt == kVtBstr && p.bstrVal && p.bstrVal[0]) info.hasSignature = true;
        lib->ClearVariant(p);
      }
      IsArcFn isArc = nullptr;
      // GetIsArc is optional: without it a handler is judged by its signatures alone.
      if (getIsArc && getIsArc(i, &isArc) == kOk && isArc) {
        info.isArc = isArc;
        info.hasSignature = true;
      }
      lib->handlers_.push_back(std::move(info));
    }
  }

  auto numMethods = reinterpret_cast<GetNumberOfMethodsFn>(::dlsym(module, "GetNumberOfMethods"));
  auto methodProp = reinterpret_cast<GetMethodPropertyFn>(::dlsym(module, "GetMethodProperty"));
  // These two exports are optional as well; when they are missing, the library counts as having no
  // RAR decoder.
  if (numMethods && methodProp && numMethods(&count) == kOk) {
    for (uint32_t i = 0; i < count; ++i) {
      PropVariant p {};
      if (methodProp(i, kMethodName, &p) == kOk && p.vt == kVtBstr && p.bstrVal) {
        const std::wstring name = p.bstrVal;
        // A prefix test, so "Rar3" and "Rar5" both match.
        if (name.rfind(L"Rar", 0) == 0) lib->hasRarCodec_ = true;
      }
      lib->ClearVariant(p);
    }
  }
  return lib;
}

}  // namespace SevenZipDirect
