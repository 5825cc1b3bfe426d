// Off forms of the colour picker: nothing is picked, and no worker of its runs. A handler given a
// result record frees it, as every handler of such a record does.
#include "viewer/region/region_actions.h"
#include "viewer/region/region_tools.h"


namespace colorpicker {
[[gnu::weak]] void OnSourceDecoded(AppContext&, SourceResult* record) { delete record; }
[[gnu::weak]] void Dismiss(AppContext&) {}
[[gnu::weak]] void Shutdown() {}
[[gnu::weak]] void Enter(AppContext&) {}
[[gnu::weak]] bool OnMouseMove(AppContext&, int, int) { return false; }
[[gnu::weak]] bool DismissIfStale(AppContext&) { return false; }
[[gnu::weak]] int SampleSize(AppContext&) { return 1; }
[[gnu::weak]] void SetSampleSize(AppContext&, int) {}
[[gnu::weak]] void SetPinned(AppContext&, bool) {}
[[gnu::weak]] void SamplePoint(AppContext&, int& x, int& y) { x = y = 0; }
[[gnu::weak]] void SetSamplePoint(AppContext&, int, int) {}
[[gnu::weak]] void ClampPosition(AppContext&) {}
}  // namespace colorpicker

