// The process-wide switch of side-information keeping and its test injections.
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/perf_log.h"
#include "viewer/foundation/hooks.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

// 1 to 127 characters count; anything else reads as unset.
bool Usable(const char* text) {
  if (!text) return false;
  const std::size_t n = std::strlen(text);
  return n >= 1 && n <= 127;
}

}  // namespace

Config ParseConfig(const char* keep, const char* fail) {
  Config c;
  if (Usable(keep) && std::strcmp(keep, "0") == 0) c.enabled = false;
  if (!Usable(fail)) return c;
  std::string token;
  // Unknown and empty tokens set nothing, so "move,,other" sets only `failMove`.
  auto take = [&] {
    if (token == "streams") c.failStreams = true;
    else if (token == "dacl") c.failDacl = true;
    else if (token == "basic") c.failBasic = true;
    else if (token == "efs") c.failEfs = true;
    else if (token == "move") c.failMove = true;
    token.clear();
  };
  for (const char* p = fail; *p; ++p) {
    const char ch = *p;
    // Blanks are dropped even inside a token, and only ASCII capitals are lowered: " Move, DACL"
    // reads as "move" and "dacl".
    if (ch == ',') take();
    else if (ch == ' ' || ch == '\t') continue;
    else token.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  // The last token has no comma after it; without this call a lone "move" would be ignored.
  take();
  return c;
}

const Config& LoadConfig() {
  static Config config;
  static std::once_flag once;
  // Threads arriving together wait here until the parse is finished, so none sees a half-filled
  // config. Later changes to the variables have no effect.
  std::call_once(once, [] {
    config = ParseConfig(foundation::HookText(foundation::Hook::SideInfo),
                         foundation::HookText(foundation::Hook::SideInfoFail));
    const Config& c = config;
    // With keeping off no line is written; PlainReplace does not read the injections.
    if (c.enabled && (c.failStreams || c.failDacl || c.failBasic || c.failEfs || c.failMove))
      perf::Log("sideinfo", "config on=%d fail=%s%s%s%s%s", 1, c.failStreams ? "streams," : "",
                c.failDacl ? "dacl," : "", c.failBasic ? "basic," : "", c.failEfs ? "efs," : "",
                c.failMove ? "move," : "");
  });
  return config;
}

}  // namespace metadata
