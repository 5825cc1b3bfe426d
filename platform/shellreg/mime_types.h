#pragma once
// The system's MIME glob table (shared-mime-info's globs2 in each of $XDG_DATA_DIRS, not the
// user's own database), the type the system gives a file extension, and the user's own MIME
// package ($XDG_DATA_HOME/mime/packages/<name>.xml).
#include <map>
#include <string>
#include <vector>

namespace shellreg {

// The type of "*.<ext>" in the system's glob table (the heaviest pattern of a picture or
// comic-book type; a case-blind pattern matches any case), empty when the system has none.
// Other programs' types of the same extension are passed over. The table is read once.
std::string SystemGlobType(const std::string& ext);
// The same choice over the given globs2 texts, in folder order.
std::string GlobTypeIn(const std::vector<std::string>& tables, const std::string& ext);

// The type the viewer's own package gives an extension the system's table lacks (jfif and
// its kin image/jpeg, psb the Photoshop type, a common name, else image/x-pellavo-<ext>);
// false when the system has a glob for it. newType: the type is one the package defines.
bool OwnGlobType(const std::string& ext, std::string& type, bool& newType);
// The type an extension is registered under: the system's glob type, else the package's.
std::string ExtensionType(const std::string& ext);

// One glob of the user's package: the pattern "*.<ext>" for `type`; `comment` describes a
// type the system does not know (empty for a type it knows).
struct OwnGlob {
  std::string ext, type, comment;
};
// The package text (shared-mime-info's XML), types in their first order.
std::string MimePackageText(const std::vector<OwnGlob>& globs);
std::string UserMimePackagePath(const std::string& name);

}  // namespace shellreg
