/*
 * Finds the desktop's theme name and the kernel's version. The theme comes from the environment or
 * else from the XSETTINGS manager: its window owns a selection named after the screen and carries
 * the settings as one binary property, which XSettingsString parses. That parser depends on no X
 * connection and checks lengths before it reads, because the bytes come from another process. An
 * unavailable or malformed source gives an empty name or 0.
 */
#include "platform/sys/desktop_theme.h"

#include <sys/utsname.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {
namespace {

// Asks for an atom without creating it, so a name no client has interned yet gives XCB_ATOM_NONE,
// and the caller then skips its further requests.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!r) return XCB_ATOM_NONE;
  const xcb_atom_t atom = r->atom;
  std::free(r);
  return atom;
}

std::string XSettingsThemeName() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display, &screen);
  if (!c || xcb_connection_has_error(c)) {
    // xcb_connect hands back an object for a failed connection too, and it still has to be
    // released.
    if (c) xcb_disconnect(c);
    return {};
  }
  std::string result;
  const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
  const xcb_atom_t sel = Atom(c, selection.c_str());
  const xcb_atom_t prop = Atom(c, "_XSETTINGS_SETTINGS");
  if (sel != XCB_ATOM_NONE && prop != XCB_ATOM_NONE) {
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, sel), nullptr);
    if (owner && owner->owner != XCB_WINDOW_NONE) {
      // The settings block is small; 64 KiB of it is more than any desktop sets.
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, prop, prop, 0, 16384), nullptr);
      if (p) {
        const int len = xcb_get_property_value_length(p);
        if (len > 0)
          result = XSettingsString(
              std::string_view(static_cast<const char*>(xcb_get_property_value(p)), static_cast<size_t>(len)),
              "Net/ThemeName");
        std::free(p);
      }
    }
    std::free(owner);
  }
  xcb_disconnect(c);
  return result;
}

}  // namespace

std::string XSettingsString(std::string_view b, std::string_view name) {
  // The header takes 12 bytes: the byte order mark, three of padding, a serial, and the number of
  // settings at offset 8.
  if (b.size() < 12) return {};
  const bool big = b[0] == 'B';
  if (!big && b[0] != 'l') return {};
  auto u32 = [&](size_t at) -> uint32_t {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return big ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
               : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
  };
  auto u16 = [&](size_t at) -> uint32_t {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return big ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
  };
  auto pad4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  const uint32_t count = u32(8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 4 > b.size()) return {};
    const unsigned type = static_cast<unsigned char>(b[at]);
    const size_t nameLen = u16(at + 2);
    at += 4;
    if (at + pad4(nameLen) + 4 > b.size()) return {};
    const std::string_view settingName = b.substr(at, nameLen);
    // Names are padded to a multiple of 4: "Net/ThemeName" has 13 bytes and takes 16, so with the
    // serial the value starts 20 bytes after the name does.
    at += pad4(nameLen) + 4;  // the name, then the serial of its last change
    if (type == 0) {  // integer
      at += 4;
    } else if (type == 1) {  // string
      if (at + 4 > b.size()) return {};
      const size_t len = u32(at);
      at += 4;
      // The plain length is tested first, so that rounding it up and adding it cannot wrap where
      // size_t has 32 bits.
      if (len > b.size() || at + pad4(len) > b.size()) return {};
      if (settingName == name) return std::string(b.substr(at, len));
      at += pad4(len);
    } else if (type == 2) {  // colour
      at += 8;
    } else {
      // The size of an unknown type's value is unknown, so the settings after it cannot be found.
      return {};
    }
    // Covers the fixed-size values, which are skipped without being read.
    if (at > b.size()) return {};
  }
  return {};
}

std::string DesktopThemeName() {
  if (const char* gtk = std::getenv("GTK_THEME"); gtk && *gtk) {
    std::string theme = gtk;
    const size_t colon = theme.find(':');
    // "Adwaita:dark" becomes "Adwaita".
    if (colon != std::string::npos) theme.resize(colon);
    return theme;
  }
  return XSettingsThemeName();
}

bool IsHighContrastThemeName(std::string_view theme) {
  std::string folded;
  for (char c : theme) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // Folds ASCII letters only, independent of the locale: "High-Contrast Inverse" becomes
    // "highcontrastinverse", which contains the word looked for.
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded.find("highcontrast") != std::string::npos;
}

unsigned KernelVersionNumber() {
  utsname u{};
  if (uname(&u) != 0) return 0;
  unsigned parts[3] = {0, 0, 0};
  const char* p = u.release;
  for (int i = 0; i < 3 && *p; ++i) {
    if (*p < '0' || *p > '9') break;
    char* end = nullptr;
    parts[i] = static_cast<unsigned>(std::strtoul(p, &end, 10));
    p = end;
    // A suffix ends the parse and the parts not reached stay 0: "6.8-rc1" gives 60800.
    if (*p != '.') break;
    ++p;
  }
  if (parts[0] == 0) return 0;
  // Minor and patch are capped so that neither spills into the next field: 5.15.167 gives 51599,
  // not 51667, and versions still compare in order.
  return parts[0] * 10000 + (parts[1] > 99 ? 99 : parts[1]) * 100 + (parts[2] > 99 ? 99 : parts[2]);
}

}  // namespace plat
