/*
 * Sets the desktop wallpaper by building the commands or script that the session's desktop
 * understands and running them under one time limit. SetDesktopWallpaper picks the route from the
 * kind: GNOME takes the spanned picture, while KDE and XFCE take the per-monitor list. GNOME and
 * XFCE changes go through RunAll, which turns tool exit codes into a WallpaperSet; KDE sends the
 * text from PlasmaScript over D-Bus. GNOME and KDE receive paths as FileUri output quoted for
 * their own syntax, whereas XFCE receives the plain UTF-8 path as one argument. No state is kept
 * between calls.
 */
#include "platform/shell/desktop_wallpaper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/log/layer_log.h"
#include "platform/shellreg/db_tools.h"
#include "platform/text/text.h"

namespace plat {
namespace {

// In milliseconds, and applied to each tool run and to the D-Bus call separately, so a call that
// runs several tools can take longer in total.
constexpr int kToolTimeoutMs = 5000;

bool SameNoCase(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which indexes b by a's length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A GVariant text literal of a string: single quotes, with backslash and quote escaped.
std::string VariantString(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // The backslash goes out before the character it escapes: it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// A JavaScript string literal: every byte outside printable ASCII, and the quote and the
// backslash, as an escape, so a file name can never end the literal.
std::string ScriptString(const std::string& s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // An escape is four characters, so a quote becomes \x22. PlasmaScript passes FileUri output,
      // which is percent-encoded before it gets here.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  out += '"';
  return out;
}

// Runs the commands in order and stops at the first non-zero exit code; those already run stay
// applied. Each argument list needs at least the tool name, since argv[0] is logged on failure. An
// empty command list counts as Set.
WallpaperSet RunAll(const std::vector<std::vector<std::string>>& commands) {
  for (const auto& argv : commands) {
    const int rc = shellreg::RunTool(argv, kToolTimeoutMs);
    if (rc != 0) {
      plat::detail::LayerLog("wallpaper", "tool %s rc=%d", argv[0].c_str(), rc);
      return rc == shellreg::kToolMissing ? WallpaperSet::NoTool : WallpaperSet::Failed;
    }
  }
  return WallpaperSet::Set;
}

// The properties xfdesktop already has for the monitor's workspaces; workspace0 when none.
std::vector<std::string> XfceImageProperties(const std::string& monitor, const std::vector<std::string>& known) {
  const std::string prefix = "/backdrop/screen0/monitor" + monitor + "/workspace";
  std::vector<std::string> props;
  for (const std::string& p : known) {
    // The size test requires something after the prefix, so a bare ".../workspace" is skipped.
    if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = std::string_view(p).substr(prefix.size());
    const size_t slash = rest.find('/');
    // Only <digits>/last-image may follow the prefix. For monitor DP-1,
    // ".../monitorDP-1/workspace2/last-image" leaves "2/last-image" with slash at 1 and is kept,
    // while another property of the same workspace fails the comparison.
    if (slash == std::string_view::npos || slash == 0 || rest.substr(slash) != "/last-image") continue;
    bool digits = true;
    for (char c : rest.substr(0, slash)) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) props.push_back(p);
  }
  if (props.empty()) props.push_back(prefix + "0/last-image");
  return props;
}

WallpaperSet SetXfce(const std::vector<WallpaperFile>& files) {
  std::string listing;
  const int rc = shellreg::RunToolOutput({"xfconf-query", "-c", "xfce4-desktop", "-l"}, kToolTimeoutMs, &listing);
  // Only a negative code ends the call here. After a positive exit code the work goes on with
  // whatever was listed; with an empty listing XfceImageProperties falls back to workspace0, and
  // -n below lets xfconf-query create that property.
  if (rc < 0) {
    plat::detail::LayerLog("wallpaper", "tool xfconf-query rc=%d", rc);
    return rc == shellreg::kToolMissing ? WallpaperSet::NoTool : WallpaperSet::Failed;
  }
  std::vector<std::string> known;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    known.push_back(listing.substr(start, end - start));
    start = end + 1;
  }
  bool ok = true;
  for (const WallpaperFile& f : files) {
    const std::string path = WideToUtf8(f.path);
    // RunAll stands to the left of && so that it runs even after an earlier failure: one monitor's
    // error doesn't keep the others from getting their picture. A single failure still makes the
    // final result Failed.
    for (const std::string& prop : XfceImageProperties(WideToUtf8(f.monitorName), known))
      ok = RunAll({{"xfconf-query", "-c", "xfce4-desktop", "-p", prop, "-n", "-t", "string", "-s", path}}) ==
               WallpaperSet::Set &&
           ok;
  }
  return ok ? WallpaperSet::Set : WallpaperSet::Failed;
}

WallpaperSet SetKde(const std::vector<WallpaperFile>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Checking the service first separates an absent plasmashell (NoTool) from one that rejects the
  // script (Failed).
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered("org.kde.plasmashell")) {
    plat::detail::LayerLog("wallpaper", "kde no plasmashell on the session bus");
    return WallpaperSet::NoTool;
  }
  QDBusInterface shell("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", bus);
  // The timeout must be set before the call, as it applies to calls made afterwards.
  shell.setTimeout(kToolTimeoutMs);
  const QDBusMessage reply = shell.call("evaluateScript", QString::fromStdString(PlasmaScript(files)));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    plat::detail::LayerLog("wallpaper", "kde script error %s", reply.errorName().toStdString().c_str());
    return WallpaperSet::Failed;
  }
  // Set means that the call brought back no D-Bus error; it doesn't tell whether a desktop's
  // geometry matched a file.
  return WallpaperSet::Set;
}

}  // namespace

DesktopKind CurrentDesktop() {
  const char* env = std::getenv("XDG_CURRENT_DESKTOP");
  if (!env) return DesktopKind::None;
  std::string_view list(env);
  while (!list.empty()) {
    const size_t colon = list.find(':');
    // With no colon left, colon is npos and substr takes the rest of the list. For "ubuntu:GNOME"
    // the first pass sees "ubuntu", drops 7 characters, and the second finds "GNOME".
    const std::string_view entry = list.substr(0, colon);
    if (SameNoCase(entry, "GNOME")) return DesktopKind::Gnome;
    if (SameNoCase(entry, "KDE")) return DesktopKind::Kde;
    if (SameNoCase(entry, "XFCE")) return DesktopKind::Xfce;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return DesktopKind::None;
}

const char* DesktopKindName(DesktopKind kind) {
  switch (kind) {
    case DesktopKind::Gnome: return "gnome";
    case DesktopKind::Kde: return "kde";
    case DesktopKind::Xfce: return "xfce";
    default: return "none";
  }
}

std::string FileUri(const std::wstring& path) {
  std::string out = "file://";
  // Room for exactly one escape, such as "%20", and its NUL.
  char buf[4];
  // The loop goes over UTF-8 bytes, not characters, so é becomes %C3%A9. The slash stays literal
  // to keep the path's structure.
  for (unsigned char c : WideToUtf8(path)) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::vector<std::vector<std::string>> GnomeWallpaperCommands(const std::wstring& path) {
  // gsettings parses its value as GVariant text, and no shell strips the quotes, so they must be
  // part of the argument.
  const std::string uri = VariantString(FileUri(path));
  const std::string schema = "org.gnome.desktop.background";
  return {{"gsettings", "set", schema, "picture-options", "'spanned'"},
          {"gsettings", "set", schema, "picture-uri", uri},
          {"gsettings", "set", schema, "picture-uri-dark", uri}};
}

std::string PlasmaScript(const std::vector<WallpaperFile>& files) {
  std::string table = "var files = [";
  char buf[128];
  for (size_t i = 0; i < files.size(); ++i) {
    const RECT& r = files[i].rect;
    // The script compares width and height, so the right and bottom edges are turned into sizes:
    // left 1920, top 0, right 3840, bottom 1080 gives [1920, 0, 1920, 1080, and the URI follows as
    // the fifth element.
    std::snprintf(buf, sizeof buf, "%s[%ld, %ld, %ld, %ld, ", i ? ", " : "", static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    table += buf;
    table += ScriptString(FileUri(files[i].path)) + "]";
  }
  table += "];\n";
  // The indexes f[0] to f[4] below depend on the element order written above. currentConfigGroup
  // has to be set before writeConfig, because it selects the group that the Image key is written
  // to.
  return table +
         "var ds = desktops();\n"
         "for (var i = 0; i < ds.length; i++) {\n"
         "  var d = ds[i];\n"
         "  var g = screenGeometry(d.screen);\n"
         "  for (var j = 0; j < files.length; j++) {\n"
         "    var f = files[j];\n"
         "    if (g.x == f[0] && g.y == f[1] && g.width == f[2] && g.height == f[3]) {\n"
         "      d.wallpaperPlugin = \"org.kde.image\";\n"
         "      d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "      d.writeConfig(\"Image\", f[4]);\n"
         "    }\n"
         "  }\n"
         "}\n";
}

WallpaperSet SetDesktopWallpaper(DesktopKind kind, const std::vector<WallpaperFile>& files,
                                 const std::wstring& spanned) {
  switch (kind) {
    // An empty path or file list is Failed before any tool runs, so the current wallpaper stays
    // untouched.
    case DesktopKind::Gnome: return spanned.empty() ? WallpaperSet::Failed : RunAll(GnomeWallpaperCommands(spanned));
    case DesktopKind::Kde: return files.empty() ? WallpaperSet::Failed : SetKde(files);
    case DesktopKind::Xfce: return files.empty() ? WallpaperSet::Failed : SetXfce(files);
    default: return WallpaperSet::NoTool;
  }
}

}  // namespace plat
