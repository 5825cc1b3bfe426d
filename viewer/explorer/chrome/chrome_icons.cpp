// The toolbars' icons: each toolbar's pictures composed from the icon folder's masks at the
// chrome's DPI, tinted with the palette's icon colours into image lists (one set per label
// mode for the list, image and mode toolbars, one pair for the navigation toolbar).
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/foundation/lang.h"

namespace explorer {
namespace {

struct IconEntry {
  const wchar_t* file;
  bool hasArrow;
  bool wide;
};

// A toolbar's pictures in its image-index order (separators have none). A button is drawn at
// the wide slot's x when its slot without labels is wider than a plain one, or, before the slots
// are measured, when it carries an arrow.
std::vector<IconEntry> EntriesOf(const ToolbarButtonDef* rows, size_t count, const int* slotWidths) {
  std::vector<IconEntry> out;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].flags & kSeparator) continue;
    const bool arrow = (rows[i].flags & (kWholeDropdown | kSplitButton)) != 0;
    const int slot = slotWidths ? slotWidths[i] : 0;
    out.push_back(IconEntry{rows[i].iconFile, arrow, slot > 0 ? slot > 47 : arrow});
  }
  return out;
}

// The list toolbar's view-style button shows one of these three, one per view mode.
std::vector<IconEntry> ListEntries() {
  std::vector<IconEntry> out = EntriesOf(ListToolbarTable(), kMainSlots, Chrome().iconWidths);
  for (const wchar_t* view : {L"grid.svg", L"apps_list.svg", L"list.svg"}) out.push_back(IconEntry{view, true, true});
  return out;
}

HIMAGELIST BuildButtonImageList(const std::vector<IconEntry>& entries, bool labels, COLORREF colour) {
  const ButtonCellMetrics m = ButtonMetrics(labels, Chrome().dpi);
  HIMAGELIST list = ImageList_Create(m.cellWidth, m.cellHeight, ILC_COLOR32, static_cast<int>(entries.size()), 0);
  if (!list) return nullptr;
  const std::wstring folder = foundation::ProgramIconsFolder();
  for (const IconEntry& e : entries) {
    const IconLayer layers[2] = {{e.file, m.iconSize, e.wide ? m.iconXWide : m.iconX, m.iconY},
                                 {L"chevron_down.svg", m.arrowSize, m.arrowX, m.arrowY}};
    HBITMAP picture = ComposeIconBitmap(folder, m.cellWidth, m.cellHeight, layers, e.hasArrow ? 2 : 1, colour);
    // A picture that cannot be made keeps its place, so the later buttons keep their indices.
    if (!picture) picture = ComposeIconBitmap(folder, m.cellWidth, m.cellHeight, nullptr, 0, colour);
    if (!picture) continue;
    ImageList_Add(list, picture, nullptr);
    DeleteObject(picture);
  }
  return list;
}

HIMAGELIST BuildNavImageList(int size, COLORREF colour) {
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 4, 0);
  if (!list) return nullptr;
  const std::wstring folder = foundation::ProgramIconsFolder();
  for (const wchar_t* file : {L"arrow_left.svg", L"arrow_right.svg", L"arrow_up.svg", L"chevron_down.svg"}) {
    const IconLayer layer{file, size, 0, 0};
    HBITMAP picture = ComposeIconBitmap(folder, size, size, &layer, 1, colour);
    if (!picture) continue;
    ImageList_Add(list, picture, nullptr);
    DeleteObject(picture);
  }
  return list;
}

void DestroyList(HIMAGELIST& list) {
  if (list) ImageList_Destroy(list);
  list = nullptr;
}

void DestroySet(ToolbarImageSet& set) {
  for (HIMAGELIST* l : {&set.listNormal, &set.listDisabled, &set.imageNormal, &set.imageDisabled, &set.modeNormal,
                        &set.modeDisabled})
    DestroyList(*l);
}

void BuildImageSet(bool labels) {
  ChromeState& c = Chrome();
  ToolbarImageSet& set = c.imageSets[labels ? 1 : 0];
  DestroySet(set);
  const COLORREF normal = c.palette.colors[kIcon], disabled = c.palette.colors[kIconDisabled];
  const std::vector<IconEntry> list = ListEntries();
  const std::vector<IconEntry> image = EntriesOf(ImageToolbarTable(), kMainSlots, c.iconWidths);
  const std::vector<IconEntry> mode = EntriesOf(ModeToolbarTable(), kModeRows, c.modeIconWidths);
  set.listNormal = BuildButtonImageList(list, labels, normal);
  set.listDisabled = BuildButtonImageList(list, labels, disabled);
  set.imageNormal = BuildButtonImageList(image, labels, normal);
  set.imageDisabled = BuildButtonImageList(image, labels, disabled);
  set.modeNormal = BuildButtonImageList(mode, labels, normal);
  set.modeDisabled = BuildButtonImageList(mode, labels, disabled);
}

// The masks BuildNavImageList and then the image set of one label mode take at `dpi`, in the
// order they ask for them.
std::vector<IconRequest> MasksWanted(int dpi, bool labels) {
  std::vector<IconRequest> out;
  const int size = MulDiv(16, dpi, 96);
  for (const wchar_t* file : {L"arrow_left.svg", L"arrow_right.svg", L"arrow_up.svg", L"chevron_down.svg"})
    out.push_back(IconRequest{file, size});
  const ChromeState& c = Chrome();
  const ButtonCellMetrics m = ButtonMetrics(labels, dpi);
  for (const std::vector<IconEntry>& entries :
       {ListEntries(), EntriesOf(ImageToolbarTable(), kMainSlots, c.iconWidths),
        EntriesOf(ModeToolbarTable(), kModeRows, c.modeIconWidths)}) {
    for (const IconEntry& e : entries) {
      out.push_back(IconRequest{e.file, m.iconSize});
      if (e.hasArrow) out.push_back(IconRequest{L"chevron_down.svg", m.arrowSize});
    }
  }
  return out;
}

// Every mask the chrome's toolbars and sliders take at `dpi`, in both label modes.
std::vector<IconRequest> ChromeMasksWanted(int dpi) {
  std::vector<IconRequest> wanted = MasksWanted(dpi, true);
  for (const IconRequest& r : MasksWanted(dpi, false)) wanted.push_back(r);
  for (const IconRequest& r : SliderIconsWanted(dpi)) wanted.push_back(r);
  return wanted;
}

void GiveLists(HWND toolbar, int width, int height, HIMAGELIST normal, HIMAGELIST disabled) {
  if (!toolbar) return;
  SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
  SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
  SendMessageW(toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
  SendMessageW(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
}

}  // namespace

void ApplyToolbarImageLists(bool labels) {
  ChromeState& c = Chrome();
  const ButtonCellMetrics m = ButtonMetrics(labels, c.dpi);
  ToolbarImageSet& set = c.imageSets[labels ? 1 : 0];
  int cx = 0, cy = 0;
  if (!set.listNormal || !ImageList_GetIconSize(set.listNormal, &cx, &cy) || cx != m.cellWidth || cy != m.cellHeight)
    BuildImageSet(labels);
  GiveLists(c.listToolbar.window, m.cellWidth, m.cellHeight, set.listNormal, set.listDisabled);
  GiveLists(c.imageToolbar.window, m.cellWidth, m.cellHeight, set.imageNormal, set.imageDisabled);
  GiveLists(c.modeToolbar, m.cellWidth, m.cellHeight, set.modeNormal, set.modeDisabled);
  for (HWND tb : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar})
    if (tb) {
      SendMessageW(tb, TB_AUTOSIZE, 0, 0);
      InvalidateRect(tb, nullptr, FALSE);
    }
}

void RebuildChromeIcons() {
  ChromeState& c = Chrome();
  DestroySet(c.imageSets[0]);
  DestroySet(c.imageSets[1]);
  const int size = MulDiv(16, c.dpi, 96);
  // The masks the pictures below are composed from, made together first.
  PrepareIconMasks(foundation::ProgramIconsFolder(), MasksWanted(c.dpi, c.labelsShown));
  HIMAGELIST nav = BuildNavImageList(size, c.palette.colors[kIcon]);
  HIMAGELIST navDisabled = BuildNavImageList(size, c.palette.colors[kIconDisabled]);
  if (c.navToolbar) {
    GiveLists(c.navToolbar, size, size, nav, navDisabled);
    InvalidateRect(c.navToolbar, nullptr, FALSE);
  }
  DestroyList(c.navImages);
  DestroyList(c.navImagesDisabled);
  c.navImages = nav;
  c.navImagesDisabled = navDisabled;
  ApplyToolbarImageLists(c.labelsShown);
  c.iconsBuilt = true;
}

void DestroyChromeIcons() {
  ChromeState& c = Chrome();
  for (HWND tb : {c.listToolbar.window, c.imageToolbar.window, c.modeToolbar, c.navToolbar}) {
    if (!tb || !IsWindow(tb)) continue;
    for (UINT msg : {TB_SETIMAGELIST, TB_SETHOTIMAGELIST, TB_SETDISABLEDIMAGELIST}) SendMessageW(tb, msg, 0, 0);
  }
  DestroySet(c.imageSets[0]);
  DestroySet(c.imageSets[1]);
  DestroyList(c.navImages);
  DestroyList(c.navImagesDisabled);
  c.iconsBuilt = false;
}

void BeginChromeIconMasks(int dpi) { BeginIconMasks(foundation::ProgramIconsFolder(), ChromeMasksWanted(dpi)); }

void WarmUpChromeIcons(int dpi) { PrepareIconMasks(foundation::ProgramIconsFolder(), ChromeMasksWanted(dpi)); }

void BuildChromeIcons() {
  ChromeState& c = Chrome();
  if (!c.frame || c.iconsBuilt) return;
  const double start = perf::NowMs();
  RebuildChromeIcons();
  perf::Log("uimode", "chrome icons built ms=%.1f", perf::NowMs() - start);
}

}  // namespace explorer
