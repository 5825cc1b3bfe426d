#pragma once
// The viewer's registration as an application with its file types, for the current user: the
// desktop entry $XDG_DATA_HOME/applications/pellavo.desktop (Exec, Comment, the MIME types of
// the 95 extensions), the viewer's own MIME package for the extensions the system's glob table
// lacks, and the defaults in $XDG_CONFIG_HOME/mimeapps.list with the lines they replaced kept
// under Software\Pellavo\AssocBackup so that they can be put back.
#include <string>
#include <vector>

namespace integration {

// The desktop id of the viewer's entry.
inline constexpr const char* kViewerDesktopId = "pellavo.desktop";

// Writes the whole registration.
void EnsureRegisteredApplication();
// Writes it only when `ProbeRegistration` finds it stale or missing.
void EnsureRegistrationCurrent();
// Renews the registration (in the current language) when the viewer was ever registered.
void RefreshRegistrationIfRegistered();
// True when the registration is current; else `reason` is "stamp", "appver" or "probe".
bool ProbeRegistration(size_t expectedCount, const char** reason);

// Puts the viewer first among the defaults of each extension's type in one rewrite of
// mimeapps.list; done[i]: extension i now opens with the viewer (the effective default, the
// desktop's own mimeapps.list first, names the viewer's entry). The number done.
int SetDefaultForExtensions(const std::vector<std::wstring>& exts, std::vector<bool>* done);
bool SetDefaultForExtension(const wchar_t* ext);
// Puts back what each extension's default was while the viewer is still first; a newer choice
// of the user stays. Always true.
bool RemoveAssociations(const std::vector<std::wstring>& exts);
bool RemoveAssociation(const wchar_t* ext);
// 0 the user's mimeapps.list names no default for the type, 1 the viewer, 2 another program.
int QueryUserChoiceState(const wchar_t* ext);
// One display name per extension: the Name of the application that opens it now, or empty.
void QueryDefaultAppNames(const std::vector<std::wstring>& exts, std::vector<std::wstring>& names);

// Where the viewer's desktop entry goes.
std::string UserDesktopEntryPath();

}  // namespace integration
