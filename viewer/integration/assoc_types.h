#pragma once
// The table of the 95 extensions the viewer can be made the handler of, the viewer's own
// program path and folder, and the MIME type each extension is registered under.
#include <cstddef>
#include <cstdint>
#include <string>

namespace integration {

struct AssocType {
  const wchar_t* extension;  // lower case, without the dot
  const wchar_t* typeName;   // Lang of the row's key, in the current language
  std::uint8_t common;       // 1: in the main-types preset
  std::int32_t group;        // 0 image, 1 camera RAW, 2 comic archive
};

// The process-wide table (95 rows); every call looks the type names up again.
const AssocType* GetAssocTypes(size_t* count);

// The viewer's own path: the running program when it is "Pellavo", else "Pellavo" beside it
// when that file exists, else empty. Computed once.
const std::wstring& ViewerExePath();
// The folder of the running program, without the trailing '/'.
std::wstring ModuleFolder();
// Tests: the program path both answers start from from now on (empty: the real one again).
void SetModulePathForTesting(const std::wstring& path);

// The MIME type an extension is registered under: the system's glob type when it has one,
// else the type the viewer's own MIME package gives it.
std::string TypeOf(const std::wstring& ext);
// Whether the type is one the viewer's package defines (the system lacks a glob for `ext`),
// and then the comment it gets (empty for a type the system knows by another glob).
bool OwnGlob(const std::wstring& ext, std::string& type, bool& newType);
}  // namespace integration
