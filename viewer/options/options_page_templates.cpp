// The page templates of the options dialog, in dialog units of a 330 x 262 page.
#include "viewer/options/options_templates.h"

namespace options {
namespace {

// Apart from Gap and At, the calls give no vertical positions, so a control's place follows from
// their order: moving a line moves its control and those after it in the column. Each page
// function fills its own PageLayout and ends with Register, whose id has to differ from the other
// templates' ids.
void General() {
  PageLayout p;
  // Two columns share the 330-unit width: the first runs from 4 to 4 + 160 = 164, the second from
  // 170 to 170 + 156 = 326, leaving 6 units between them and 4 at either edge. View, ViewMode,
  // Explorer and Other use the same pair.
  p.Column(4, 160);
  p.Heading(L"Options.General.WindowGroup");
  p.Check(1019);
  p.Check(1026);
  p.Check(1094);
  p.Check(1040);
  p.Combo(1027, L"Options.General.EscActionLabel");
  p.Combo(1028, L"Options.General.SingleInstanceLabel");
  p.Combo(1029, L"Options.General.AlwaysOnTopLabel");
  p.Column(170, 156);
  p.Heading(L"Options.General.LanguageGroup");
  // No label key is passed, as the language heading just above already names this combo.
  p.Combo(1030, nullptr);
  p.Hint(L"Options.General.LanguageHint", 3);
  p.Register(131);
}

// The label keys here start with Options.General although the page's title key is
// Options.Nav.Title. A key's prefix therefore does not tell which page shows the text.
void Nav() {
  PageLayout p;
  p.Check(1049);
  p.Check(1066);
  p.Check(1070);
  p.Check(1032);
  p.Button(1064, 120);
  p.Combo(1048, L"Options.General.ArrowKeyLabel");
  p.Combo(1067, L"Options.General.EndOfListLabel");
  p.Combo(1086, L"Options.General.ArchiveEndOfListLabel");
  p.Register(139);
}

void ImageProc() {
  PageLayout p;
  p.Combo(1001, L"Options.ImageProc.FitLabel");
  p.Combo(1002, L"Options.ImageProc.InterpLabel");
  // Control ids need to be unique only within one dialog: 1094 is a check box on General and a
  // combo here.
  p.Combo(1094, L"Options.ImageProc.UpscaleFilterLabel");
  p.Combo(1004, L"Options.ImageProc.CornerLabel");
  p.Combo(1015, L"Options.ImageProc.ColorModeLabel");
  p.Hint(L"Options.ImageProc.ColorModeHint", 2);
  p.Check(1041);
  p.Combo(1050, L"Options.General.RawPolicyLabel");
  p.Combo(1081, L"Options.ImageProc.HdrLabel");
  p.Hint(L"Options.ImageProc.HdrHint", 2);
  p.Check(1097);
  p.Register(136);
}

void View() {
  PageLayout p;
  p.Column(4, 160);
  p.Combo(1042, L"Options.ImageProc.TranspBgLabel");
  p.Hint(L"Options.ImageProc.TranspBgHint", 2);
  p.Button(1043);
  p.Heading(L"Options.View.ZoomGroup");
  p.Check(1031);
  p.Check(1033);
  p.Check(1063);
  p.Check(1093);
  p.Heading(L"Options.View.FullscreenGroup");
  p.Check(1060);
  p.Heading(L"Options.View.ExifPanelGroup");
  p.Check(1061);
  p.Column(170, 156);
  p.Heading(L"Options.View.SliderGroup");
  p.Check(1062);
  p.Check(1087);
  p.Heading(L"Options.View.ViewMethodGroup");
  p.Check(1096);
  p.Hint(L"Options.View.RememberViewModeHint", 2);
  p.Heading(L"Options.View.ArchiveFilmstrip");
  p.Combo(1120, L"Options.View.FilmstripLayoutLabel");
  // Hint takes a text key and no id, Text an id and no key, so page code can reach this one by its
  // id to change what it says.
  p.Text(1121, 3);
  p.Register(133);
}

// A template separate from View's (140 against 133), though both draw on Options.View keys; look
// at both before renaming or removing one.
void ViewMode() {
  PageLayout p;
  p.Column(4, 160);
  p.Heading(L"Options.View.DualGroup");
  p.Check(1012);
  p.Number(1044, L"Options.View.DualGapLabel");
  p.Hint(L"Options.View.DualGapHint");
  p.Heading(L"Options.View.WebtoonGroup");
  p.Number(1045, L"Options.View.WebtoonWidthLabel");
  p.Hint(L"Options.View.WebtoonWidthHint", 2);
  p.Number(1046, L"Options.View.WebtoonGapLabel");
  p.Check(1047);
  p.Check(1095);
  p.Combo(1013, L"Options.View.ArchiveViewLabel");
  p.Column(170, 156);
  p.Heading(L"Options.View.SlideshowGroup");
  p.Number(1020, L"Options.View.SlideshowIntervalLabel", 24);
  p.Combo(1021, L"Options.View.SlideshowEffectLabel");
  p.Check(1022);
  p.Check(1023);
  p.Check(1024);
  p.Check(1088);
  p.Heading(L"Options.View.MusicGroup");
  p.Check(1089);
  p.Combo(1090, L"Options.View.MusicTrackLabel");
  p.Button(1091);
  p.Text(1092, 2);
  p.Register(140);
}

void Mouse() {
  PageLayout p;
  p.Heading(L"Options.Mouse.Group");
  p.Combo(1071, L"Options.Mouse.X1Label");
  p.Combo(1072, L"Options.Mouse.X2Label");
  p.Combo(1073, L"Options.Mouse.MiddleLabel");
  p.Combo(1074, L"Options.Mouse.DoubleLabel");
  p.Hint(L"Options.Mouse.UiPriorityHint", 2);
  p.Hint(L"Options.Mouse.FixedHint", 2);
  p.Register(137);
}

void Performance() {
  PageLayout p;
  p.Check(1003);
  p.Check(1011);
  p.Combo(1005, L"Options.Perf.PngDecoderLabel");
  p.Combo(1006, L"Options.Perf.JpegModeLabel");
  p.Check(1025);
  p.Number(1007, L"Options.Perf.CacheCapLabel", 50);
  p.Hint(L"Options.Perf.CacheCapHint");
  p.Combo(1008, L"Options.Perf.PreloadWorkersLabel");
  p.Number(1010, L"Options.Perf.ArcRingLabel", 50);
  p.Hint(L"Options.Perf.ArcRingHint");
  p.Check(1014);
  p.Text(1016);
  p.Button(1017, 120);
  p.Register(132);
}

void Developer() {
  PageLayout p;
  p.Heading(L"Options.Developer.Group");
  p.Check(3260);
  p.Text(3261, 3);
  p.Text(3262, 2);
  p.Text(3263);
  p.Text(3264, 2);
  p.Button(3265, 120);
  p.Register(145);
}

void Explorer() {
  PageLayout p;
  p.Column(4, 160);
  p.Heading(L"Options.Explorer.GroupStart");
  p.Combo(1104, L"Options.Explorer.StartModeLabel");
  // Win32 groups radio buttons by their order in the dialog, so the two calls stay adjacent. The
  // first passes true and the second false, as in the pairs on Other.
  p.Radio(1105, true);
  p.Radio(1106, false);
  p.Edit(1107, L"Options.Explorer.StartFolderLabel", 1108);
  p.Combo(1109, L"Options.Explorer.StartViewLabel");
  p.Heading(L"Options.Explorer.GroupWindow");
  p.Combo(1111, L"Options.Explorer.ThemeLabel", 1110);
  p.Check(1112);
  p.Check(1113);
  p.Check(1114);
  p.Column(170, 156);
  p.Heading(L"Options.Explorer.GroupList");
  p.Combo(1115, L"Options.Explorer.CellSizeLabel");
  p.Hint(L"Options.Explorer.CellSizeHint");
  p.Check(1116);
  p.Heading(L"Explorer.ViewImage");
  p.Check(1117);
  // Shares its label key with combo 1074 on the Mouse page, so new wording there changes this
  // label too.
  p.Combo(1118, L"Options.Mouse.DoubleLabel");
  p.Text(1119, 3);
  p.Register(144);
}

void Decor() {
  PageLayout p;
  p.Check(1018);
  p.Edit(2660, L"Options.Other.WelcomeEditLabel");
  p.Gap(6);
  // Each strip takes two ids, the higher one first: 2005 goes with 2004, and 2007 with 2006.
  p.Strip(2005, 2004);
  p.Strip(2007, 2006);
  p.Register(142);
}

void Other() {
  PageLayout p;
  p.Column(4, 160);
  p.Heading(L"Options.Other.AlbumGroup");
  p.Edit(1034, L"Options.Other.AlbumFolder1Label", 1035);
  p.Edit(1036, L"Options.Other.AlbumFolder2Label", 1037);
  p.Radio(1038, true);
  p.Radio(1039, false);
  p.Hint(L"Options.Other.AlbumArchiveHint", 2);
  p.Edit(1051, L"Options.Other.CustomExtAddLabel");
  p.Edit(1052, L"Options.Other.CustomExtIgnoreLabel");
  p.Hint(L"Options.Other.CustomExtHint");
  p.Heading(L"Options.Other.MetaBackupGroup");
  p.Check(1082);
  p.Text(1083);
  p.Text(1085);
  p.Button(1084, 120);
  p.Column(170, 156);
  // The one section opened with Group instead of Heading; its title is not fixed, and OtherPage
  // has UpdateEditGroupTitle to renew it.
  p.Group(L"Options.Other.EditGroup");
  p.Radio(1098, true);
  p.Radio(1099, false);
  p.Edit(1068, L"Options.Other.EditorPathLabel", 1069, 1100);
  p.Text(1101, 2);
  p.Check(1102);
  p.Check(1103);
  p.Gap(6);
  p.Button(1053, 120);
  p.Button(1054, 120);
  p.Button(1055, 120);
  // The region-search block, which the page hides.
  p.At(250);
  // Hidden controls still exist in the dialog, so ids 2650 to 2653 stay taken on this page.
  p.Heading(L"Options.Other.RegionServerGroup");
  p.Edit(2651, nullptr);
  p.Text(2650);
  p.Text(2652);
  p.Edit(2653, nullptr);
  p.Hint(L"Options.Other.RegionHint");
  p.Register(135);
}

}  // namespace

// Covers the fourteen pages: eleven built above and three with Register functions of their own. It
// has to run before a page dialog is made, because CreatePageDialog names its template by id and
// returns false when the dialog cannot be created. A new page function must be called here too, or
// its template is not registered.
void RegisterPageTemplates() {
  General();
  Nav();
  ImageProc();
  View();
  ViewMode();
  Mouse();
  Performance();
  Explorer();
  Decor();
  Other();
  Developer();
  RegisterHotkeyTemplate();
  RegisterFileAssocTemplate();
  RegisterShellTemplate();
}

}  // namespace options
