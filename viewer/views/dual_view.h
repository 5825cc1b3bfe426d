#pragma once
// The two-page view (dual_view.cpp, dual_view_paint.cpp).
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"
#include "platform/gfx/bitmap.h"

namespace app {
struct AppContext;
}  // namespace app
namespace plat::gfx {
class DeviceContext;
}

namespace views {

// The pair decision of the two-page view for the current index.
struct DualPairInfo {
  bool paired = false, cover = false, landscapeCurrent = false, landscapeRight = false, hasRight = false;
};

struct DualView {
  bool active = false;  // the two-page view is on
  uint32_t mode = 0;    // 0 plain two-page, 1 smart right to left, 2 smart left to right
  plat::gfx::BitmapPtr rightBitmap;
  vrellcore::ImageData rightPage;
  int32_t rightIndex = -1;
  uint32_t rightBitmapGeneration = 0;
  int32_t refreshIndex = -1;
  uint64_t refreshTarget = 0;
  bool rightFitTarget = false;
  int32_t loggedPairIndex = -2;
  bool loggedPaired = false;
  struct Snap {
    float n = 0, left = 0, top = 0;
  } snap[3];
  int32_t adoptions = 0;
  std::wstring backdropKey;
  int32_t backdropLoggedIndex = -2;
  int32_t backdropLoggedState = 0;
  uint32_t backdropListGeneration = 0;
  uint32_t listGeneration = 0;  // the list generation as the view knows it
  uint32_t rightGeneration = 0;
  uint32_t publishedGeneration = 0;
  std::wstring openRightPath;
  bool openTransition = false;
  bool holdPaired = false;
  uint32_t holdAdoption = 0;  // the spread held on screen (its adoption number), 0 = no hold
  vrellcore::ImageData holdPage;
  plat::gfx::BitmapPtr holdBitmap;
  uint32_t holdBitmapGeneration = 0;
  uint32_t transitionLoggedGeneration = 0;
  bool transitionLogged = false;
  uint64_t holdReleasedEpoch = 0;  // engine epoch whose wait for the left page was released
  // A right page that arrived before its left page: since when (0 none), whether a spread
  // was drawn while it waited, and whether its larger-decode check is due.
  double rightWaitStartMs = 0;
  bool rightWaitedForLeft = false;
  bool refreshPending = false;
  uint32_t lastPairIndex = 0;
  bool pairShown = false;  // a spread was drawn since the last published navigation
  bool reenumNote = false;
  std::wstring reenumRightPath;
  uint64_t reenumRightSize = 0;
  uint32_t reenumAdoptions = 0;
  int32_t reenumRightIndex = -1;
  // The last published left page's request sequence, and whether its publish is awaited.
  uint32_t publishedSequence = 0;
  bool publishedPending = false;

  // A listing was published; pending when the re-anchoring still waits for its picture.
  static void OnListPublished(app::AppContext& ctx, bool navigatedDuringEnumeration);
  static void OnReenumerated(app::AppContext& ctx, bool navigatedDuringEnumeration);
  // Lets a held spread go when its left page is the current entry; true when it released one.
  static bool ReleaseHoldIfLeftCurrent(app::AppContext& ctx, const char* why);
  static void Toggle(app::AppContext& ctx, int mode);
  // Another view mode was chosen: the two-page view goes off and lets its right page go.
  static void TurnOff(app::AppContext& ctx);
  static int StepCount(app::AppContext& ctx, int dir);
  static void EnsureRightPage(app::AppContext& ctx);
  static void AdoptDecodedRightPage(app::AppContext& ctx);
  // The larger decode of the right page for the current view box.
  static void RefreshRightPage(app::AppContext& ctx, const char* why);
  static void ReleaseRightPage(app::AppContext& ctx);
  // Lets the spread held on screen go.
  static void ReleaseTransitionHold(app::AppContext& ctx);
  static bool IsLandscape(const vrellcore::ImageData& page);
  static DualPairInfo PairInfo(app::AppContext& ctx);
  // The integer scale that replaces a fitted scale within half a pixel of it, else 0.
  static float IntegerScaleSnap(float scale, float width, float height, int rotation);
  // The right page is entry max(current, 0) + 1 of this list generation and has pixels.
  static bool RightUpToDate(app::AppContext& ctx);
  // Whether a list is being opened (its generation is not published yet).
  static bool ListOpening(app::AppContext& ctx);
  // Pinned title-bar reserve of the page box (0 in full screen or in the frame).
  static float TitleReserve(app::AppContext& ctx);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int backdropLevel);
  static void DrawSlot(app::AppContext& ctx, plat::gfx::DeviceContext* dc, const plat::gfx::BitmapPtr& bitmap,
                       float pageWidth, float pageHeight, int orientation, int slot);
  static int DrawBackdrop(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int index, bool paired, bool rtl,
                          const plat::gfx::BitmapPtr& secondPage, unsigned adoptionCount, int secondOrientation,
                          bool keepPrevious, int level);
};

}  // namespace views
