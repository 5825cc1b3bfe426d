#pragma once
// The thumbnailer claims of the current user, shared by the viewer's registration and the
// thumbnailer host's own: the file $XDG_DATA_HOME/thumbnailers/pellavo.thumbnailer names a
// host program for the MIME types of the claimed extensions, and each claim is recorded under
// Software\Pellavo\ThumbBackup\<ext> with the type and the type's other thumbnailers. A type
// stays in the file while a claimed extension maps to it; the last claim removes the file and
// the records.
#include <functional>
#include <string>
#include <vector>

namespace shellreg {

struct ThumbnailExtensionList {
  std::vector<std::wstring> extensions;
  bool fromEnvironment = false;
};

// The split of a PELLAVO_THUMB_EXTS value at ';' (leading blanks and dots and trailing blanks
// dropped, empty pieces left out; null: unset).
ThumbnailExtensionList ParseThumbnailExtensionList(const char* value);
// The environment's list, read once per process.
const ThumbnailExtensionList& ThumbnailExtensions();
bool ThumbnailExtensionsFromEnvironment();
// The environment's list, or the 20 default extensions.
std::vector<std::wstring> EffectiveThumbnailExtensions();

// A line of a registration report: the extension, its type, the language key of the text
// ("Shell.Report…") and a value that follows it (may be empty).
using ClaimReport =
    std::function<void(const std::wstring& ext, const std::string& type, const char* key, const std::wstring& value)>;

class ThumbnailClaims {
 public:
  // `host`: the thumbnailer host's path; `report` may be empty.
  explicit ThumbnailClaims(std::string host, ClaimReport report = {});

  // Makes the file name the host (its types kept); true when written or nothing to point yet.
  bool RegisterProviderClass();
  // Whether the file exists and names a host (this one when `thisHost`).
  bool IsProviderClassRegistered(bool thisHost) const;
  // Claims the extension's type; a claim already recorded keeps its first record.
  void RegisterExtension(const std::wstring& ext);
  // Gives the claim back; `listed` are the extensions whose claims count as still wanted.
  bool UnregisterExtension(const std::wstring& ext, const std::vector<std::wstring>& listed);
  bool IsHandlerFor(const std::wstring& ext) const;
  // Every recorded claim given back, listed or not, then the file (when it names this host)
  // and the whole record tree. True when none of ours is left.
  bool UnregisterAll();

  // The claimed type of an extension (empty when there is no usable claim).
  static std::string ClaimedType(const std::wstring& ext);
  // The extensions that have a claim record.
  static std::vector<std::wstring> ClaimedExtensions();
  // Writes the file with these types for this host (none: removes it).
  bool WriteTypes(const std::vector<std::string>& types) const;

 private:
  std::vector<std::string> OtherClaimedTypes(const std::wstring& except) const;
  void Report(const std::wstring& ext, const std::string& type, const char* key,
              const std::wstring& value = {}) const;

  std::string host_;
  ClaimReport report_;
};

}  // namespace shellreg
