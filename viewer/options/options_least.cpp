// Off forms of the about box, the update check and the options pages of
// the file associations and the shell: no dialog opens, no check runs, and those pages cannot
// be made, so their rows show an empty page.
#include <string>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/update_checker.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox

[[gnu::weak]] void UpdateChecker::StartCheck(bool, const std::wstring&) {}

[[gnu::weak]] bool FileAssocPage::Create(HWND, HINSTANCE, const RECT*) { return false; }
[[gnu::weak]] void FileAssocPage::Load(const vrellcore::Settings&) {}
[[gnu::weak]] void FileAssocPage::Save(vrellcore::Settings&) {}
[[gnu::weak]] void FileAssocPage::Relocalize() {}

[[gnu::weak]] bool ShellPage::Create(HWND, HINSTANCE, const RECT*) { return false; }
[[gnu::weak]] void ShellPage::Load(const vrellcore::Settings&) {}
[[gnu::weak]] void ShellPage::Save(vrellcore::Settings&) {}
[[gnu::weak]] void ShellPage::Relocalize() {}

