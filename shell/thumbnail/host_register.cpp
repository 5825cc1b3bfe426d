/*
 * Claims the thumbnailer role for this program, or gives it back, through a
 * shellreg::ThumbnailClaims that Claims() builds afresh for each call. Reports from that object
 * reach its callback, which prints them on stderr. Both entry points stop with a message and false
 * when WritesAllowed() refuses.
 */
#include "shell/thumbnail/host_register.h"

#include <cstdio>
#include <string>

#include "platform/shellreg/thumb_claims.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "shell/menu/verb_title.h"

namespace vrellshell {

namespace {

shellreg::ThumbnailClaims Claims() {
  return shellreg::ThumbnailClaims(plat::StartExecutable(), [](const std::wstring& ext, const std::string& type,
                                                               const char* key, const std::wstring& value) {
    // The report's key names a [Shell] text of the language files ("Shell.ReportOverwritten").
    std::string name = key ? key : "";
    // "Shell.ReportOverwritten" is looked up as "ReportOverwritten"; a name without the prefix is
    // used whole, and a null key becomes an empty name.
    if (name.rfind("Shell.", 0) == 0) name.erase(0, 6);
    const std::wstring text = vrellmenu::ShellText(plat::Utf8ToWide(name), plat::Utf8ToWide(name));
    std::fprintf(stderr, "pellavo-thumbnailer: %s [%s] %s %s\n", plat::WideToUtf8(ext).c_str(), type.c_str(),
                 plat::WideToUtf8(text).c_str(), plat::WideToUtf8(value).c_str());
  });
}

}  // namespace

bool RegisterHost() {
  if (plat::StartExecutable().empty() || !shellreg::WritesAllowed()) {
    std::fprintf(stderr, "pellavo-thumbnailer: no registration for this user\n");
    return false;
  }
  shellreg::ThumbnailClaims claims = Claims();
  // The class comes first: when it fails, no extension is claimed.
  if (!claims.RegisterProviderClass()) return false;
  bool ok = true;
  for (const std::wstring& ext : shellreg::EffectiveThumbnailExtensions()) {
    claims.RegisterExtension(ext);
    // Success is judged by asking who handles the extension now, and one failure does not stop the
    // rest.
    if (!claims.IsHandlerFor(ext)) ok = false;
  }
  return ok;
}

bool UnregisterHost() {
  if (!shellreg::WritesAllowed()) {
    std::fprintf(stderr, "pellavo-thumbnailer: no registration for this user\n");
    return false;
  }
  return Claims().UnregisterAll();
}

}  // namespace vrellshell
