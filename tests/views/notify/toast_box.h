#pragma once
// Where a toast of a given text belongs on the window's canvas, worked out from the layout of
// the text alone, as the notice suites check it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/keep_all_layout.h"

namespace notifytest {

inline plat::gfx::RectF ExpectedToastBox(app::AppContext& ctx, const std::wstring& text) {
  const float s = ctx.dpi / 96.0f;
  const float width = ctx.gfx.context->GetTarget()->Size().width;
  plat::gfx::TextFormat format;
  format.family = foundation::UiFontName();
  format.sizePx = 16 * s;
  const float maxWidth = std::max(std::min(width - 64 * s, 600 * s), 120 * s);
  views::TextLayoutCache cache;
  plat::gfx::TextLayoutPtr layout;
  plat::gfx::TextMetrics m;
  views::CreateKeepAllTextLayout(ctx.gfx.dwriteFactory.get(), &format, text.c_str(), maxWidth, 200 * s,
                                 foundation::UiFontName(), ctx.dpi, cache, &layout, &m, nullptr);
  EXPECT_TRUE(layout);
  const float right = width - 20 * s;
  return {right - m.width - 24 * s, 60 * s, right, 60 * s + m.height + 24 * s};
}

}  // namespace notifytest
