#pragma once
// The file a rating or flag command acts on.
#include <string>

struct AppContext;

namespace commands {

// Empty when refused (the refusal has been reported).
std::wstring ResolveRatingTarget(AppContext& ctx);

}  // namespace commands
