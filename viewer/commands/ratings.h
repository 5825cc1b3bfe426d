#pragma once
// The file a rating or flag command acts on.
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// Empty when refused (the refusal has been reported).
std::wstring ResolveRatingTarget(app::AppContext& ctx);

}  // namespace commands
