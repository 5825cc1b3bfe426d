#pragma once
// The desktop's wallpaper, set through the desktop the session names in XDG_CURRENT_DESKTOP:
// GNOME by gsettings (one picture spanned over all monitors), KDE Plasma by one plasmashell
// script over D-Bus (each desktop whose screen geometry equals a monitor gets its file), XFCE
// by xfconf-query per monitor name. Every tool runs by argument list (no shell) and is
// bounded to 5 s. Other desktops have no interface here: the files stay saved.
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace plat {

enum class DesktopKind { None, Gnome, Kde, Xfce };

// The first entry of XDG_CURRENT_DESKTOP (a colon-separated list) that names a known desktop
// ("GNOME", "KDE", "XFCE"), compared without case; None when no entry does.
DesktopKind CurrentDesktop();
// "gnome", "kde", "xfce" or "none".
const char* DesktopKindName(DesktopKind kind);

struct WallpaperFile {
  std::wstring monitorName;  // the monitor's output name (QScreen::name)
  RECT rect{};               // its rectangle in physical pixels
  std::wstring path;         // the file made for it
};

enum class WallpaperSet { Set, Failed, NoTool };

// GNOME: `spanned` is the one picture covering the virtual desktop; the per-monitor files
// are not used. KDE and XFCE: each of `files` on its monitor. NoTool when the desktop's tool
// is not on PATH (plasmashell not on the session bus), or the desktop is None; Failed when a
// tool fails or runs longer than 5 s.
WallpaperSet SetDesktopWallpaper(DesktopKind kind, const std::vector<WallpaperFile>& files, const std::wstring& spanned);

// The tool calls themselves, for the record (tests compare them): the argument lists that
// set the GNOME keys to the file's URI.
std::vector<std::vector<std::string>> GnomeWallpaperCommands(const std::wstring& path);
// A file:// URI of the path with every byte but the unreserved ones and '/' percent-encoded.
std::string FileUri(const std::wstring& path);
// The plasmashell script that sets each file on the desktop whose screen geometry equals its
// rectangle (the X11 session's screen geometry, in the same physical pixels).
std::string PlasmaScript(const std::vector<WallpaperFile>& files);

}  // namespace plat
