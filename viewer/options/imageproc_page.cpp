// The image-processing page: fit, scaling quality, window corners, colour management, RAW
// files and HDR output; nothing acts before OK.
#include <array>

#include "core/base/settings.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

namespace {

// Resource id of this page's dialog template, handed to CreatePageDialog; the ids below are the
// controls that Load and Save address through window_.
constexpr int kDialog = 136;
constexpr int kFit = 1001, kInterp = 1002, kUpscaleFilter = 1094, kCorner = 1004, kColor = 1015, kAlignTop = 1041;
constexpr int kRaw = 1050, kHdr = 1081, kPqAbsolute = 1097;

// The fit rows stand for these FitMode values.
constexpr std::array<int, 4> kFitValues = {0, 2, 4, 3};

// Finds the row whose kFitValues entry equals the stored mode: 4 gives row 2 and 3 gives row 3. A
// mode with no row, such as 1, shows as row 0.
int FitRow(int value) {
  for (size_t i = 0; i < kFitValues.size(); ++i)
    if (kFitValues[i] == value) return static_cast<int>(i);
  return 0;
}

// Both bounds are allowed values: InRange(4, 0, 4, 3) is 4, while InRange(5, 0, 4, 3) falls back
// to 3.
int InRange(int value, int lo, int hi, int fallback) { return value >= lo && value <= hi ? value : fallback; }

}  // namespace

// The combos must have their rows before Load can select one, so they are filled here, and a
// failed dialog returns before any control is touched.
bool ImageProcPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  return true;
}

// Except for the fit list, a row's position is the value stored in the settings. Reordering texts
// would change what saved values mean, and a new row also needs wider limits in Load and Save.
void ImageProcPage::FillCombos() {
  using options::FillCombo;
  using options::LangTexts;
  // These texts run parallel to kFitValues, so the two must change together.
  FillCombo(GetDlgItem(window_, kFit), LangTexts({L"Options.ImageProc.FitNoUpscale", L"Options.ImageProc.FitOriginal",
                                                  L"Options.ImageProc.FitWidth", L"Options.ImageProc.FitHeight"}));
  FillCombo(GetDlgItem(window_, kInterp),
            LangTexts({L"Options.ImageProc.InterpNearest", L"Options.ImageProc.InterpBilinear",
                       L"Options.ImageProc.InterpBicubic", L"Options.ImageProc.InterpHqCubic",
                       L"Options.ImageProc.InterpHqCubicSharp"}));
  FillCombo(GetDlgItem(window_, kUpscaleFilter),
            LangTexts({L"Options.ImageProc.UpscaleFilterAuto", L"Options.ImageProc.UpscaleFilterSmooth",
                       L"Options.ImageProc.UpscaleFilterPixel"}));
  FillCombo(GetDlgItem(window_, kCorner), LangTexts({L"Options.ImageProc.CornerRound", L"Options.ImageProc.CornerSquare",
                                                     L"Options.ImageProc.CornerSmallRound"}));
  FillCombo(GetDlgItem(window_, kColor),
            LangTexts({L"Options.ImageProc.ColorOff", L"Options.ImageProc.ColorSrgb", L"Options.ImageProc.ColorMonitor"}));
  FillCombo(GetDlgItem(window_, kRaw), LangTexts({L"Options.General.RawShowAll", L"Options.General.RawExclude",
                                                  L"Options.General.RawHideWithJpeg", L"Options.General.RawGroupView"}));
  FillCombo(GetDlgItem(window_, kHdr),
            LangTexts({L"Options.ImageProc.HdrOff", L"Options.ImageProc.HdrAuto", L"Options.ImageProc.HdrAlways"}));
}

// Each fallback only picks the row to show; the settings object is const here and keeps its stored
// value until Save.
void ImageProcPage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  using options::SelectCombo;
  SelectCombo(window_, kFit, FitRow(v.FitMode));
  SelectCombo(window_, kInterp, InRange(v.InterpolationMode, 0, 4, 3));
  SelectCombo(window_, kUpscaleFilter, InRange(v.UpscaleFilter, 0, 2, 0));
  SelectCombo(window_, kCorner, InRange(v.CornerStyle, 0, 2, 0));
  SelectCombo(window_, kColor, InRange(v.ColorManagement, 0, 2, 2));
  options::SetChecked(window_, kAlignTop, v.AlignTopWhenTaller);
  SelectCombo(window_, kRaw, InRange(v.RawPolicy, 0, 3, 0));
  SelectCombo(window_, kHdr, InRange(v.HdrDisplayOutput, 0, 2, 1));
  options::SetChecked(window_, kPqAbsolute, v.PqAbsoluteLuminance);
}

// Reads the controls, so it needs a created page; DialogState::Ok calls it only when the page has
// a window. A combo row outside its range leaves that setting as it was.
void ImageProcPage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  using options::ComboSelection;
  // The row is turned back into a mode through the table, so row 2 stores 4.
  if (const int r = ComboSelection(window_, kFit); r >= 0 && r < 4) v.FitMode = kFitValues[static_cast<size_t>(r)];
  if (const int r = ComboSelection(window_, kInterp); r >= 0 && r <= 4) v.InterpolationMode = r;
  if (const int r = ComboSelection(window_, kUpscaleFilter); r >= 0 && r <= 2) v.UpscaleFilter = r;
  if (const int r = ComboSelection(window_, kCorner); r >= 0 && r <= 2) v.CornerStyle = r;
  if (const int r = ComboSelection(window_, kColor); r >= 0 && r <= 2) v.ColorManagement = r;
  v.AlignTopWhenTaller = options::Checked(window_, kAlignTop);
  if (const int r = ComboSelection(window_, kRaw); r >= 0 && r <= 3) v.RawPolicy = r;
  if (const int r = ComboSelection(window_, kHdr); r >= 0 && r <= 2) v.HdrDisplayOutput = r;
  v.PqAbsoluteLuminance = options::Checked(window_, kPqAbsolute);
}

// Runs for unopened pages too, which have no combos to refill yet.
void ImageProcPage::Relocalize() {
  RelocalizeOwnRows();
  if (window_) FillCombos();
}

}  // namespace options
