// Off forms of the about box, the bookmark editor, the update check and the options pages of
// the explorer, the decor and the other settings: no dialog opens, no check runs, and those
// pages cannot be made, so their rows show an empty page.
#include <string>

#include "viewer/commands/dispatcher_callees.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/update_checker.h"

namespace aboutbox {
[[gnu::weak]] void Show(HWND) {}
}  // namespace aboutbox

namespace bookmarkeditor {
[[gnu::weak]] void Show(HWND) {}
}  // namespace bookmarkeditor

[[gnu::weak]] void UpdateChecker::StartCheck(bool, const std::wstring&) {}

[[gnu::weak]] bool ExplorerPage::Create(HWND, HINSTANCE, const RECT*) { return false; }
[[gnu::weak]] void ExplorerPage::Load(const vrellcore::Settings&) {}
[[gnu::weak]] void ExplorerPage::Save(vrellcore::Settings&) {}
[[gnu::weak]] void ExplorerPage::OnShown(const vrellcore::Settings&) {}
[[gnu::weak]] void ExplorerPage::Relocalize() {}

[[gnu::weak]] bool DecorPage::Create(HWND, HINSTANCE, const RECT*) { return false; }
[[gnu::weak]] void DecorPage::Load(const vrellcore::Settings&) {}
[[gnu::weak]] void DecorPage::Save(vrellcore::Settings&) {}
[[gnu::weak]] void DecorPage::Relocalize() {}

[[gnu::weak]] bool OtherPage::Create(HWND, HINSTANCE, const RECT*) { return false; }
[[gnu::weak]] void OtherPage::Load(const vrellcore::Settings&) {}
[[gnu::weak]] void OtherPage::Save(vrellcore::Settings&) {}
[[gnu::weak]] void OtherPage::Relocalize() {}
