/*
 * Switches the viewer's dialogs to the current language. LocalizeDialog finds a dialog's rows by
 * its resource id, gives the window the language's font through ApplyFont, writes the texts of the
 * rows that carry a control id, and then deals with the statics that have none. Those are matched
 * once by the Korean text their template shows, and a window property holds their key from then
 * on, so the first call must come while they still show that text. Rows and keys have static
 * storage and the fonts come from a cache kept for the process, so pointers left in window
 * properties stay valid.
 */
#include "viewer/foundation/relocalize.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize_font.h"

namespace foundation {
namespace {

// The dialogs, by resource id: 130 options frame, 131-145 options pages, 203 password,
// 204 print, 205 conversion, 206 bookmarks, 207 metadata information, 208 file selection,
// 209 AI result, 210 about, 211 date edit, 212 GPS edit, 214 wallpaper, 215 mode guide.
constexpr DialogTextRow kDialog130[] = {
    {0, nullptr, L"Options.Title"},
    {1, nullptr, L"Common.Save"},
    {2, nullptr, L"Common.Cancel"},
    {2003, nullptr, L"Options.ResetAll"},
};
// The -1 rows are told apart only by their Korean text, so two of them in one table should not
// share it: the search stops at the first match and would give both statics the first row's key.
constexpr DialogTextRow kDialog131[] = {
    {1019, nullptr, L"Options.General.RememberWindowPos"},
    {1026, nullptr, L"Options.General.RecentFiles"},
    {1094, nullptr, L"Options.General.ShowRecentPanel"},
    {1040, nullptr, L"Options.General.ConfirmDelete"},
    {-1, nullptr, L"Options.General.WindowGroup"},
    {-1, nullptr, L"Options.General.EscActionLabel"},
    {-1, nullptr, L"Options.General.SingleInstanceLabel"},
    {-1, nullptr, L"Options.General.AlwaysOnTopLabel"},
    {-1, nullptr, L"Options.General.LanguageGroup"},
    {-1, nullptr, L"Options.General.LanguageHint"},
};
// The entry in kDialogTables, not the array's name, ties these rows to dialog 139. A key's prefix
// does not decide where its text appears either: Options.General keys serve dialogs 131, 136 and
// 139.
constexpr DialogTextRow kDialog139[] = {
    {1049, nullptr, L"Options.General.ClickNavigate"},
    {1066, nullptr, L"Options.General.IncludeSubfolders"},
    {1070, nullptr, L"Options.General.WatchFolder"},
    {1032, nullptr, L"Options.General.ResumePosition"},
    {1064, nullptr, L"Options.General.ResumeClear"},
    {-1, nullptr, L"Options.General.ArrowKeyLabel"},
    {-1, nullptr, L"Options.General.EndOfListLabel"},
    {-1, nullptr, L"Options.General.ArchiveEndOfListLabel"},
};
// Control 1093 is listed here and in dialog 133. That is no clash, because FindControl looks only
// among the children of the dialog it is given.
constexpr DialogTextRow kDialog136[] = {
    {1093, nullptr, L"Options.ImageProc.UpscaleSmall"},
    {1041, nullptr, L"Options.ImageProc.AlignTop"},
    {1097, nullptr, L"Options.ImageProc.PqAbsolute"},
    {-1, nullptr, L"Options.ImageProc.FitLabel"},
    {-1, nullptr, L"Options.ImageProc.InterpLabel"},
    {-1, nullptr, L"Options.ImageProc.UpscaleFilterLabel"},
    {-1, nullptr, L"Options.ImageProc.CornerLabel"},
    {-1, nullptr, L"Options.ImageProc.ColorModeLabel"},
    {-1, nullptr, L"Options.ImageProc.ColorModeHint"},
    {-1, nullptr, L"Options.General.RawPolicyLabel"},
    {-1, nullptr, L"Options.ImageProc.HdrLabel"},
    {-1, nullptr, L"Options.ImageProc.HdrHint"},
};
// There are only -1 rows here, so the pass over control ids sets nothing and the whole page
// depends on the match by template text.
constexpr DialogTextRow kDialog137[] = {
    {-1, nullptr, L"Options.Mouse.Group"},
    {-1, nullptr, L"Options.Mouse.X1Label"},
    {-1, nullptr, L"Options.Mouse.X2Label"},
    {-1, nullptr, L"Options.Mouse.MiddleLabel"},
    {-1, nullptr, L"Options.Mouse.DoubleLabel"},
    {-1, nullptr, L"Options.Mouse.UiPriorityHint"},
    {-1, nullptr, L"Options.Mouse.FixedHint"},
};
// The four rows with ids are written afresh at each call; only the hint goes through the text
// match.
constexpr DialogTextRow kDialog138[] = {
    {1076, nullptr, L"Options.Hotkey.Change"},
    {1077, nullptr, L"Options.Hotkey.Remove"},
    {1078, nullptr, L"Options.Hotkey.ResetOne"},
    {1079, nullptr, L"Options.Hotkey.ResetAll"},
    {-1, nullptr, L"Options.Hotkey.Hint"},
};
// Rows need no sorting by id, since each one is looked up on its own.
constexpr DialogTextRow kDialog132[] = {
    {1003, nullptr, L"Options.Perf.TwoStage"},
    {1011, nullptr, L"Options.Perf.OpenDirect"},
    {1025, nullptr, L"Options.Perf.ZoomUpgrade"},
    {1014, nullptr, L"Options.View.ThumbDiskCache"},
    {1017, nullptr, L"Options.View.ThumbCacheClear"},
    {-1, nullptr, L"Options.Perf.PngDecoderLabel"},
    {-1, nullptr, L"Options.Perf.JpegModeLabel"},
    {-1, nullptr, L"Options.Perf.CacheCapLabel"},
    {-1, nullptr, L"Options.Perf.CacheCapHint"},
    {-1, nullptr, L"Options.Perf.PreloadWorkersLabel"},
    {-1, nullptr, L"Options.Perf.ArcRingLabel"},
    {-1, nullptr, L"Options.Perf.ArcRingHint"},
};
// A row whose control is not in the dialog is skipped, because FindControl returns null for it,
// and the rows after it are still applied.
constexpr DialogTextRow kDialog133[] = {
    {1043, nullptr, L"Options.ImageProc.TranspColorBtn"},
    {1093, nullptr, L"Options.ImageProc.UpscaleSmall"},
    {1031, nullptr, L"Options.View.ShowNavMap"},
    {1033, nullptr, L"Options.View.KeepZoom"},
    {1063, nullptr, L"Options.View.KeepTransform"},
    {1060, nullptr, L"Options.View.MiniTitle"},
    {1061, nullptr, L"Options.View.ExifPanelScroll"},
    {1062, nullptr, L"Options.View.SliderLiveScrub"},
    {1087, nullptr, L"Options.View.SliderThumbPreview"},
    {1096, nullptr, L"Options.View.RememberViewMode"},
    {-1, nullptr, L"Options.ImageProc.TranspBgLabel"},
    {-1, nullptr, L"Options.ImageProc.TranspBgHint"},
    {-1, nullptr, L"Options.View.ZoomGroup"},
    {-1, nullptr, L"Options.View.FullscreenGroup"},
    {-1, nullptr, L"Options.View.ExifPanelGroup"},
    {-1, nullptr, L"Options.View.SliderGroup"},
    {-1, nullptr, L"Options.View.ViewMethodGroup"},
    {-1, nullptr, L"Options.View.RememberViewModeHint"},
    {-1, nullptr, L"Options.View.ArchiveFilmstrip"},
    {-1, nullptr, L"Options.View.FilmstripLayoutLabel"},
};
// The first call sets 9 controls by id and compares the statics with the 13 rows of -1. Later
// calls read the key from each static already matched and compare no text for it.
constexpr DialogTextRow kDialog140[] = {
    {1012, nullptr, L"Options.View.DualCover"},
    {1047, nullptr, L"Options.View.WebtoonWinMem"},
    {1095, nullptr, L"Options.View.WebtoonInterp"},
    {1022, nullptr, L"Options.View.SlideshowLoop"},
    {1023, nullptr, L"Options.View.SlideshowRandom"},
    {1024, nullptr, L"Options.View.SlideshowProgress"},
    {1088, nullptr, L"Options.View.SlideshowBlurBg"},
    {1089, nullptr, L"Options.View.MusicEnable"},
    {1091, nullptr, L"Options.View.MusicFetch"},
    {-1, nullptr, L"Options.View.DualGroup"},
    {-1, nullptr, L"Options.View.DualGapLabel"},
    {-1, nullptr, L"Options.View.DualGapHint"},
    {-1, nullptr, L"Options.View.WebtoonGroup"},
    {-1, nullptr, L"Options.View.WebtoonWidthLabel"},
    {-1, nullptr, L"Options.View.WebtoonWidthHint"},
    {-1, nullptr, L"Options.View.WebtoonGapLabel"},
    {-1, nullptr, L"Options.View.ArchiveViewLabel"},
    {-1, nullptr, L"Options.View.SlideshowGroup"},
    {-1, nullptr, L"Options.View.SlideshowIntervalLabel"},
    {-1, nullptr, L"Options.View.SlideshowEffectLabel"},
    {-1, nullptr, L"Options.View.MusicGroup"},
    {-1, nullptr, L"Options.View.MusicTrackLabel"},
};
// Keys may repeat among rows with ids, as 1113 and 1117 show, because those rows are found by
// number. Options.Mouse.DoubleLabel also serves dialog 137, so a changed translation shows on both
// pages.
constexpr DialogTextRow kDialog144[] = {
    {1105, nullptr, L"Options.Explorer.StartLast"},
    {1106, nullptr, L"Options.Explorer.StartFixed"},
    {1108, nullptr, L"Common.Ellipsis"},
    {1110, nullptr, L"Options.Explorer.ThemeLabel"},
    {1112, nullptr, L"Explorer.ToolbarLabels"},
    {1113, nullptr, L"Explorer.TreePane"},
    {1114, nullptr, L"Explorer.PreviewPane"},
    {1116, nullptr, L"Options.Explorer.InfoLine"},
    {1117, nullptr, L"Explorer.TreePane"},
    {-1, nullptr, L"Options.Explorer.GroupStart"},
    {-1, nullptr, L"Options.Explorer.StartModeLabel"},
    {-1, nullptr, L"Options.Explorer.StartFolderLabel"},
    {-1, nullptr, L"Options.Explorer.StartViewLabel"},
    {-1, nullptr, L"Options.Explorer.GroupWindow"},
    {-1, nullptr, L"Options.Explorer.GroupList"},
    {-1, nullptr, L"Options.Explorer.CellSizeLabel"},
    {-1, nullptr, L"Options.Explorer.CellSizeHint"},
    {-1, nullptr, L"Explorer.ViewImage"},
    {-1, nullptr, L"Options.Mouse.DoubleLabel"},
};
// Without a -1 row LocalizeDialog ends after its first pass and never walks the children for their
// texts.
constexpr DialogTextRow kDialog134[] = {
    {2300, nullptr, L"Assoc.Note"},
    {2305, nullptr, L"Assoc.SelectMain"},
    {2302, nullptr, L"Common.SelectAll"},
    {2303, nullptr, L"Common.DeselectAll"},
    {2306, nullptr, L"Assoc.Associate"},
    {2307, nullptr, L"Assoc.Unregister"},
    {2308, nullptr, L"Assoc.SetDefaultApp"},
    {2304, nullptr, L"Assoc.OpenWindowsSettings"},
};
constexpr DialogTextRow kDialog143[] = {
    {2315, nullptr, L"Options.Shell.Note"},
    {2313, nullptr, L"Common.SelectAll"},
    {2314, nullptr, L"Common.DeselectAll"},
    {2310, nullptr, L"Assoc.ShellVerb"},
    {-1, nullptr, L"Assoc.ShellGroup"},
};
constexpr DialogTextRow kDialog142[] = {
    {1018, nullptr, L"Options.Other.ShowWelcome"},
    {2004, nullptr, L"Options.Decor.TitleColor"},
    {2006, nullptr, L"Options.Decor.CanvasColor"},
    {-1, nullptr, L"Options.Other.WelcomeEditLabel"},
};
// A control id has a meaning only together with its dialog: 2652 is a key label here and a rename
// mode in dialog 205. Passing the wrong dialogId would therefore write texts into unrelated
// controls.
constexpr DialogTextRow kDialog135[] = {
    {2650, nullptr, L"Options.Other.RegionUrlLabel"},
    {2652, nullptr, L"Options.Other.RegionKeyLabel"},
    {1035, nullptr, L"Common.Ellipsis"},
    {1037, nullptr, L"Common.Ellipsis"},
    {1038, nullptr, L"Common.Copy"},
    {1039, nullptr, L"Options.Other.AlbumModeMove"},
    {1082, nullptr, L"Options.Other.MetaBackup"},
    {1083, nullptr, L"Options.Other.MetaBackupHint"},
    {1084, nullptr, L"Options.Other.MetaBackupPurge"},
    {1098, nullptr, L"Options.Other.EditorBuiltin"},
    {1099, nullptr, L"Options.Other.EditorExternal"},
    {1100, nullptr, L"Options.Other.EditorPathLabel"},
    {1069, nullptr, L"Common.Ellipsis"},
    {1101, nullptr, L"Options.Other.EditorHint"},
    {1102, nullptr, L"Options.Other.EditorShowSaved"},
    {1103, nullptr, L"Options.Other.EditorKeepGps"},
    {1053, nullptr, L"Options.Other.SettingsReset"},
    {1054, nullptr, L"Options.Other.SettingsExport"},
    {1055, nullptr, L"Options.Other.SettingsImport"},
    {-1, nullptr, L"Options.Other.RegionServerGroup"},
    {-1, nullptr, L"Options.Other.RegionHint"},
    {-1, nullptr, L"Options.Other.AlbumGroup"},
    {-1, nullptr, L"Options.Other.AlbumFolder1Label"},
    {-1, nullptr, L"Options.Other.AlbumFolder2Label"},
    {-1, nullptr, L"Options.Other.AlbumArchiveHint"},
    {-1, nullptr, L"Options.Other.MetaBackupGroup"},
    {-1, nullptr, L"Options.Other.CustomExtAddLabel"},
    {-1, nullptr, L"Options.Other.CustomExtIgnoreLabel"},
    {-1, nullptr, L"Options.Other.CustomExtHint"},
    {-1, nullptr, L"Options.Other.EditGroup"},
};
// The notices are compared as whole strings. A change to the built-in Korean text of a -1 row has
// to be made in the dialog template too, or the static is no longer matched and keeps its template
// text in every language.
constexpr DialogTextRow kDialog141[] = {
    {3001, nullptr, L"Options.Ai.ConsoleBtn"},
    {-1, nullptr, L"Options.Ai.KeyGroup"},
    {-1, nullptr, L"Options.Ai.KeyLabel"},
    {-1, nullptr, L"Options.Ai.PrivacyNotice"},
    {-1, nullptr, L"Options.Ai.KeyStorageNote"},
    {-1, nullptr, L"Options.Ai.BehaviorGroup"},
    {-1, nullptr, L"Options.Ai.ModelLabel"},
    {-1, nullptr, L"Options.Ai.LangLabel"},
    {-1, nullptr, L"Options.Ai.UsageHint"},
};
constexpr DialogTextRow kDialog145[] = {
    {3260, nullptr, L"Options.Developer.DiagLogCheck"},
    {3261, nullptr, L"Options.Developer.DiagLogDesc"},
    {3262, nullptr, L"Options.Developer.EnvForced"},
    {3263, nullptr, L"Options.Developer.FolderLabel"},
    {3265, nullptr, L"Options.Developer.OpenFolder"},
    {-1, nullptr, L"Options.Developer.Group"},
};
// Ids 1 and 2 are the standard IDOK and IDCANCEL, and each dialog words them for itself: 2 is
// Close here and Cancel in dialog 130, while 1 is Save in 130 and Print in 204. The options pages
// 131 to 145 have no row with id 0, so their captions are left alone.
constexpr DialogTextRow kDialog209[] = {
    {0, nullptr, L"Ai.ResultTitle"},
    {3012, nullptr, L"Ai.ResultCopy"},
    {2, nullptr, L"Common.Close"},
};
constexpr DialogTextRow kDialog204[] = {
    {0, nullptr, L"Print.Title"},
    {2501, nullptr, L"Print.Properties"},
    {2502, nullptr, L"Print.Rotate"},
    {2503, nullptr, L"Print.Fit"},
    {2504, nullptr, L"Print.ScaleLabel"},
    {2506, nullptr, L"Print.MarginLeftLabel"},
    {2508, nullptr, L"Print.MarginTopLabel"},
    {2510, nullptr, L"Print.MarginRightLabel"},
    {2512, nullptr, L"Print.MarginBottomLabel"},
    {2514, nullptr, L"Print.CopiesLabel"},
    {2529, nullptr, L"Common.Reset"},
    {1, nullptr, L"Print.PrintBtn"},
    {2, nullptr, L"Common.Close"},
    {-1, nullptr, L"Print.PrinterGroup"},
};
// Most labels have an id here (2670 to 2682), which leaves three rows to the text match. A label
// with its own id does not depend on the Korean text or on what it shows at the first call.
constexpr DialogTextRow kDialog205[] = {
    {0, nullptr, L"Convert.Title"},
    {2638, nullptr, L"Convert.BtnAll"},
    {2639, nullptr, L"Convert.BtnSelect"},
    {2642, nullptr, L"Common.Ellipsis"},
    {2646, nullptr, L"Convert.XferAdd"},
    {2647, nullptr, L"Convert.XferAll"},
    {2602, nullptr, L"Convert.XferRemove"},
    {2648, nullptr, L"Convert.XferClear"},
    {2601, nullptr, L"Convert.BtnAddFiles"},
    {2651, nullptr, L"Convert.Ren.Group"},
    {2652, nullptr, L"Convert.Ren.ModeTemplate"},
    {2653, nullptr, L"Convert.Ren.ModeReplace"},
    {2654, nullptr, L"Convert.Ren.NewNameLabel"},
    {2656, nullptr, L"Convert.Ren.StartNoLabel"},
    {2659, nullptr, L"Convert.Ren.SearchLabel"},
    {2661, nullptr, L"Convert.Ren.ReplaceLabel"},
    {2603, nullptr, L"Convert.RotateNone"},
    {2607, nullptr, L"Convert.RotateExif"},
    {2636, nullptr, L"Convert.PadTransparent"},
    {2614, nullptr, L"Convert.Alpha"},
    {2632, nullptr, L"Convert.PngQuant"},
    {2616, nullptr, L"Convert.SaveSameFolder"},
    {2617, nullptr, L"Convert.SaveOtherFolder"},
    {2620, nullptr, L"Common.Ellipsis"},
    {2618, nullptr, L"Convert.SaveSubFolder"},
    {2623, nullptr, L"Convert.DeleteSource"},
    {2627, nullptr, L"Convert.Restart"},
    {2628, nullptr, L"Convert.OpenDest"},
    {2629, nullptr, L"Common.Stop"},
    {2630, nullptr, L"Convert.StartBtn"},
    {-1, nullptr, L"Convert.FileListGroup"},
    {-1, nullptr, L"Convert.SrcGroup"},
    {-1, nullptr, L"Convert.SortLabel"},
    {2670, nullptr, L"Convert.RotateGroup"},
    {2671, nullptr, L"Convert.ResizeGroup"},
    {2672, nullptr, L"Convert.WidthLabel"},
    {2673, nullptr, L"Convert.HeightLabel"},
    {2674, nullptr, L"Convert.PadColorLabel"},
    {2675, nullptr, L"Convert.FormatGroup"},
    {2676, nullptr, L"Convert.QualityLabel"},
    {2677, nullptr, L"Convert.MetadataLabel"},
    {2678, nullptr, L"Convert.SaveGroup"},
    {2679, nullptr, L"Convert.DupModeLabel"},
    {2680, nullptr, L"Convert.FileNameGroup"},
    {2681, nullptr, L"Convert.PrefixLabel"},
    {2682, nullptr, L"Convert.SaveExampleLabel"},
};
constexpr DialogTextRow kDialog208[] = {
    {0, nullptr, L"FileSel.Title"},
    {2902, nullptr, L"Common.SelectAll"},
    {2903, nullptr, L"Common.DeselectAll"},
    {2904, nullptr, L"FileSel.Invert"},
    {1, nullptr, L"Common.Ok"},
    {2, nullptr, L"Common.Cancel"},
};
constexpr DialogTextRow kDialog207[] = {
    {0, nullptr, L"Exif.MetaTitle"},
    {2802, nullptr, L"Exif.MetaCopyExif"},
    {2801, nullptr, L"Exif.MetaCopyAll"},
    {2, nullptr, L"Common.Close"},
};
constexpr DialogTextRow kDialog206[] = {
    {0, nullptr, L"Exif.BookmarkTitle"},
    {2704, nullptr, L"Common.Path"},
    {2701, nullptr, L"Exif.BookmarkDelete"},
    {2702, nullptr, L"Exif.BookmarkImport"},
    {2703, nullptr, L"Exif.BookmarkExport"},
    {1, nullptr, L"Common.Ok"},
};
constexpr DialogTextRow kDialog211[] = {
    {0, nullptr, L"EditDate.Title"},
    {3200, nullptr, L"EditDate.TakenLabel"},
    {3203, nullptr, L"EditDate.SyncModified"},
    {1, nullptr, L"Common.Ok"},
    {2, nullptr, L"Common.Cancel"},
};
constexpr DialogTextRow kDialog212[] = {
    {0, nullptr, L"EditGps.Title"},
    {3210, nullptr, L"EditGps.LatLabel"},
    {3212, nullptr, L"EditGps.LonLabel"},
    {3214, nullptr, L"EditGps.Hint"},
    {3215, nullptr, L"EditGps.Remove"},
    {1, nullptr, L"Common.Ok"},
    {2, nullptr, L"Common.Cancel"},
};
constexpr DialogTextRow kDialog214[] = {
    {0, nullptr, L"Wallpaper.Title"},
    {3231, nullptr, L"Wallpaper.AllMonitors"},
    {3232, nullptr, L"Wallpaper.CurrentMonitor"},
    {3233, nullptr, L"Wallpaper.BgColorLabel"},
    {3234, nullptr, L"Wallpaper.Black"},
    {3235, nullptr, L"Wallpaper.AutoColor"},
    {3236, nullptr, L"Wallpaper.PickColor"},
    {3243, nullptr, L"Common.Reset"},
    {3244, nullptr, L"Wallpaper.Apply"},
    {2, nullptr, L"Common.Close"},
};
constexpr DialogTextRow kDialog203[] = {
    {0, nullptr, L"Password.Title"},
    {2403, nullptr, L"Password.PasswordLabel"},
    {2405, nullptr, L"Password.ShowPassword"},
    {2406, nullptr, L"Password.RememberSession"},
    {1, nullptr, L"Common.Ok"},
    {2, nullptr, L"Common.Cancel"},
};
// Just the caption and the OK button are set from here; other texts of the dialog are not touched
// by LocalizeDialog.
constexpr DialogTextRow kDialog210[] = {
    {0, nullptr, L"Cmd.AboutTitle"},
    {1, nullptr, L"Common.Ok"},
};
// The caption takes the general message box title, while ModeGuide.Title goes to control 3250
// inside the dialog.
constexpr DialogTextRow kDialog215[] = {
    {0, nullptr, L"App.MsgBoxTitle"},
    {3250, nullptr, L"ModeGuide.Title"},
    {3251, nullptr, L"ModeGuide.HowBackTitle"},
    {3254, nullptr, L"ModeGuide.DontShow"},
    {1, nullptr, L"Common.Ok"},
};
// A row array takes effect only through its entry here; for a dialog id without one LocalizeDialog
// does nothing. The order is free, but an id must appear once, because FindDialogTable returns the
// first hit. The counts come from std::size, so adding a row to an array needs no change here.
constexpr DialogTextTable kDialogTables[] = {
    {130, kDialog130, std::size(kDialog130)},
    {131, kDialog131, std::size(kDialog131)},
    {139, kDialog139, std::size(kDialog139)},
    {136, kDialog136, std::size(kDialog136)},
    {137, kDialog137, std::size(kDialog137)},
    {138, kDialog138, std::size(kDialog138)},
    {132, kDialog132, std::size(kDialog132)},
    {133, kDialog133, std::size(kDialog133)},
    {140, kDialog140, std::size(kDialog140)},
    {144, kDialog144, std::size(kDialog144)},
    {134, kDialog134, std::size(kDialog134)},
    {143, kDialog143, std::size(kDialog143)},
    {142, kDialog142, std::size(kDialog142)},
    {135, kDialog135, std::size(kDialog135)},
    {141, kDialog141, std::size(kDialog141)},
    {145, kDialog145, std::size(kDialog145)},
    {209, kDialog209, std::size(kDialog209)},
    {204, kDialog204, std::size(kDialog204)},
    {205, kDialog205, std::size(kDialog205)},
    {208, kDialog208, std::size(kDialog208)},
    {207, kDialog207, std::size(kDialog207)},
    {206, kDialog206, std::size(kDialog206)},
    {211, kDialog211, std::size(kDialog211)},
    {212, kDialog212, std::size(kDialog212)},
    {214, kDialog214, std::size(kDialog214)},
    {203, kDialog203, std::size(kDialog203)},
    {210, kDialog210, std::size(kDialog210)},
    {215, kDialog215, std::size(kDialog215)},
};

// Longest static text that can be matched, in characters without the NUL. GetWindowTextW cuts a
// longer one, and the exact comparison with the full template text then fails.
constexpr size_t kTextLimit = 511;

// The built-in Korean texts: what the dialog templates show before localisation.
const TextTable& TemplateTexts() {
  // Parsed at the first lookup and never deleted, so a text that TemplateTextOf returns from the
  // table does not go away with it at process exit.
  static const TextTable* table = [] {
    auto* t = new TextTable();
    const std::string_view text = BuiltinKoreanText();
    ParseLanguageText(text.data(), text.size(), *t);
    return t;
  }();
  return *table;
}

// Compares font face names, character by character in lower case.
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  }
  // The loop ends where the shorter string does, so this is true only if both ended together:
  // "Arial" against "arial" compares two NULs, "Arial" against "Arial Black" compares a NUL with a
  // space.
  return *a == *b;
}

int ControlId(HWND child) { return static_cast<int>(GetWindowLongPtrW(child, GWLP_ID)); }

// Searches direct children only and returns the first with this id, or null. Controls inside a
// nested dialog, such as a page within a frame, are not found from the outer window; the nested
// dialog needs its own LocalizeDialog call.
HWND FindControl(HWND dialog, int id) {
  for (HWND child = FindWindowExW(dialog, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(dialog, child, nullptr, nullptr)) {
    if (ControlId(child) == id) return child;
  }
  return nullptr;
}

// Unlike FindControl this goes down through all levels, so nested windows get the font as well.
// The last message argument, 0, asks the controls not to redraw at once; ApplyFont invalidates the
// window when the whole tree is done.
void SendFontToTree(HWND window, HANDLE font) {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  for (HWND child = FindWindowExW(window, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(window, child, nullptr, nullptr)) {
    SendFontToTree(child, font);
  }
}

}  // namespace

// Returns the first entry of the whole array; count may be null if the caller does not need the
// length.
const DialogTextTable* DialogTables(size_t* count) {
  if (count) *count = std::size(kDialogTables);
  return kDialogTables;
}

// Null means that the dialog has no texts here, which LocalizeDialog takes as nothing to do.
const DialogTextTable* FindDialogTable(int dialogId) {
  for (const DialogTextTable& t : kDialogTables) {
    if (t.dialogId == dialogId) return &t;
  }
  return nullptr;
}

// An explicit templateText wins. The rows above all leave it null, so their text comes from the
// built-in Korean table under the row's key.
const wchar_t* TemplateTextOf(const DialogTextRow& row) {
  if (row.templateText) return row.templateText;
  const TextTable& t = TemplateTexts();
  auto it = t.find(std::wstring_view(row.key));
  // A key missing from the table gives an empty string, which matches no static because
  // LocalizeDialog skips children without text.
  return it == t.end() ? L"" : it->second;
}

// Changes only the face and the character set of the window's font and keeps its height, weight
// and style. It has no effect when the language names no font or the window is gone.
void ApplyFont(HWND window) {
  const wchar_t* face = UiFontName();
  if (!face || !*face || !IsWindow(window)) return;
  // The property is asked first because it holds the font set by an earlier call. A handle from
  // WM_GETFONT counts only if it belongs to our cache; FontFromHandle gives null for a foreign
  // one, whose memory must not be read as a UiFont.
  const UiFont* base = FontFromHandle(GetPropW(window, kLangFontProperty));
  if (!base) base = FontFromHandle(reinterpret_cast<HANDLE>(SendMessageW(window, WM_GETFONT, 0, 0)));
  // Widgets of the platform layer report no font object of their own: start from the
  // dialog font the templates ask for.
  LogFont description = base ? base->description : DefaultDialogFont();
  // With the right face already set there is nothing to send. Without a base the description is
  // only the default and no font of ours is on the window yet, so the work goes on even when the
  // names agree.
  if (EqualsNoCase(description.lfFaceName, face) && base) return;
  // The whole array is zeroed, not just the first character. The copy below writes no NUL, so
  // "Arial" over "MS Shell Dlg 2" would read "Arialell Dlg 2". CachedFont also compares every
  // byte, and remains behind the name would make one font look like two.
  std::fill(std::begin(description.lfFaceName), std::end(description.lfFaceName), L'\0');
  // Copies at most 31 characters, which leaves the last of the 32 as the NUL; a longer face name
  // is cut.
  for (int i = 0; i < kFaceChars - 1 && face[i]; ++i) description.lfFaceName[i] = face[i];
  description.lfCharSet = kDefaultCharset;
  const UiFont* font = CachedFont(description);
  // The handle is the address of the cache entry itself. The cache owns it, so no window may free
  // it.
  HANDLE handle = reinterpret_cast<HANDLE>(const_cast<UiFont*>(font));
  SendFontToTree(window, handle);
  // Remembered for the next language switch, which then starts from this size and weight even if
  // the window reports no font.
  SetPropW(window, kLangFontProperty, handle);
  InvalidateRect(window, nullptr, TRUE);
}

// Can be called again after each language switch. A dialog id without a table returns before
// ApplyFont, so such a window keeps its font too.
void LocalizeDialog(HWND dialog, int dialogId) {
  if (!dialog || !IsWindow(dialog)) return;
  const DialogTextTable* table = FindDialogTable(dialogId);
  if (!table || !table->rows) return;
  ApplyFont(dialog);
  bool byText = false;
  for (size_t i = 0; i < table->count; ++i) {
    const DialogTextRow& row = table->rows[i];
    if (row.controlId == 0) {
      SetWindowTextW(dialog, Lang(row.key));
    } else if (row.controlId > 0) {
      if (HWND control = FindControl(dialog, row.controlId)) SetWindowTextW(control, Lang(row.key));
    } else {
      // Statics without an id cannot be looked up row by row, so the row is only noted here and
      // the second pass goes from the children to the rows.
      byText = true;
    }
  }
  if (!byText) return;
  for (HWND child = FindWindowExW(dialog, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(dialog, child, nullptr, nullptr)) {
    const int id = ControlId(child);
    // An unset static id reads as -1 when stored in 32 bits and as 65535 when it came from a
    // 16-bit template field; both mean the same. Children with a real id were handled above.
    if (id != -1 && id != 0xFFFF) continue;
    // Must come before the text comparison: after the first call the static shows a translated
    // text that no longer equals the Korean one. For example, the printer group of dialog 204 is
    // matched by its text once, and at the next switch Print.PrinterGroup is read from the
    // property.
    if (const auto* key = reinterpret_cast<const wchar_t*>(GetPropW(child, kLangKeyProperty))) {
      SetWindowTextW(child, Lang(key));
      continue;
    }
    wchar_t text[kTextLimit + 1];
    // Empty statics, such as plain frames or icons, are passed over, and so is a child whose text
    // cannot be read.
    if (GetWindowTextW(child, text, static_cast<int>(std::size(text))) <= 0) continue;
    for (size_t i = 0; i < table->count; ++i) {
      const DialogTextRow& row = table->rows[i];
      // The id is tested first, so the Korean table is consulted only for -1 rows. The comparison
      // is exact, including case and spaces. A static that matches no row keeps its text and gets
      // no property, so it is tried again at the next call.
      if (row.controlId != -1 || std::wcscmp(TemplateTextOf(row), text) != 0) continue;
      // The key points into the static table, so the property never dangles.
      SetPropW(child, kLangKeyProperty, reinterpret_cast<HANDLE>(const_cast<wchar_t*>(row.key)));
      SetWindowTextW(child, Lang(row.key));
      break;
    }
  }
}

// Meant for the dialog procedure's colour messages: a null result tells the caller that the
// message is not one of the three handled here.
HBRUSH DialogCtlColor(UINT message, HDC dc) {
  constexpr UINT kCtlColorBtn = 0x0135;
  constexpr UINT kCtlColorDlg = 0x0136;
  constexpr UINT kCtlColorStatic = 0x0138;
  if (message != kCtlColorBtn && message != kCtlColorDlg && message != kCtlColorStatic) return nullptr;
  static std::once_flag once;
  static HBRUSH brush = nullptr;
  // Created at the first matching message and then shared by all dialogs, so a caller must not
  // delete it; the others would be left painting with a dead handle.
  std::call_once(once, [] { brush = CreateSolidBrush(RGB(245, 245, 250)); });
  return brush;
}

}  // namespace foundation
