#pragma once
// The continuous strip's geometry, computed afresh from the window state by every operation:
// the view below the title band and left of the film strip, the strip width and gap, and the
// pages' scaled heights and tops.
#include <string>
#include <vector>

namespace app {
struct AppContext;
}  // namespace app
namespace views {

struct WebtoonPage;

struct Geometry {
  float clientWidth = 0, clientHeight = 0;  // layout client size
  float titleBand = 0;
  float side = 0;  // film-strip reserve at the right edge
  float viewWidth = 0, viewHeight = 0;
  float stripWidth = 0;  // chosen width, or the view width for fit
  float gap = 0;
};

Geometry Current(app::AppContext& ctx);
// The geometry of the last paint when it was seen, else the current one; seen tells which.
Geometry SeenOrCurrent(app::AppContext& ctx, bool* seen);
// The title band: dpi x 58 / 144 while the in-canvas title bar is shown, else 0.
float TitleBand(app::AppContext& ctx);

float ScaledHeight(const WebtoonPage& page, float stripWidth);
// Page tops (one per page plus the stacked height at the end) at strip width w with gap g.
std::vector<float> Tops(const std::vector<WebtoonPage>& pages, float w, float g);
float StackedHeight(const std::vector<WebtoonPage>& pages, float w, float g);
// The page under y (the first whose bottom lies below y, else the last); -1 without pages.
int PageAt(const std::vector<WebtoonPage>& pages, const std::vector<float>& tops, float w, float y);

// Near distance: three view heights.
inline float NearDistance(const Geometry& g) { return 3.0f * g.viewHeight; }

}  // namespace views
