// Strong definitions that take the place of the subsystems' weak definitions in this test
// program.
#include "tests/window/hooks/test_doubles.h"

#include <cstdio>

#include "core/base/regsettings.h"
#include "core/decode/gainmap_jpeg.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/app/app_context.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/window/title_bar.h"

using app::AppContext;
using metadata::ExifPanel;

namespace hooktest {
// One record shared by doubles and tests. As a local static it is built on the first call,
// whatever the order in which the program's globals are set up.
Calls& C() {
  static Calls calls;
  return calls;
}
// Puts back the answers as well as the recordings, so a test has to set its answers after calling
// this, not before.
void Reset() { C() = Calls{}; }
}  // namespace hooktest

using hooktest::C;

namespace window {
// The factor and the yes or no are independent answers: setting upscale alone does not make the
// picture count as magnified.
bool DisplayUpscale(AppContext&, float& upscale, float& displayScale) {
  upscale = C().upscale;
  displayScale = 1.0f;
  return C().displayUpscale;
}
bool ShownIsReduced(AppContext&) { return C().shownIsReduced; }
// Null means that the budget allows the upgrade; any text is the reason for refusing it.
const char* CheckUpgradeBudget(AppContext&, const vrellcore::ImageData&, std::uint64_t) { return C().refusal; }
void LogUpgradeSkip(AppContext&, const vrellcore::ImageData&, float, bool loupe, std::uint64_t, const char* reason) {
  C().skips.push_back(std::string(reason) + " loupe=" + (loupe ? "1" : "0"));
}
}  // namespace window

namespace engine {
void Engine::RequestZoomUpgradeFull(unsigned index) { C().fullRequests.push_back(index); }
void Engine::RememberImageSize(std::int32_t index, const vrellcore::ImageData& picture) {
  C().rememberedSizes.emplace_back(index, picture.width);
}
}  // namespace engine

namespace vrellcore {
// Reports success without creating a file.
bool WriteUltraHdrTestImage(const std::wstring& path) {
  C().uhdrWrites.push_back(path);
  return true;
}
}  // namespace vrellcore

void ExifPanel::BackfillSize(AppContext&, int index) { C().panel.push_back("backfill:" + std::to_string(index)); }
// Claims a cache hit, so the caller has no cause to fall back to another way of loading.
bool ExifPanel::TryFullFromCache(AppContext&, int index) {
  C().panel.push_back("full:" + std::to_string(index));
  return true;
}
void ExifPanel::Update(AppContext&) { C().panel.push_back("update"); }
