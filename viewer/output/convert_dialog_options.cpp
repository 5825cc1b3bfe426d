// The batch dialog's option controls: written from ConvertOptions, read back into it by the
// control rules, the dependent controls' enables, and the margin colour button.
#include <array>
#include <string>

#include "platform/sys/color_dialog.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_dialog_util.h"
#include "viewer/output/convert_option_rules.h"
#include "viewer/output/convert_options.h"

namespace output::convertdialog {
namespace {

// One set of custom colours for the life of the process.
std::array<COLORREF, 16>& CustomColours() {
  static std::array<COLORREF, 16> colours{};
  return colours;
}

// The brush lives for this one call; without the deletion each repaint would leak GDI objects.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Draws a one-pixel border inside `r`. The right and bottom edges of a RECT are exclusive, hence
// the -1: for 0,0,80,20 the last row is 19 and the last column 79.
void Frame(HDC dc, const RECT& r, COLORREF colour) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

void SetCheck(HWND dlg, int id, bool on) { CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace

// Option values serve directly as offsets and indexes. Rotation 2 checks 2603 + 2 = 2605, the 180
// button, and output location 1 checks 2617. The control ids in each radio group must therefore
// stay consecutive and in the order of the values.
void ApplyOptionsToControls(HWND dlg) {
  const output::ConvertOptions& o = BatchConvertOptions();
  CheckRadioButton(dlg, kRotateNone, kRotateExif, kRotateNone + o.rotation);
  CheckRadioButton(dlg, kSameFolderRadio, kSubFolderRadio, kSameFolderRadio + o.outputLocation);
  SendDlgItemMessageW(dlg, kResizeCombo, CB_SETCURSEL, static_cast<WPARAM>(o.resizeMode), 0);
  SendDlgItemMessageW(dlg, kFormatCombo, CB_SETCURSEL, static_cast<WPARAM>(o.format), 0);
  SendDlgItemMessageW(dlg, kMetadataCombo, CB_SETCURSEL, static_cast<WPARAM>(o.metadataMode), 0);
  SendDlgItemMessageW(dlg, kDupCombo, CB_SETCURSEL, static_cast<WPARAM>(o.duplicateMode), 0);
  SetDlgItemInt(dlg, kWidthEdit, static_cast<UINT>(o.width), FALSE);
  SetDlgItemInt(dlg, kHeightEdit, static_cast<UINT>(o.height), FALSE);
  SetDlgItemInt(dlg, kQualityEdit, static_cast<UINT>(o.quality), FALSE);
  SetCheck(dlg, kAlphaCheck, o.keepAlpha);
  SetCheck(dlg, kTransparentCheck, o.transparentPad);
  SetCheck(dlg, kPngQuantCheck, o.pngQuantize);
  SetCheck(dlg, kDeleteSourceCheck, o.deleteSource);
  SetDlgItemTextW(dlg, kOtherFolderEdit, o.otherFolder.c_str());
  SetDlgItemTextW(dlg, kSubFolderEdit, o.subFolderName.c_str());
  SetDlgItemTextW(dlg, kPrefixEdit, o.namePrefix.c_str());
}

// Reads every bound control at once and leaves the conversion to ReadOptionValues, so a change to
// one control writes the others back too. That is why it must not run on half-filled controls. The
// background colour has no such control; ChooseBackgroundColour stores it directly.
void ReadOptions(HWND dlg) {
  // With no dialog, or one whose controls are missing, the options keep their values instead of
  // being overwritten from empty reads.
  if (!dlg || !GetDlgItem(dlg, kResizeCombo)) return;
  ConvertControlValues v;
  v.rotationRadio = SelectedRadio(dlg, kRotateNone, kRotateExif);
  v.resizeIndex = ComboIndex(dlg, kResizeCombo);
  v.widthText = ControlText(dlg, kWidthEdit, 64);
  v.heightText = ControlText(dlg, kHeightEdit, 64);
  v.qualityText = ControlText(dlg, kQualityEdit, 64);
  v.formatIndex = ComboIndex(dlg, kFormatCombo);
  v.keepAlpha = Checked(dlg, kAlphaCheck);
  v.transparentPad = Checked(dlg, kTransparentCheck);
  v.pngQuantize = Checked(dlg, kPngQuantCheck);
  v.deleteSource = Checked(dlg, kDeleteSourceCheck);
  v.metadataIndex = ComboIndex(dlg, kMetadataCombo);
  v.duplicateIndex = ComboIndex(dlg, kDupCombo);
  v.locationRadio = SelectedRadio(dlg, kSameFolderRadio, kSubFolderRadio);
  v.otherFolder = ControlText(dlg, kOtherFolderEdit);
  v.subFolderName = ControlText(dlg, kSubFolderEdit);
  v.namePrefix = ControlText(dlg, kPrefixEdit);
  ReadOptionValues(v, BatchConvertOptions());
}

// Works from the stored options, so after a change in a control ReadOptions has to come first.
void UpdateOptionEnables(HWND dlg) {
  const ConvertOptionEnables e = OptionEnables(BatchConvertOptions());
  EnableControl(dlg, kWidthEdit, e.size);
  EnableControl(dlg, kHeightEdit, e.size);
  EnableControl(dlg, kColourBtn, e.colour);
  EnableControl(dlg, kTransparentCheck, e.transparency);
  EnableControl(dlg, kMetadataCombo, e.metadata);
  // The button is owner drawn and its look depends on being enabled, so it is repainted after the
  // change.
  InvalidateRect(GetDlgItem(dlg, kColourBtn), nullptr, TRUE);
}

// A disabled button is painted grey and does not show the colour; an enabled one shows the colour,
// with a second frame two pixels further in while it has the focus.
void DrawColourButton(const DRAWITEMSTRUCT& item) {
  const RECT& r = item.rcItem;
  if (!IsWindowEnabled(item.hwndItem)) {
    Fill(item.hDC, r, RGB(0xE1, 0xE1, 0xE1));
    Frame(item.hDC, r, RGB(0xBE, 0xBE, 0xBE));
    return;
  }
  Fill(item.hDC, r, static_cast<COLORREF>(BatchConvertOptions().background & 0xFFFFFF));
  Frame(item.hDC, r, RGB(0x60, 0x60, 0x60));
  if (GetFocus() == item.hwndItem)
    Frame(item.hDC, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, RGB(0, 0, 0));
}

void ChooseBackgroundColour(HWND dlg) {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = dlg;
  // CC_RGBINIT makes the chooser start from this colour. The mask keeps the three colour bytes and
  // drops the top one.
  cc.rgbResult = static_cast<COLORREF>(BatchConvertOptions().background & 0xFFFFFF);
  // The chooser reads and writes 16 entries here, so the array must have that size; being static,
  // it carries the custom colours over to the next call.
  cc.lpCustColors = CustomColours().data();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Cancelling or a failure returns zero and leaves the stored colour as it was.
  if (!ChooseColorW(&cc)) return;
  BatchConvertOptions().background = cc.rgbResult & 0xFFFFFF;
  // Both the button and the preview are asked to repaint, as no control notification follows from
  // a new colour.
  InvalidateRect(GetDlgItem(dlg, kColourBtn), nullptr, TRUE);
  InvalidateRect(GetDlgItem(dlg, kPreview), nullptr, TRUE);
}

}  // namespace output::convertdialog
