#pragma once
// The thumbnail provider's registration for the current user, with the host pellavo-thumbnailer
// beside the viewer and report lines in the current language: the claims of
// platform/shellreg/thumb_claims.h.
#include <string>
#include <vector>

#include "platform/shellreg/thumb_claims.h"

namespace integration {

// The extension lists are the shared claims' (platform/shellreg/thumb_claims.h).
using shellreg::EffectiveThumbnailExtensions;
using shellreg::ParseThumbnailExtensionList;
using shellreg::ThumbnailExtensionList;
using shellreg::ThumbnailExtensions;
using shellreg::ThumbnailExtensionsFromEnvironment;
// The host program: pellavo-thumbnailer beside the viewer (empty without a folder).
std::wstring ThumbnailDllPath();

bool RegisterThumbnailProvider(const std::vector<std::wstring>& exts, std::wstring* report);
bool UnregisterThumbnailExtension(const std::wstring& ext, std::wstring* report);
bool IsThumbnailHandlerFor(const std::wstring& ext);
// The MIME type the extension's claim names, or would name (the system's type of it).
std::string ThumbnailTypeOf(const std::wstring& ext);
// Makes the file name `dllPath` as its host (its types kept); true when written.
bool RegisterProviderClass(const std::wstring& dllPath);
// Whether the file exists and names a host (`dllPath` when given).
bool IsProviderClassRegisteredTo(const std::wstring& dllPath);
void RegisterThumbnailExtension(const std::wstring& ext, std::wstring* report);
// Drops claims whose type the file no longer lists (or whose file is gone), types of the file
// that no claim holds, and the legacy extensions; logs "thumb-emptykey scan=…". The number removed.
int RemoveEmptyThumbnailKeys();
int RemoveLegacyThumbnailExtensions();

}  // namespace integration
