#include "shell/thumbnail/host_register.h"

#include <cstdio>
#include <string>

#include "platform/shellreg/thumb_claims.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"

namespace vrellshell {

namespace {

shellreg::ThumbnailClaims Claims() {
  return shellreg::ThumbnailClaims(plat::StartExecutable(), [](const std::wstring& ext, const std::string& type,
                                                               const char* key, const std::wstring& value) {
    std::fprintf(stderr, "pellavo-thumbnailer: %s [%s] %s %s\n", plat::WideToUtf8(ext).c_str(), type.c_str(), key,
                 plat::WideToUtf8(value).c_str());
  });
}

}  // namespace

bool RegisterHost() {
  if (plat::StartExecutable().empty() || !shellreg::WritesAllowed()) {
    std::fprintf(stderr, "pellavo-thumbnailer: no registration for this user\n");
    return false;
  }
  shellreg::ThumbnailClaims claims = Claims();
  if (!claims.RegisterProviderClass()) return false;
  bool ok = true;
  for (const std::wstring& ext : shellreg::EffectiveThumbnailExtensions()) {
    claims.RegisterExtension(ext);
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
