/*
 * Keeps a text export of the product key taken before an import, and can later turn it into a
 * registry script that puts the key back. The script deletes the whole key, writes the exported
 * body again, then replaces the two backup records with their present contents. Restore does
 * nothing unless KeepBeforeImport succeeded earlier, and a failed restore leaves the copy kept.
 */
#include "viewer/options/import_undo.h"

#include <cerrno>
#include <string_view>

#include "core/base/regsettings.h"
#include "platform/registry/registry_file.h"

namespace options {

namespace {

// The desktop files' records, which follow those files rather than the settings.
constexpr const wchar_t* kKeptAsTheyAre[] = {L"ThumbBackup", L"AssocBackup"};

std::u16string Units(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The export's text after its header line and the blank line that ends it.
std::u16string_view Body(const std::u16string& exported) {
  // The 4 skips both line breaks; without a blank line the body is empty.
  const size_t cut = exported.find(u"\r\n\r\n");
  return cut == std::u16string::npos ? std::u16string_view() : std::u16string_view(exported).substr(cut + 4);
}

}  // namespace

bool ImportUndo::KeepBeforeImport() {
  if (kept_) return true;
  const int error = plat::RegExportText(regsettings::kProductKey, text_);
  if (error != 0 && error != ENOENT) return false;
  // With no key beforehand, Restore writes no old body after the deletion.
  existed_ = error == 0;
  kept_ = true;
  return true;
}

int ImportUndo::Restore() {
  if (!kept_) return 0;
  const std::u16string root = u"HKEY_CURRENT_USER\\" + Units(regsettings::kProductKey);
  std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n[-" + root + u"]\r\n\r\n";
  if (existed_) text += Body(text_);
  for (const wchar_t* sub : kKeptAsTheyAre) {
    const std::wstring key = std::wstring(regsettings::kProductKey) + L"\\" + sub;
    std::u16string now;
    const int error = plat::RegExportText(key, now);
    if (error != 0 && error != ENOENT) return error;
    // This follows the old body so that the present record wins over the exported one; a record
    // that is now absent stays deleted.
    text += u"[-" + root + u"\\" + Units(sub) + u"]\r\n\r\n";
    if (error == 0) text += Body(now);
  }
  const int error = plat::RegImportBytes(
      regsettings::kProductKey,
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
  if (error == 0) kept_ = false;
  return error;
}

}  // namespace options
