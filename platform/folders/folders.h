#pragma once
// Known folders on Linux: the Windows known folders the program names, mapped to XDG folders.
#include <string>

namespace plat {

// Base of per-user application data ($XDG_DATA_HOME, else ~/.local/share): the
// stand-in for %LOCALAPPDATA%. Empty when neither XDG_DATA_HOME nor HOME is set.
std::wstring LocalAppDataBase();
// $XDG_DATA_HOME/Pellavo: databases, logs, metadata backups.
std::wstring AppDataDir();
// $XDG_CACHE_HOME/Pellavo: the thumbnail cache lives in its "Thumbs" folder.
std::wstring CacheDir();
// $XDG_CONFIG_HOME/Pellavo: the registry store.
std::wstring ConfigDir();

// The user's Pictures folder (the stand-in for FOLDERID_Pictures): XDG_PICTURES_DIR from the
// environment, else from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures. Empty without HOME.
std::wstring PicturesDir();
// Any XDG user folder the same way, by its key ("XDG_DESKTOP_DIR") and the leaf below HOME
// it defaults to ("Desktop").
std::wstring XdgUserDir(const char* key, const char* defaultLeaf);
// The user's Desktop folder (FOLDERID_Desktop): XDG_DESKTOP_DIR the same way, else ~/Desktop.
std::wstring DesktopDir();

// The per-user private work folder: $XDG_RUNTIME_DIR/Pellavo, else $TMPDIR/Pellavo-<uid>
// (else /tmp/Pellavo-<uid>). Created 0700 on first use; an existing folder must be ours,
// a real folder (not a link) and not accessible to others, else the call fails (empty).
std::wstring PrivateRuntimeDir();

// Folder of the running program (or of the shared library that contains `anchor`,
// when given): where language files and companion libraries are found. For a program
// installed in <prefix>/bin it is <prefix>/share/pellavo, when that folder exists.
std::wstring ProgramFolder(const void* anchor = nullptr);

// Reads an environment variable as wide text; false when unset.
bool GetEnv(const char* name, std::wstring& value);

// Creates every missing folder of `path` (0700 for the ones created); true when it exists afterwards.
bool CreateFolders(const std::wstring& path);

}  // namespace plat
