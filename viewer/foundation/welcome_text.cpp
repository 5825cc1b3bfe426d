/*
 * Two inverse mappings keep the stored default independent of the interface language: one turns it
 * into the translated text, the other recognises that text again.
 */
#include "viewer/foundation/welcome_text.h"

#include "core/base/settings.h"
#include "viewer/foundation/lang.h"

namespace foundation {

std::wstring ShownWelcomeText(const std::wstring& setting) {
  return setting == vrellcore::kDefaultWelcomeMsg ? std::wstring(Lang("Options.Other.WelcomeDefault")) : setting;
}

std::wstring StoredWelcomeText(const std::wstring& typed) {
  return typed == Lang("Options.Other.WelcomeDefault") ? std::wstring(vrellcore::kDefaultWelcomeMsg) : typed;
}

}  // namespace foundation
