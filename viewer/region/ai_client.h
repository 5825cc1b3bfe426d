#pragma once
// The AI client beyond what region_tools.h and region_actions.h declare: the text-only
// translation, the key's trimming and the settings a request reads.
#include <string>

#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::ai {

// The default model and endpoint (the public Anthropic Messages API over HTTPS).
inline constexpr wchar_t kDefaultModel[] = L"claude-haiku-4-5-20251001";
inline constexpr wchar_t kDefaultEndpoint[] = L"https://api.anthropic.com/v1/messages";

// Translation of recognised text; nothing happens for an empty text.
void StartTextTranslation(app::AppContext& ctx, std::wstring text);
// Leading and trailing spaces, tabs, CRs and LFs removed.
std::wstring TrimKey(const std::wstring& key);

// The result dialog's header: "task  ·  model  ·  1.2s".
std::wstring ResultHeaderText(int task, const std::wstring& model, double elapsedMs);
void UpdateResultHeader(HWND dialog);
// Follows a change of the dialog's client size: the header widens, the answer box grows, the
// buttons move with the bottom-right corner.
void LayoutResultDialog(HWND dialog);

}  // namespace region::ai
