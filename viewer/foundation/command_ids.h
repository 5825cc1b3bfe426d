#pragma once
// The viewer's command identifiers: every identifier commands::ExecuteCommand takes, the
// one table of the whole viewer. They are plain unsigned values because they also travel as
// menu item identifiers (WM_COMMAND's LOWORD), key-binding and mouse-action table entries and
// log arguments; a slot range (recent files, bookmarks, playlists, slideshow seconds) is a
// First/Last pair whose offset from First is the slot. Identifiers between two named ones
// are unassigned: the dispatcher returns false for them.
//
// The names take the words of the key-binding actions ("nav.next" is kNavNext) or of the
// label keys ("Menu.SlideshowLoop" is kSlideshowLoop); where a binding's word only counts
// ("view.fit2"), the label's word names the command (kViewUpscaleSmall).

namespace cmdid {

// View and mode commands.
constexpr unsigned kViewFirst = 10001;
constexpr unsigned kViewFit1 = 10001;          // fit to the window
constexpr unsigned kViewUpscaleSmall = 10002;  // enlarge small pictures when fitting
constexpr unsigned kViewOriginal = 10003;      // original size
constexpr unsigned kWebtoon100 = 10010;        // continuous strip at the window's width
constexpr unsigned kWebtoon640 = 10011;
constexpr unsigned kWebtoon760 = 10012;
constexpr unsigned kWebtoon800 = 10013;
constexpr unsigned kDualView = 10020;  // plain two-page view ("mode.dualPlain")
constexpr unsigned kViewReset = 10021;
constexpr unsigned kFitMonitorOrientation = 10022;
constexpr unsigned kFilmstrip = 10023;
constexpr unsigned kComicHalfDirection = 10024;  // reading direction of the comic half-page view
constexpr unsigned kDualCoverAlone = 10025;
constexpr unsigned kNavmapToggle = 10026;
constexpr unsigned kKeepZoom = 10027;
constexpr unsigned kViewFitHeight = 10028;
constexpr unsigned kTranspCycle = 10029;
// The sort types 0..6, in order.
constexpr unsigned kSortName = 10030;
constexpr unsigned kSortDateModified = 10031;
constexpr unsigned kSortSize = 10032;
constexpr unsigned kSortExtension = 10033;
constexpr unsigned kSortDateTaken = 10034;
constexpr unsigned kSortExplorer = 10035;
constexpr unsigned kSortDateCreated = 10036;
constexpr unsigned kSortReverse = 10037;
constexpr unsigned kAdjustPanel = 10038;
constexpr unsigned kViewFitWidth = 10039;
// The view an archive opens in (`ArchiveViewMode` 0..2, in order).
constexpr unsigned kArchiveViewSingle = 10040;
constexpr unsigned kArchiveViewFilmstrip = 10041;
constexpr unsigned kArchiveViewGrid = 10042;
// The folder order of adjacent-folder steps (`FolderSortType` 0..1, in order).
constexpr unsigned kFolderSortName = 10043;
constexpr unsigned kFolderSortDateModified = 10044;
constexpr unsigned kFolderSortReverse = 10045;
constexpr unsigned kWebtoonToggle = 10046;
constexpr unsigned kTitleBarPin = 10047;
constexpr unsigned kNavPrevPath = 10048;  // previous folder or archive ("nav.arcPrev")
constexpr unsigned kNavNextPath = 10049;  // next folder or archive ("nav.arcNext")
constexpr unsigned kThumbDiskCache = 10050;
constexpr unsigned kThumbDiskCacheClear = 10051;
constexpr unsigned kPrewarm = 10052;
constexpr unsigned kAnimPlayPause = 10070;
constexpr unsigned kAnimStepFwd = 10071;
constexpr unsigned kAnimStepBack = 10072;
// Animation speeds 0.25, 0.5, 1, 2 and 4, in order.
constexpr unsigned kAnimSpeedQuarter = 10073;
constexpr unsigned kAnimSpeedHalf = 10074;
constexpr unsigned kAnimSpeedNormal = 10075;
constexpr unsigned kAnimSpeedDouble = 10076;
constexpr unsigned kAnimSpeedFourfold = 10077;
constexpr unsigned kAnimFrameSave = 10078;
constexpr unsigned kComicTrim = 10079;
constexpr unsigned kComicSpread = 10080;
constexpr unsigned kComicRtl = 10081;
// Ratings 0..5: the rating is the offset from kRatingNone.
constexpr unsigned kRatingNone = 10082;
constexpr unsigned kRating1 = 10083;
constexpr unsigned kRating2 = 10084;
constexpr unsigned kRating3 = 10085;
constexpr unsigned kRating4 = 10086;
constexpr unsigned kRating5 = 10087;
constexpr unsigned kRatingPick = 10088;
constexpr unsigned kRatingReject = 10089;
constexpr unsigned kRatingAdvance = 10090;
constexpr unsigned kCloseImage = 10091;
constexpr unsigned kDualSmartPair = 10092;
// A two-page mode identifier the control bar's view-mode list sends; no row takes it.
constexpr unsigned kDualUnassigned = 10093;
constexpr unsigned kDualSmartRtl = 10094;  // smart two-page view, right to left ("mode.dualRtl")
constexpr unsigned kDualSmartLtr = 10095;  // smart two-page view, left to right ("mode.dual")
constexpr unsigned kAutoFitWindow = 10096;
constexpr unsigned kControlBarHide = 10097;
constexpr unsigned kViewLast = 10097;

// General commands.
constexpr unsigned kGeneralFirst = 40001;
constexpr unsigned kFileOpen = 40001;
constexpr unsigned kNavPrev = 40002;
constexpr unsigned kNavNext = 40003;
constexpr unsigned kZoomIn = 40004;
constexpr unsigned kZoomOut = 40005;
constexpr unsigned kZoomReset = 40006;  // zoom 1.0 and no pan ("view.zoom100")
// Quarter turns: 40007 and 40008 carry the keys ("view.rotCcw", "view.rotCw"); 40013 and
// 40014 are the menu's, the adjust panel's and the control bar's, with the same action.
constexpr unsigned kRotateCcwKey = 40007;
constexpr unsigned kRotateCwKey = 40008;
constexpr unsigned kViewExif = 40009;  // the metadata panel ("panel.exif")
constexpr unsigned kFullscreen = 40010;
constexpr unsigned kRotateNone = 40011;
constexpr unsigned kRotate180 = 40012;
constexpr unsigned kRotateCw90 = 40013;
constexpr unsigned kRotateCcw90 = 40014;
constexpr unsigned kRotateRight10 = 40015;
constexpr unsigned kRotateLeft10 = 40016;
constexpr unsigned kFlipHorizontal = 40017;
constexpr unsigned kFlipVertical = 40018;
constexpr unsigned kOptions = 40097;
constexpr unsigned kAbout = 40098;
constexpr unsigned kExit = 40099;
constexpr unsigned kCopyImage = 40100;
constexpr unsigned kCopyPath = 40101;
constexpr unsigned kFileDelete = 40102;  // to the Recycle Bin ("file.del")
constexpr unsigned kDeletePerm = 40103;  // permanently ("file.delPerm")
constexpr unsigned kFileRename = 40104;
constexpr unsigned kOpenLocation = 40105;
constexpr unsigned kAlwaysOnTop = 40106;
constexpr unsigned kNewWindow = 40107;
constexpr unsigned kSlideshow = 40108;  // start or stop the slideshow ("Menu.PopupSlideshow")
// Slideshow interval of 1..9 seconds: the seconds are the offset from First, plus one.
constexpr unsigned kSlideshowIntervalFirst = 40110;
constexpr unsigned kSlideshowIntervalLast = 40118;
constexpr unsigned kOpenExternal = 40120;
constexpr unsigned kSetWallpaper = 40121;
constexpr unsigned kBookmarkSession = 40122;  // the session mark
constexpr unsigned kJumpFwd10 = 40123;
constexpr unsigned kJumpBack10 = 40124;
constexpr unsigned kRandomNext = 40125;
constexpr unsigned kFitWindowToImage = 40126;
constexpr unsigned kFolderOpen = 40127;
constexpr unsigned kGridView = 40128;
constexpr unsigned kRecentClear = 40129;
constexpr unsigned kSlideshowProgress = 40130;
constexpr unsigned kSlideshowLoop = 40131;
constexpr unsigned kPrint = 40132;
constexpr unsigned kConvertImage = 40133;
constexpr unsigned kSlideshowRandom = 40134;
// Slideshow transition effects 0..3, in order.
constexpr unsigned kSlideshowEffectNone = 40135;
constexpr unsigned kSlideshowEffectPage = 40136;
constexpr unsigned kSlideshowEffectSmooth = 40137;
constexpr unsigned kSlideshowEffectSlide = 40138;
constexpr unsigned kRegionSearch = 40139;
constexpr unsigned kCheckUpdate = 40144;
// The current entry's GPS position on a web map.
constexpr unsigned kGpsKakao = 40145;
constexpr unsigned kGpsGoogle = 40146;
constexpr unsigned kGpsNaver = 40147;
constexpr unsigned kBookmarkAdd = 40148;
constexpr unsigned kBookmarkClearAll = 40149;
constexpr unsigned kBookmarkEdit = 40150;
constexpr unsigned kExifCopy = 40151;
constexpr unsigned kAlbumSave1 = 40152;
constexpr unsigned kAlbumSave2 = 40153;
constexpr unsigned kZoomInFine = 40154;
constexpr unsigned kZoomOutFine = 40155;
constexpr unsigned kZoom100 = 40156;  // one picture pixel per display pixel
constexpr unsigned kListView = 40157;  // the browser window, or the explorer's list ("mode.browser")
constexpr unsigned kClipboardPaste = 40158;
constexpr unsigned kSaveAs = 40159;
constexpr unsigned kGroupCycle = 40160;
constexpr unsigned kMetaInfo = 40161;
constexpr unsigned kHdrOff = 40162;
constexpr unsigned kHdrOn = 40163;
constexpr unsigned kHdrAuto = 40164;
constexpr unsigned kHdrCycle = 40165;
constexpr unsigned kEditDate = 40166;
constexpr unsigned kEditGps = 40167;
constexpr unsigned kTextLayer = 40168;
constexpr unsigned kUndoDelete = 40169;
// Slideshow started with 1..9 seconds: the seconds are the offset from First, plus one.
constexpr unsigned kSlideshowStartFirst = 40170;
constexpr unsigned kSlideshowStartLast = 40178;
constexpr unsigned kSlideshowStop = 40179;
constexpr unsigned kNavFirst = 40180;
constexpr unsigned kNavLast = 40181;
constexpr unsigned kRandomPrev = 40182;
constexpr unsigned kCopyFile = 40183;
constexpr unsigned kSlideshowBlurToggle = 40184;
constexpr unsigned kSlideshowMusic = 40185;
constexpr unsigned kSlideshowKenBurns = 40186;
constexpr unsigned kRotateLeft = 40187;   // to 270 degrees
constexpr unsigned kRotateRight = 40188;  // to 90 degrees
// Slideshow background blur levels 0..3, in order.
constexpr unsigned kSlideshowBlurNone = 40190;
constexpr unsigned kSlideshowBlurWeak = 40191;
constexpr unsigned kSlideshowBlurMedium = 40192;
constexpr unsigned kSlideshowBlurStrong = 40193;
// Interpolation modes 0..4, in order.
constexpr unsigned kInterpNearest = 40195;
constexpr unsigned kInterpBilinear = 40196;
constexpr unsigned kInterpBicubic = 40197;
constexpr unsigned kInterpHqCubic = 40198;
constexpr unsigned kInterpHqCubicSharp = 40199;
// View background blur levels 0..3, in order.
constexpr unsigned kViewBlurNone = 40200;
constexpr unsigned kViewBlurWeak = 40201;
constexpr unsigned kViewBlurMedium = 40202;
constexpr unsigned kViewBlurStrong = 40203;
constexpr unsigned kSortRating = 40204;  // sort by rating ("Menu.Rating")
// Browse the files rated 1..5 stars and up: the stars are the offset from kBrowseRated1, plus one.
constexpr unsigned kBrowseRated1 = 40206;
constexpr unsigned kBrowseRated2 = 40207;
constexpr unsigned kBrowseRated3 = 40208;
constexpr unsigned kBrowseRated4 = 40209;
constexpr unsigned kBrowseRated5 = 40210;
constexpr unsigned kSlideshowInset = 40211;
constexpr unsigned kColorPicker = 40212;
constexpr unsigned kExplorerList = 40213;  // the explorer frame showing its list
constexpr unsigned kEditImage = 40214;
constexpr unsigned kUiModeToggle = 40215;
constexpr unsigned kUiModeViewer = 40216;
constexpr unsigned kUiModeExplorer = 40217;
constexpr unsigned kGeneralLast = 40217;

// Explorer-frame commands: the frame's own, tried there first.
constexpr unsigned kExplorerFirst = 40220;
constexpr unsigned kExplorerViewImage = 40221;
constexpr unsigned kExplorerToolThumbs = 40222;
constexpr unsigned kExplorerToolDetails = 40223;
constexpr unsigned kExplorerToolList = 40224;
constexpr unsigned kExplorerTreePane = 40225;
constexpr unsigned kExplorerPreviewPane = 40226;
constexpr unsigned kExplorerNavBack = 40227;
constexpr unsigned kExplorerNavForward = 40228;
constexpr unsigned kExplorerNavUp = 40229;
constexpr unsigned kExplorerHistoryMenu = 40230;
constexpr unsigned kExplorerFavToggle = 40231;
constexpr unsigned kExplorerFavPrune = 40232;
constexpr unsigned kExplorerSelectAll = 40233;
constexpr unsigned kExplorerNewFolder = 40234;
constexpr unsigned kExplorerRefresh = 40235;
constexpr unsigned kExplorerToolbarLabels = 40236;
// Colour themes 0..2, in order.
constexpr unsigned kExplorerThemeLight = 40237;
constexpr unsigned kExplorerThemeDark = 40238;
constexpr unsigned kExplorerThemeSystem = 40239;
constexpr unsigned kExplorerCut = 40240;
constexpr unsigned kExplorerPasteFiles = 40241;
constexpr unsigned kExplorerHelpHotkeys = 40242;
constexpr unsigned kExplorerToolbarDropdown = 40243;
// Favourite folders 0..19, in order.
constexpr unsigned kExplorerFavFirst = 40244;
constexpr unsigned kExplorerFavLast = 40263;
constexpr unsigned kExplorerProperties = 40264;
// Grid cell-size steps 0..5 (the first + a step), then one step larger and one smaller.
constexpr unsigned kExplorerCellSize0 = 40265;
constexpr unsigned kExplorerCellLast = 40270;
constexpr unsigned kExplorerCellLarger = 40271;
constexpr unsigned kExplorerCellSmaller = 40272;
constexpr unsigned kExplorerLast = 40275;

// List slots: the slot number is the offset from First.
constexpr unsigned kListFirst = 41000;
constexpr unsigned kRecentFirst = 41000;
constexpr unsigned kRecentLast = 41019;
constexpr unsigned kBookmarkFirst = 41100;
constexpr unsigned kBookmarkLast = 41119;
constexpr unsigned kPlaylistAddFirst = 41200;  // add the target to playlist n of the menu
constexpr unsigned kPlaylistAddLast = 41231;
constexpr unsigned kPlaylistNew = 41232;         // add the target to a new playlist
constexpr unsigned kPlaylistManager = 41233;
constexpr unsigned kPlaylistAddCurrent = 41234;  // add the target to the playlist being played
constexpr unsigned kPlaylistPlayFirst = 41240;   // play playlist n of the menu
constexpr unsigned kPlaylistPlayLast = 41271;
constexpr unsigned kShowRecentPanel = 41272;
constexpr unsigned kListLast = 41272;

// The slot ranges hold what their users index into them.
static_assert(kRating5 - kRatingNone == 5);
static_assert(kSlideshowIntervalLast - kSlideshowIntervalFirst == 8);
static_assert(kSlideshowStartLast - kSlideshowStartFirst == 8);
static_assert(kBrowseRated5 - kBrowseRated1 == 4);
static_assert(kRecentLast - kRecentFirst + 1 == 20);
static_assert(kBookmarkLast - kBookmarkFirst + 1 == 20);
static_assert(kPlaylistAddLast - kPlaylistAddFirst + 1 == 32);
static_assert(kPlaylistPlayLast - kPlaylistPlayFirst + 1 == 32);

}  // namespace cmdid
