#pragma once
// The thumbnail provider's registration for the current user: the thumbnailer file
// $XDG_DATA_HOME/thumbnailers/pellavo.thumbnailer, which runs the host pellavo-thumbnailer
// beside the viewer for the MIME types of the claimed extensions. Each claim is recorded under
// Software\Pellavo\ThumbBackup\<ext> with the type and the type's other thumbnailers; a type
// stays in the file while a claimed extension maps to it, and the last claim removes the file
// and the record.
#include <string>
#include <vector>

struct ThumbnailExtensionList {
  std::vector<std::wstring> extensions;
  bool fromEnvironment = false;
};

// The environment's extension list split at ';' (blanks and leading dots dropped), built once.
const ThumbnailExtensionList& ThumbnailExtensions();
// The same split of any value (null: unset).
ThumbnailExtensionList ParseThumbnailExtensionList(const char* value);
bool ThumbnailExtensionsFromEnvironment();
// The environment's list, or the 20 default extensions.
std::vector<std::wstring> EffectiveThumbnailExtensions();
// The host program: pellavo-thumbnailer beside the viewer (empty without a folder).
std::wstring ThumbnailDllPath();

bool RegisterThumbnailProvider(const std::vector<std::wstring>& exts, std::wstring* report);
bool UnregisterThumbnailExtension(const std::wstring& ext, std::wstring* report);
bool IsThumbnailHandlerFor(const std::wstring& ext);
// Makes the file name `dllPath` as its host (its types kept); true when written.
bool RegisterProviderClass(const std::wstring& dllPath);
// Whether the file exists and names a host (`dllPath` when given).
bool IsProviderClassRegisteredTo(const std::wstring& dllPath);
void RegisterThumbnailExtension(const std::wstring& ext, std::wstring* report);
// Drops claims whose type the file no longer lists (or whose file is gone), types of the file
// that no claim holds, and the legacy extensions; logs "thumb-emptykey scan=…". The number removed.
int SweepEmptyThumbnailKeys();
int RemoveLegacyThumbnailExtensions();
