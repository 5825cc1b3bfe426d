// The way to VrellZipLib: the library is loaded from the folder of the module that holds
// this code (the program, or the thumbnail library, found with dladdr) at the first archive
// call, then by the loader's own search (the program's RUNPATH) when that folder has none;
// a library that does not load is logged once. Until then, and
// when no library loads, every entry answers as a library that cannot open the data would,
// so an archive cover fails without ending the host.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "archive/include/vrellzip.h"
#include "platform/sys/lazy_entry.h"

namespace {

struct VzlTable {
  VZL_Lib_t* (*createLib)(uint32_t) = nullptr;
  int32_t (*setSevenZip)(VZL_Lib_t*, const wchar_t*) = nullptr;
  int32_t (*setCodepage)(VZL_Lib_t*, int32_t) = nullptr;
  int32_t (*openW)(VZL_Lib_t*, const wchar_t*, const wchar_t*, VZL_Archive_t**) = nullptr;
  int32_t (*openMemory)(VZL_Lib_t*, const void*, uint64_t, const wchar_t*, VZL_Archive_t**) = nullptr;
  void (*close)(VZL_Archive_t*) = nullptr;
  int32_t (*format)(VZL_Archive_t*) = nullptr;
  uint32_t (*itemCount)(VZL_Archive_t*) = nullptr;
  int32_t (*item)(VZL_Archive_t*, uint32_t, VZL_ItemInfo*) = nullptr;
  int32_t (*encrypted)(VZL_Archive_t*) = nullptr;
  int32_t (*solid)(VZL_Archive_t*) = nullptr;
  uint32_t (*volumes)(VZL_Archive_t*) = nullptr;
  int32_t (*setPassword)(VZL_Archive_t*, const wchar_t*) = nullptr;
  int32_t (*extract)(VZL_Archive_t*, uint32_t, void*, uint64_t, uint64_t*) = nullptr;
  bool complete = false;
};

template <typename F>
bool Bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  return slot != nullptr;
}

void* OpenLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OpenLibrary), &info) && info.dli_fname) {
    const std::string file = info.dli_fname;
    const size_t sep = file.find_last_of('/');
    if (sep != std::string::npos)
      if (void* lib = dlopen((file.substr(0, sep + 1) + "libVrellZipLib.so").c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
  }
  return plat::LazyOpen("libVrellZipLib.so");
}

const VzlTable& Table() {
  static VzlTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = OpenLibrary();
    if (!lib) return;
    VzlTable t;
    const bool ok = Bind(lib, "VZL_CreateLib", t.createLib) && Bind(lib, "VZL_SetSevenZipDllPath", t.setSevenZip) &&
                    Bind(lib, "VZL_SetDefaultCodepage", t.setCodepage) && Bind(lib, "VZL_OpenArchiveW", t.openW) &&
                    Bind(lib, "VZL_OpenArchiveMemory", t.openMemory) && Bind(lib, "VZL_ArchiveClose", t.close) &&
                    Bind(lib, "VZL_ArchiveGetFormat", t.format) && Bind(lib, "VZL_ArchiveGetItemCount", t.itemCount) &&
                    Bind(lib, "VZL_ArchiveGetItem", t.item) && Bind(lib, "VZL_ArchiveIsEncrypted", t.encrypted) &&
                    Bind(lib, "VZL_ArchiveIsSolid", t.solid) && Bind(lib, "VZL_ArchiveGetVolumeCount", t.volumes) &&
                    Bind(lib, "VZL_ArchiveSetPassword", t.setPassword) &&
                    Bind(lib, "VZL_ExtractItemToBuffer", t.extract);
    if (!ok) return;
    t.complete = true;
    table = t;
  });
  return table;
}

}  // namespace

extern "C" {

VZL_Lib_t* VZL_CreateLib(uint32_t headerVersion) {
  return Table().complete ? Table().createLib(headerVersion) : nullptr;
}
int32_t VZL_SetSevenZipDllPath(VZL_Lib_t* lib, const wchar_t* path) {
  return Table().complete ? Table().setSevenZip(lib, path) : VZL_E_FAIL;
}
int32_t VZL_SetDefaultCodepage(VZL_Lib_t* lib, int32_t codePage) {
  return Table().complete ? Table().setCodepage(lib, codePage) : VZL_E_FAIL;
}
int32_t VZL_OpenArchiveW(VZL_Lib_t* lib, const wchar_t* path, const wchar_t* password, VZL_Archive_t** out) {
  if (out) *out = nullptr;
  return Table().complete ? Table().openW(lib, path, password, out) : VZL_E_FAIL;
}
int32_t VZL_OpenArchiveMemory(VZL_Lib_t* lib, const void* data, uint64_t size, const wchar_t* password,
                              VZL_Archive_t** out) {
  if (out) *out = nullptr;
  return Table().complete ? Table().openMemory(lib, data, size, password, out) : VZL_E_FAIL;
}
void VZL_ArchiveClose(VZL_Archive_t* archive) {
  if (Table().complete) Table().close(archive);
}
int32_t VZL_ArchiveGetFormat(VZL_Archive_t* archive) { return Table().complete ? Table().format(archive) : 0; }
uint32_t VZL_ArchiveGetItemCount(VZL_Archive_t* archive) {
  return Table().complete ? Table().itemCount(archive) : 0;
}
int32_t VZL_ArchiveGetItem(VZL_Archive_t* archive, uint32_t index, VZL_ItemInfo* info) {
  return Table().complete ? Table().item(archive, index, info) : VZL_E_FAIL;
}
int32_t VZL_ArchiveIsEncrypted(VZL_Archive_t* archive) { return Table().complete ? Table().encrypted(archive) : 0; }
int32_t VZL_ArchiveIsSolid(VZL_Archive_t* archive) { return Table().complete ? Table().solid(archive) : 0; }
uint32_t VZL_ArchiveGetVolumeCount(VZL_Archive_t* archive) {
  return Table().complete ? Table().volumes(archive) : 0;
}
int32_t VZL_ArchiveSetPassword(VZL_Archive_t* archive, const wchar_t* password) {
  return Table().complete ? Table().setPassword(archive, password) : VZL_E_FAIL;
}
int32_t VZL_ExtractItemToBuffer(VZL_Archive_t* archive, uint32_t index, void* buffer, uint64_t capacity,
                                uint64_t* outSize) {
  if (outSize) *outSize = 0;
  return Table().complete ? Table().extract(archive, index, buffer, capacity, outSize) : VZL_E_FAIL;
}

}  // extern "C"
