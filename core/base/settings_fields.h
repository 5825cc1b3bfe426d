#pragma once
// The viewer's settings, one line per member in declaration order: the member (and its
// registry value) name, its default and the rule that decides what a stored value becomes.
// settings.h declares the members from this list and settings.cpp builds its table from it,
// so a setting is added in exactly one place.
//
//   B(name, default, rule)                 bool, stored as REG_DWORD 0 or 1
//   I(name, default, rule, lo, hi, else)   int32, stored as REG_DWORD
//   T(name, default, rule)                 text, stored as REG_SZ
//
// Rules (a stored DWORD is compared as unsigned):
//   Any            every REG_DWORD is taken (a bool is true for non-zero)
//   Range          lo..hi is taken, anything else becomes `else`
//   Clamp          clamped to lo..hi
//   ZeroOrClamp    0 stays 0, anything else is clamped to lo..hi
//   RangeElseKeep  lo..hi is taken, anything else leaves the member unchanged
//   Low24          masked with 0xFFFFFF
//   Placement      read and written with the main-window placement (Any otherwise)
//   NotStored      never read or written; Load sets it to its default again
//   Text           any REG_SZ within the size limits of regsettings::ReadString
//   FitMode, BlurBgLevel, ViewBlurBgLevel, EditorMode, WelcomeMsg, ProtectedKey:
//                  Range or Text with the extra step of that member (settings.cpp)
#define VRELLCORE_SETTINGS_FIELDS(B, I, T) \
  I(FitMode, 0, FitMode, 0, 4, 0) \
  B(FitUpscaleSmall, false, Any) \
  I(InterpolationMode, 3, Range, 0, 4, 3) \
  I(UpscaleFilter, 0, Range, 0, 2, 0) \
  B(TwoStageDisplay, true, Any) \
  B(OpenDirectFull, true, Any) \
  I(CornerStyle, 0, Range, 0, 2, 0) \
  I(PngDecoder, 0, Range, 0, 2, 0) \
  I(JpegDecodeMode, 0, Range, 0, 1, 0) \
  B(ZoomUpgrade, true, Any) \
  B(NavShowEvery, true, NotStored) \
  I(CacheCapMB, 4096, Clamp, 200, 16384, 0) \
  I(PreloadWorkers, 0, Range, 0, 8, 0) \
  I(ArchiveRingMB, 256, Clamp, 64, 2048, 0) \
  I(ColorManagement, 2, Range, 0, 2, 2) \
  I(HdrDisplayOutput, 1, Range, 0, 2, 1) \
  B(PqAbsoluteLuminance, false, Any) \
  I(ArchiveViewMode, 0, Range, 0, 2, 0) \
  B(ShowFilmstrip, false, Any) \
  I(FilmstripLayout, 1, Range, 0, 2, 1) \
  B(UseThumbDiskCache, true, Any) \
  B(DualReadingDirection, false, Any) \
  B(DualCoverAlone, false, Any) \
  B(DualSmartPair, false, Any) \
  B(DualSmartCoverAlone, true, Any) \
  B(ComicTrim, false, Any) \
  B(ComicSpread, false, Any) \
  B(RatingAdvance, false, Any) \
  B(RegionTipDismissed, false, Any) \
  I(TitleBarColor, -1, Any, 0, 0, 0) \
  I(CanvasColor, -1, Any, 0, 0, 0) \
  B(TitleBarPinned, true, Any) \
  B(ControlBarPinned, true, Any) \
  B(ControlBarHidden, false, Any) \
  I(AlwaysOnTop, 0, Range, 0, 2, 0) \
  B(ShowRecentPanel, false, Any) \
  B(RecentFilesEnabled, true, Any) \
  I(EscAction, 0, Range, 0, 1, 0) \
  I(SingleInstance, 0, Range, 0, 1, 0) \
  T(WelcomeMsg, kDefaultWelcomeMsg, WelcomeMsg) \
  B(ShowWelcomeMsg, true, Any) \
  B(ResumePosition, true, Any) \
  B(ShowNavigatorMap, true, Any) \
  I(SlideshowInterval, 3, Clamp, 1, 60, 0) \
  B(SlideshowLoop, true, Any) \
  B(SlideshowRandom, false, Any) \
  I(SlideshowEffect, 0, Range, 0, 3, 0) \
  B(SlideshowInset, false, Any) \
  B(SlideshowKenBurns, false, Any) \
  B(ShowSlideshowProgress, false, Any) \
  I(BlurBgLevel, 2, BlurBgLevel, 0, 3, 2) \
  I(ViewBlurBgLevel, 0, ViewBlurBgLevel, 0, 3, 0) \
  B(SlideshowBlurBg, true, Any) \
  B(SlideshowMusic, false, Any) \
  T(SlideshowMusicTrack, L"", Text) \
  T(AlbumFolder1, L"", Text) \
  T(AlbumFolder2, L"", Text) \
  I(AlbumMode, 0, Range, 0, 1, 0) \
  B(ConfirmDelete, true, Any) \
  B(KeepZoom, false, Any) \
  B(KeepTransform, true, Any) \
  T(CustomExtIncludes, L"", Text) \
  T(CustomExtExcludes, L"", Text) \
  I(RawPolicy, 0, Range, 0, 3, 0) \
  B(MetaEditBackup, true, Any) \
  I(SortType, 0, Range, 0, 7, 0) \
  B(SortReverse, false, Any) \
  I(FolderSortType, 0, Range, 0, 1, 0) \
  B(FolderSortReverse, false, Any) \
  B(ShowExifPanel, false, Any) \
  B(ExifPanelFull, true, Any) \
  B(ExifPanelScroll, false, Any) \
  B(SliderLiveScrub, true, Any) \
  B(SliderThumbPreview, true, Any) \
  B(FitMonitorOrientation, false, Any) \
  T(RegionSearchUrl, kDefaultRegionSearchUrl, Text) \
  T(RegionSearchApiKey, L"", ProtectedKey) \
  B(AlignTopWhenTaller, false, Any) \
  I(TransparencyBg, 0, Range, 0, 4, 0) \
  I(TransparencyColor, 0x808080, Low24, 0, 0, 0) \
  I(WebtoonGap, 0, Range, 0, 100, 100) \
  I(WebtoonInterp, 1, Range, 0, 1, 0) \
  B(WebtoonWindowMemory, true, Any) \
  I(WebtoonWindowX, -1, Any, 0, 0, 0) \
  I(WebtoonWindowY, -1, Any, 0, 0, 0) \
  I(WebtoonWindowW, -1, Any, 0, 0, 0) \
  I(WebtoonWindowH, -1, Any, 0, 0, 0) \
  I(DualGap, 0, Range, 0, 50, 50) \
  I(ArrowKeyScroll, 0, Range, 0, 1, 0) \
  B(ClickNavigate, false, Any) \
  B(DualView, false, Any) \
  I(DualMode, 0, Range, 0, 2, 0) \
  B(RememberViewMode, true, Any) \
  B(WebtoonMode, false, Any) \
  I(WebtoonWidth, 0, ZeroOrClamp, 320, 3840, 0) \
  B(MiniTitle, true, Any) \
  B(AutoFitWindow, false, Any) \
  B(RememberWindowPos, true, Placement) \
  I(WindowX, -1, Placement, 0, 0, 0) \
  I(WindowY, -1, Placement, 0, 0, 0) \
  I(WindowW, -1, Placement, 0, 0, 0) \
  I(WindowH, -1, Placement, 0, 0, 0) \
  B(WindowMaximized, false, Placement) \
  B(IncludeSubfolders, true, Any) \
  I(EndOfListAction, 0, Range, 0, 3, 0) \
  I(ArchiveEndOfListAction, 0, Range, 0, 3, 0) \
  B(WatchFolder, false, Any) \
  T(ExternalEditorPath, L"", Text) \
  I(EditorMode, 0, EditorMode, 0, 1, 0) \
  B(EditorShowSaved, true, Any) \
  B(EditorKeepGps, false, Any) \
  I(MouseX1Action, 1, RangeElseKeep, 0, 63, 0) \
  I(MouseX2Action, 2, RangeElseKeep, 0, 63, 0) \
  I(MouseMiddleAction, 3, RangeElseKeep, 0, 63, 0) \
  I(MouseDoubleAction, 6, RangeElseKeep, 0, 63, 0) \
  I(BrowserWindowX, -1, Any, 0, 0, 0) \
  I(BrowserWindowY, -1, Any, 0, 0, 0) \
  I(BrowserWindowW, -1, Any, 0, 0, 0) \
  I(BrowserWindowH, -1, Any, 0, 0, 0) \
  I(BrowserThumbSize, 128, Clamp, 96, 256, 0) \
  B(BrowserTreeVisible, true, Any) \
  I(BrowserTreeWidth, 240, Clamp, 120, 800, 0) \
  T(BrowserTreePath, L"", Text) \
  I(PlaylistMgrX, -1, Any, 0, 0, 0) \
  I(PlaylistMgrY, -1, Any, 0, 0, 0) \
  I(PlaylistMgrW, -1, Any, 0, 0, 0) \
  I(PlaylistMgrH, -1, Any, 0, 0, 0)
