/*
 * Maps key presses to viewer commands and lets the user's own choices override the built-in keys.
 * One shared table starts from the defaults, takes in the changes stored in the "KeyBindings"
 * setting, and is then indexed by key code so that a lookup walks only the bindings on that key.
 * Keys in the separate fixed list cannot be taken by a stored binding. Only differences from the
 * defaults are saved. The first use loads everything, and the index must be rebuilt whenever a
 * binding's key code changes.
 */
#include "viewer/foundation/keybind.h"

#include <cstdio>
#include <cstring>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/lang_registry.h"

namespace foundation {
namespace {

constexpr std::uint8_t C = kModCtrl;
constexpr std::uint8_t S = kModShift;
constexpr std::uint8_t A = kModAlt;
// Marks the end of a chain, so no binding may ever have index 255.
constexpr std::uint8_t kEnd = 255;

// One built-in binding. A vk of 0 means the command has no key by default but can still be given
// one.
struct DefaultRow {
  const wchar_t* actionId;
  const wchar_t* labelKey;
  int commandId;
  std::uint16_t vk;
  std::uint8_t modifiers;
  // Modifiers that do not matter while the binding is at its default. nav.next ignores Shift, so
  // both PgDn and Shift+PgDn trigger it.
  std::uint8_t ignoreMask;
};

// The commands with their default keys, in table order (the order chains follow).
constexpr DefaultRow kDefaults[] = {
    {L"nav.next", L"Options.Mouse.ActNext", cmdid::kNavNext, 0x22, 0, S},
    {L"nav.prev", L"Options.Mouse.ActPrev", cmdid::kNavPrev, 0x21, 0, S},
    {L"nav.jumpFwd", L"Hotkey.JumpFwd10", cmdid::kJumpFwd10, 0x22, C, S},
    {L"nav.jumpBack", L"Hotkey.JumpBack10", cmdid::kJumpBack10, 0x21, C, S},
    {L"nav.random", L"Menu.RandomNext", cmdid::kRandomNext, 0x22, C | A, S},
    {L"nav.randomPrev", L"Menu.RandomPrev", cmdid::kRandomPrev, 0x21, C | A, S},
    {L"nav.arcPrev", L"Menu.NavPrevPath", cmdid::kNavPrevPath, 0xDB, 0, C | S},
    {L"nav.arcNext", L"Menu.NavNextPath", cmdid::kNavNextPath, 0xDD, 0, C | S},
    {L"view.fit1", L"Menu.ViewFit1", cmdid::kViewFit1, 0x31, 0, S},
    {L"view.fit2", L"Menu.ViewUpscaleSmall", cmdid::kViewUpscaleSmall, 0x46, S, 0},
    {L"view.fit3", L"Menu.ViewOriginal", cmdid::kViewOriginal, 0x30, 0, S},
    {L"view.fit4", L"Menu.ViewFitHeight", cmdid::kViewFitHeight, 0x37, 0, S},
    {L"view.fitWidth", L"Menu.ViewFitWidth", cmdid::kViewFitWidth, 0x38, 0, S},
    {L"view.zoomIn", L"Menu.ZoomIn", cmdid::kZoomIn, 0xBB, 0, C | S},
    {L"view.zoomOut", L"Menu.ZoomOut", cmdid::kZoomOut, 0xBD, 0, C | S},
    {L"view.zoom100", L"Hotkey.ZoomPanReset", cmdid::kZoomReset, 0, 0, 0},
    {L"view.reset", L"Menu.ViewReset", cmdid::kViewReset, 0x5A, 0, S},
    {L"view.fitWin", L"Cmd.FitWindowToImage", cmdid::kFitWindowToImage, 0x6A, C, S},
    {L"view.keepZoom", L"Menu.KeepZoom", cmdid::kKeepZoom, 0x4B, C, 0},
    {L"view.rotCw", L"Menu.RotateCW90", cmdid::kRotateCwKey, 0x52, 0, C | S},
    {L"view.rotCcw", L"Menu.RotateCCW90", cmdid::kRotateCcwKey, 0x45, 0, S},
    {L"view.rotCw10", L"Menu.RotateRight10", cmdid::kRotateRight10, 0x52, A, C | S},
    {L"view.rotCcw10", L"Menu.RotateLeft10", cmdid::kRotateLeft10, 0x45, A, C | S},
    {L"view.flipH", L"Menu.FlipHorizontal", cmdid::kFlipHorizontal, 0x48, 0, S},
    {L"view.flipV", L"Menu.FlipVertical", cmdid::kFlipVertical, 0x56, 0, S},
    {L"view.transp", L"Hotkey.TranspCycle", cmdid::kTranspCycle, 0x54, A, S},
    {L"view.titlePin", L"Hotkey.TitleBarPin", cmdid::kTitleBarPin, 0xC0, 0, C | S},
    {L"view.aot", L"Menu.AlwaysOnTop", cmdid::kAlwaysOnTop, 0x54, C, 0},
    {L"view.textlayer", L"Menu.TextLayer", cmdid::kTextLayer, 0x54, 0, 0},
    {L"view.hdrCycle", L"Hotkey.HdrCycle", cmdid::kHdrCycle, 0, 0, 0},
    {L"mode.fullscreen", L"Menu.Fullscreen", cmdid::kFullscreen, 0x46, 0, 0},
    {L"mode.webtoon", L"Hotkey.WebtoonToggle", cmdid::kWebtoonToggle, 0x57, 0, S},
    {L"mode.dual", L"Menu.DualSmartLtr", cmdid::kDualSmartLtr, 0x32, 0, 0},
    {L"mode.dualRtl", L"Menu.DualSmartRtl", cmdid::kDualSmartRtl, 0x33, 0, 0},
    {L"mode.dualPlain", L"Menu.DualView", cmdid::kDualView, 0x34, 0, 0},
    {L"mode.dualCover", L"Menu.DualCoverAlone", cmdid::kDualCoverAlone, 0x44, S, 0},
    {L"mode.browser", L"Options.Mouse.ActBrowser", cmdid::kListView, 0x47, 0, 0},
    {L"mode.navmap", L"Hotkey.NavmapToggle", cmdid::kNavmapToggle, 0xBF, 0, S},
    {L"mode.filmstrip", L"Hotkey.Filmstrip", cmdid::kFilmstrip, 0x4C, 0, 0},
    {L"file.open", L"Menu.FileOpen", cmdid::kFileOpen, 0x4F, 0, C | S},
    {L"file.del", L"Menu.FileDelete", cmdid::kFileDelete, 0x2E, 0, C},
    {L"file.delPerm", L"Hotkey.DeletePerm", cmdid::kDeletePerm, 0x2E, S, C},
    {L"file.undelete", L"Hotkey.UndoDelete", cmdid::kUndoDelete, 0x5A, C, 0},
    {L"file.group", L"Hotkey.GroupCycle", cmdid::kGroupCycle, 0x4A, 0, 0},
    {L"file.rename", L"Menu.FileRename", cmdid::kFileRename, 0x71, 0, C | S},
    {L"file.copyImg", L"Menu.CopyImage", cmdid::kCopyImage, 0x43, C, 0},
    {L"file.copyPath", L"Menu.CopyPath", cmdid::kCopyPath, 0x43, C | S, 0},
    {L"file.paste", L"Menu.ClipboardPaste", cmdid::kClipboardPaste, 0x56, C, 0},
    {L"file.saveAs", L"Menu.SaveAs", cmdid::kSaveAs, 0x53, C, 0},
    {L"file.location", L"Menu.OpenLocation", cmdid::kOpenLocation, 0x0D, C, S},
    {L"file.editor", L"Menu.OpenExternal", cmdid::kOpenExternal, 0, 0, 0},
    {L"file.newWin", L"Menu.NewWindow", cmdid::kNewWindow, 0x4E, C, S},
    {L"file.wallpaper", L"Menu.SetWallpaper", cmdid::kSetWallpaper, 0x57, C | A, S},
    {L"file.album1", L"Hotkey.AlbumSave1", cmdid::kAlbumSave1, 0x2D, 0, 0},
    {L"file.album2", L"Hotkey.AlbumSave2", cmdid::kAlbumSave2, 0x2D, S, 0},
    {L"file.bookmark", L"Options.Mouse.ActBookmark", cmdid::kBookmarkAdd, 0x42, C, 0},
    {L"file.bookmarkSes", L"Hotkey.BookmarkSession", cmdid::kBookmarkSession, 0x42, S, 0},
    {L"file.bookmarkEdit", L"Hotkey.BookmarkEdit", cmdid::kBookmarkEdit, 0x72, 0, C | S},
    {L"file.print", L"Menu.Print", cmdid::kPrint, 0x50, C, 0},
    {L"file.convert", L"Menu.ConvertImage", cmdid::kConvertImage, 0, 0, 0},
    {L"anim.stepBack", L"Hotkey.AnimStepBack", cmdid::kAnimStepBack, 0xBC, 0, C | S},
    {L"anim.stepFwd", L"Hotkey.AnimStepFwd", cmdid::kAnimStepFwd, 0xBE, 0, C | S},
    {L"panel.exif", L"Menu.ViewExif", cmdid::kViewExif, 0x09, 0, C | S},
    {L"panel.exifCopy", L"Hotkey.ExifCopy", cmdid::kExifCopy, 0x45, C | S, 0},
    {L"panel.adjust", L"Menu.AdjustPanel", cmdid::kAdjustPanel, 0x41, 0, 0},
    {L"panel.meta", L"Options.Mouse.ActMetaInfo", cmdid::kMetaInfo, 0, 0, 0},
    {L"panel.options", L"Menu.Options", cmdid::kOptions, 0x74, 0, C | S},
    {L"file.closeImage", L"Menu.CloseImage", cmdid::kCloseImage, 0x57, C, 0},
    {L"view.fit1b", L"Menu.ViewFit1", cmdid::kViewFit1, 0x39, 0, S},
    {L"view.colorPicker", L"Menu.ColorPicker", cmdid::kColorPicker, 0x49, 0, 0},
    {L"file.edit", L"Menu.EditImage", cmdid::kEditImage, 0x45, C, 0},
    {L"mode.uiToggle", L"Hotkey.UiModeToggle", cmdid::kUiModeToggle, 0x4D, C, 0},
    {L"file.exit", L"Menu.Exit", cmdid::kExit, 0, 0, 0},
    {L"view.barHide", L"Menu.ControlBarHide", cmdid::kControlBarHide, 0, 0, 0},
};
constexpr size_t kBindingCount = sizeof(kDefaults) / sizeof(kDefaults[0]);
// Adding or removing a row means updating the count here. It must stay below 255 because chain
// links are single bytes and 255 is the end mark.
static_assert(kBindingCount == 74 && kBindingCount < kEnd, "chain links are bytes");

struct FixedMenuText {
  int commandId;
  const wchar_t* text;
};
// Key texts for commands whose menu entry shows a fixed key. MenuAccel prefers them to a default
// binding, so kNavNext shows the arrow and not PgDn, but a key the user chose comes before them.
constexpr FixedMenuText kFixedMenuTexts[] = {
    {cmdid::kNavNext, L"→"},           {cmdid::kNavPrev, L"←"},
    {cmdid::kNavFirst, L"Home"},       {cmdid::kNavLast, L"End"},
    {cmdid::kGridView, L"B"},          {cmdid::kRegionSearch, L"Shift+G"},
    {cmdid::kAnimPlayPause, L"Ctrl+Space"}, {cmdid::kRotateNone, L"Alt+↑"},
    {cmdid::kRotate180, L"Alt+↓"},     {cmdid::kRotateLeft, L"Alt+←"},
    {cmdid::kRotateRight, L"Alt+→"},   {cmdid::kZoomInFine, L"Shift++"},
    {cmdid::kZoomOutFine, L"Shift+-"}, {cmdid::kSlideshow, L"Ctrl+0"},
};

struct Tables {
  std::vector<Binding> bindings;
  std::vector<FixedKey> fixed;
  // Index of the first binding for each key code; `next` then links each binding to the following
  // one on the same key. Both are meaningful only after RebuildKeyIndex.
  std::uint8_t heads[256];
  std::uint8_t next[kBindingCount];
  bool initialised = false;
};

Tables& T() {
  // Built on first use, so it does not depend on the order in which static objects of other source
  // files are constructed.
  static Tables tables;
  return tables;
}

void BuildDefaultBindings() {
  std::vector<Binding>& b = T().bindings;
  b.clear();
  b.reserve(kBindingCount);
  for (const DefaultRow& r : kDefaults) {
    // The key goes in twice, as the current value and as the default. LoadUserBindings resets to
    // the second, and ParseUserBindings compares against it.
    b.push_back({r.actionId, r.labelKey, r.commandId, r.vk, r.modifiers, r.ignoreMask, r.vk, r.modifiers, 0, 0});
  }
}

void BuildFixedKeys() {
  std::vector<FixedKey>& f = T().fixed;
  f.clear();
  // Adds several keys that share one description. Only the first entry carries the label and text,
  // so a list that skips null labels shows the group once.
  auto group = [&f](std::initializer_list<std::uint16_t> keys, std::uint8_t mods, std::uint8_t ignore,
                    const wchar_t* label, const wchar_t* text) {
    bool first = true;
    for (std::uint16_t vk : keys) {
      f.push_back({vk, mods, ignore, first ? label : nullptr, first ? text : nullptr});
      first = false;
    }
  };
  group({0x1B}, 0, C | S, L"Hotkey.FixEsc", L"Esc");
  group({0x0D}, 0, S, L"Hotkey.FixEnter", L"Enter");
  group({0x25, 0x27, 0x26, 0x28}, 0, C | S, L"Hotkey.FixArrows", L"← → ↑ ↓");
  group({0x25, 0x27, 0x26, 0x28}, A, C | S, L"Hotkey.FixAltArrows", L"Alt+← → ↑ ↓");
  group({0x24, 0x23}, 0, C | S, L"Hotkey.FixHomeEnd", L"Home / End");
  group({0x20}, 0, C | S, L"Hotkey.FixSpace", L"Space");
  // No modifiers are ignored here, so Ctrl+3 is reserved while Ctrl+Shift+3 remains free for a
  // user binding.
  group({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}, C, 0, L"Hotkey.FixSlideshow", L"Ctrl+0~9");
  group({0x42}, 0, 0, L"Hotkey.FixGrid", L"B");
  group({0x47}, S, 0, L"Hotkey.FixRegion", L"Shift+G");
  group({0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69}, 0, C | S, L"Hotkey.FixNumpadPreset",
        L"Num0~Num9");
  group({0x6B, 0x6D}, 0, C | S, L"Hotkey.FixNumpadZoom", L"Num+ / Num-");
  group({0x50, 0x54}, C | S, 0, L"Hotkey.FixDebugHooks", L"Ctrl+Shift+P / Ctrl+Shift+T");
  group({0x73, 0x20}, A, C | S, L"Hotkey.FixSystem", L"Alt+F4 / Alt+Space");
}

// Compares modifiers after dropping the ignored ones. Default R ignores Ctrl and Shift, so Ctrl+R
// matches but Alt+R does not. Once the user has changed a binding its mask no longer applies and
// the modifiers must match exactly.
bool MatchesBinding(const Binding& b, unsigned vk, int modifiers) {
  if (b.vk == 0 || b.vk != vk) return false;
  const int ignore = b.userChanged ? 0 : b.ignoreMask;
  return (b.modifiers & ~ignore) == (modifiers & ~ignore);
}

bool ClashesWithFixedKey(unsigned vk, int modifiers) {
  for (const FixedKey& f : T().fixed) {
    // Uses the fixed key's own mask. Plain B ignores nothing, so Shift+B does not clash and can
    // serve as a binding; Home ignores Ctrl and Shift, so Ctrl+Home does clash.
    if (f.vk == vk && (f.modifiers & ~f.ignoreMask) == (modifiers & ~f.ignoreMask)) return true;
  }
  return false;
}

// Decimal digits from the start of `text`; no digits give 0. Saturates instead of overflowing.
unsigned long ReadDecimal(const std::wstring& text, size_t from) {
  unsigned long value = 0;
  for (size_t i = from; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<unsigned long>(text[i] - L'0');
    // Stopping here keeps a long run of digits from overflowing. The exact value no longer
    // matters, since it is already far above the limits of 255 and 7 that the caller checks.
    if (value > 100000) return value;
  }
  return value;
}

// A command may have several rows: kViewFit1 has view.fit1 on 1 and view.fit1b on 9. The earlier
// row wins, so menus show 1.
const Binding* FirstWithCommand(int commandId) {
  for (const Binding& b : T().bindings) {
    if (b.commandId == commandId) return &b;
  }
  return nullptr;
}

}  // namespace

void EnsureInitialized() {
  Tables& t = T();
  if (t.initialised) return;
  // Set before loading, because LoadUserBindings calls back into this function while the flag is
  // false and the two would recurse without end. The fixed keys must also be in place by then,
  // since parsing checks stored keys against them.
  t.initialised = true;
  BuildDefaultBindings();
  BuildFixedKeys();
  LoadUserBindings();
}

// Hands out the live table. After changing a vk, call RebuildKeyIndex, or lookups keep following
// the old chains. Rows must not be added, because `next` has room for kBindingCount entries only.
std::vector<Binding>& Bindings() {
  EnsureInitialized();
  return T().bindings;
}

const std::vector<FixedKey>& FixedKeys() {
  EnsureInitialized();
  return T().fixed;
}

void RebuildKeyIndex() {
  Tables& t = T();
  std::memset(t.heads, kEnd, sizeof(t.heads));
  std::memset(t.next, kEnd, sizeof(t.next));
  // Goes backwards because each binding is put at the front of its chain, which leaves the chains
  // in table order. For PgDn (0x22) the head becomes 0 and the links run 0, 2, 4, end: nav.next,
  // nav.jumpFwd, nav.random.
  for (size_t i = t.bindings.size(); i-- > 0;) {
    const unsigned vk = t.bindings[i].vk;
    // Bindings without a key (vk 0) stay out of the chains and can never be found by a key press.
    if (vk < 1 || vk > 255) continue;
    t.next[i] = t.heads[vk];
    t.heads[vk] = static_cast<std::uint8_t>(i);
  }
}

// Returns the first match in table order, or 0 for none. Ctrl+PgDn fails on nav.next, whose mask
// drops only Shift, and then matches nav.jumpFwd. Where two bindings accept the same press, the
// earlier row decides.
int CommandForKey(unsigned vk, int modifiers) {
  EnsureInitialized();
  if (vk >= 256) return 0;
  const Tables& t = T();
  for (std::uint8_t i = t.heads[vk]; i != kEnd; i = t.next[i]) {
    if (MatchesBinding(t.bindings[i], vk, modifiers)) return t.bindings[i].commandId;
  }
  return 0;
}

// Searches along the key's chain and not by command, so a command with two rows is found under
// either key: 9 reaches view.fit1b although view.fit1 comes first in the table.
bool IsKeyBoundToCommand(int commandId, unsigned vk, int modifiers) {
  EnsureInitialized();
  if (vk > 255) return false;
  const Tables& t = T();
  for (std::uint8_t i = t.heads[vk]; i != kEnd; i = t.next[i]) {
    if (t.bindings[i].commandId == commandId) return MatchesBinding(t.bindings[i], vk, modifiers);
  }
  return false;
}

// Compares two key combinations supplied by the caller; the row at `index` contributes only its
// ignore mask. Its current key and userChanged are not looked at, so the caller decides through
// useIgnoreMask whether the mask applies.
bool BindingMatches(size_t index, unsigned vkA, int modifiersA, bool useIgnoreMask, unsigned vkB, int modifiersB) {
  EnsureInitialized();
  const Tables& t = T();
  if (index >= t.bindings.size() || vkA == 0 || vkA != vkB) return false;
  const int ignore = useIgnoreMask ? t.bindings[index].ignoreMask : 0;
  return (modifiersA & ~ignore) == (modifiersB & ~ignore);
}

std::wstring KeyName(unsigned vk) {
  // The virtual key codes of letters and digits equal their ASCII characters, so the code itself
  // is the name.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::wstring(1, static_cast<wchar_t>(vk));
  // 0x70 is F1 and 0x87 is F24, hence the added 1.
  if (vk >= 0x70 && vk <= 0x87) return L"F" + std::to_wstring(vk - 0x70 + 1);
  if (vk >= 0x60 && vk <= 0x69) return L"Num" + std::wstring(1, static_cast<wchar_t>(L'0' + (vk - 0x60)));
  switch (vk) {
    case 0x08: return L"Backspace";
    case 0x09: return L"Tab";
    case 0x0D: return L"Enter";
    case 0x13: return L"Pause";
    case 0x1B: return L"Esc";
    case 0x20: return L"Space";
    case 0x21: return L"PgUp";
    case 0x22: return L"PgDn";
    case 0x23: return L"End";
    case 0x24: return L"Home";
    case 0x25: return L"←";
    case 0x26: return L"↑";
    case 0x27: return L"→";
    case 0x28: return L"↓";
    case 0x2D: return L"Ins";
    case 0x2E: return L"Del";
    case 0x5D: return L"Menu";
    case 0x6A: return L"Num*";
    case 0x6B: return L"Num+";
    case 0x6D: return L"Num-";
    case 0x6E: return L"Num.";
    case 0x6F: return L"Num/";
    case 0xBA: return L";";
    case 0xBB: return L"+";
    case 0xBC: return L",";
    case 0xBD: return L"-";
    case 0xBE: return L".";
    case 0xBF: return L"/";
    case 0xC0: return L"`";
    case 0xDB: return L"[";
    case 0xDC: return L"\\";
    case 0xDD: return L"]";
    case 0xDE: return L"'";
    default: break;
  }
  wchar_t buf[16];
  // Keys without a name here still get a readable text, such as 0x91 for that code.
  std::swprintf(buf, 16, L"0x%02X", vk);
  return buf;
}

// Modifiers always come in the order Ctrl, Shift, Alt, whatever was pressed first: 0x43 with Ctrl
// and Shift gives "Ctrl+Shift+C". A key of 0 gives an empty string even if modifiers are set.
std::wstring FormatShortcut(unsigned vk, int modifiers) {
  if (vk == 0) return {};
  std::wstring out;
  if (modifiers & kModCtrl) out += L"Ctrl+";
  if (modifiers & kModShift) out += L"Shift+";
  if (modifiers & kModAlt) out += L"Alt+";
  return out + KeyName(vk);
}

// The labels are shared with the menus, so the accelerator after the tab and the mnemonic marks
// are removed: "&Open\tO" becomes "Open".
std::wstring CommandLabel(const Binding& binding) {
  std::wstring text = Lang(binding.labelKey);
  const size_t tab = text.find(L'\t');
  if (tab != std::wstring::npos) text.resize(tab);
  std::erase(text, L'&');
  return text;
}

// Tries the sources in order of precedence: numbered slots, a key the user chose, the fixed text,
// the default key, and last a borrowed key. Returns false with `out` empty when none applies.
bool MenuAccel(int commandId, std::wstring& out) {
  EnsureInitialized();
  out.clear();
  // The table keeps identifiers as int; their slot ranges are unsigned.
  const unsigned id = static_cast<unsigned>(commandId);
  if (id >= cmdid::kRatingNone && id <= cmdid::kRating5) {
    // The digit is the distance from the start of the range, so kRatingNone shows Alt+0 and the
    // identifier three above it shows Alt+3. The slideshow range below starts at 1 instead.
    out = L"Alt+" + std::to_wstring(id - cmdid::kRatingNone);
    return true;
  }
  if (id >= cmdid::kSlideshowStartFirst && id <= cmdid::kSlideshowStartLast) {
    out = L"Ctrl+" + std::to_wstring(id - cmdid::kSlideshowStartFirst + 1);
    return true;
  }
  bool removedByUser = false;
  const Binding* first = FirstWithCommand(commandId);
  if (first && first->userChanged) {
    if (first->vk != 0) {
      out = FormatShortcut(first->vk, first->modifiers);
      return true;
    }
    // The binding was cleared by the user or yielded to another one. A fixed text may still be
    // shown, since fixed keys are not affected by that.
    removedByUser = true;
  }
  for (const FixedMenuText& f : kFixedMenuTexts) {
    if (f.commandId == commandId) {
      out = f.text;
      return true;
    }
  }
  if (!removedByUser && first && first->vk != 0) {
    out = FormatShortcut(first->vk, first->modifiers);
    return true;
  }
  // The menu's quarter turns show the keys of the key-bound ones.
  const int borrowed = commandId == cmdid::kRotateCw90    ? cmdid::kRotateCwKey
                       : commandId == cmdid::kRotateCcw90 ? cmdid::kRotateCcwKey
                                                          : 0;
  if (borrowed) {
    // Reads the binding's current key, so a key the user moved shows up on these menu items too;
    // if it was cleared they show none.
    const Binding* b = FirstWithCommand(borrowed);
    if (b && b->vk != 0) {
      out = FormatShortcut(b->vk, b->modifiers);
      return true;
    }
  }
  return false;
}

// Reads items of the form id=key:modifiers separated by semicolons, in decimal:
// "view.hdrCycle=72:0" puts that command on H. A malformed item or unknown id is skipped without
// losing the rest, and a later item for the same id overrides an earlier one. Expects the table to
// be at its defaults.
void ParseUserBindings(const std::wstring& text) {
  std::vector<Binding>& bindings = T().bindings;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring item = text.substr(start, end - start);
    // Moving past the separator also ends the loop: for the last item `end` is text.size(), so
    // `start` becomes one more than the size.
    start = end + 1;
    const size_t eq = item.find(L'=');
    if (eq == std::wstring::npos || eq + 1 >= item.size()) continue;
    const size_t colon = item.find(L':', eq + 1);
    if (colon == std::wstring::npos) continue;
    const std::wstring id = item.substr(0, eq);
    Binding* target = nullptr;
    for (Binding& b : bindings) {
      if (id == b.actionId) {
        target = &b;
        break;
      }
    }
    if (!target) continue;
    const unsigned long vk = ReadDecimal(item, eq + 1);
    const unsigned long mods = ReadDecimal(item, colon + 1);
    // Three modifier bits give at most 7. Checking before the casts below keeps a large number
    // from being cut down to a valid-looking key.
    if (vk > 255 || mods > 7) continue;
    // A vk of 0 is the stored form of a removed key and cannot clash. An item that does clash is
    // dropped, and the binding keeps the key it had.
    if (vk != 0 && ClashesWithFixedKey(static_cast<unsigned>(vk), static_cast<int>(mods))) {
      perf::Log("keybind", "drop stale delta id=%ls (fixed-key clash)", target->actionId);
      continue;
    }
    target->vk = static_cast<std::uint16_t>(vk);
    target->modifiers = static_cast<std::uint8_t>(mods);
    // An item that merely repeats the default counts as unchanged, so the binding keeps its ignore
    // mask and is not saved again.
    target->userChanged = !(target->vk == target->defaultVk && target->modifiers == target->defaultModifiers);
  }
}

// Clears a default key that a user binding has taken over, so the press reaches the user's command
// even if its row comes later. If the user puts some command on Shift+PgDn, nav.next gives up PgDn
// altogether, because its mask ignores Shift and it would catch that press first.
void YieldDefaultsToUserBindings() {
  std::vector<Binding>& bindings = T().bindings;
  for (Binding& d : bindings) {
    if (d.userChanged || d.vk == 0) continue;
    for (const Binding& u : bindings) {
      // A binding that yielded earlier in this loop is also marked userChanged, but its vk is 0
      // and so cannot push out another default.
      if (&u == &d || !u.userChanged || u.vk != d.vk) continue;
      if ((u.modifiers & ~d.ignoreMask) != (d.modifiers & ~d.ignoreMask)) continue;
      d.vk = 0;
      d.modifiers = 0;
      d.userChanged = 1;
      // Keeps this automatic change out of SaveUserBindings, so the default key comes back at a
      // later load once the user binding is gone.
      d.yielded = 1;
      perf::Log("keybind", "yield default id=%ls to user delta id=%ls", d.actionId, u.actionId);
      break;
    }
  }
}

void LoadUserBindings() {
  if (!T().initialised) {
    // EnsureInitialized builds the tables and then calls this function again with the flag set, so
    // the load still happens exactly once.
    EnsureInitialized();
    return;
  }
  // Starting from the defaults makes a repeated load drop changes that are no longer stored.
  for (Binding& b : T().bindings) {
    b.vk = b.defaultVk;
    b.modifiers = b.defaultModifiers;
    b.userChanged = 0;
    b.yielded = 0;
  }
  std::wstring text;
  if (foundation::ReadBoundedString(L"KeyBindings", kMaxStoredBytes, text) && !text.empty()) {
    ParseUserBindings(text);
    perf::Log("keybind", "load delta=%ls", text.c_str());
    // Must follow the complete parse: only then is it known which rows are the user's, and a row
    // the user moved away no longer holds its old default key.
    YieldDefaultsToUserBindings();
  }
  // Runs even when nothing is stored, since the defaults need the index as well.
  RebuildKeyIndex();
}

void SaveUserBindings() {
  EnsureInitialized();
  std::wstring text;
  for (const Binding& b : T().bindings) {
    // A key the user removed is still written, as id=0:0, since otherwise the default would return
    // at the next start. Only bindings that yielded are left out.
    if (!b.userChanged || b.yielded) continue;
    if (!text.empty()) text += L';';
    text += b.actionId;
    text += L'=' + std::to_wstring(b.vk) + L':' + std::to_wstring(b.modifiers);
  }
  // A reset-all suppresses settings writes for the rest of the run; the bindings obey it
  // like every other setting, so a closing instance cannot write them back.
  if (!regsettings::WritesSuppressed()) {
    if (!text.empty()) {
      regsettings::WriteString(L"KeyBindings", text);
    } else {
      // With no differences left the value is deleted, so the next load finds nothing and uses the
      // defaults. If the registry key cannot be opened, this step is skipped.
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"KeyBindings");
        RegCloseKey(key);
      }
    }
  }
  perf::Log("keybind", "save delta=%ls", text.empty() ? L"(none)" : text.c_str());
}

}  // namespace foundation
