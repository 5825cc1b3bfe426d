/*
 * Builds the dialog templates in memory and registers them by id, so that dialogs can be created
 * from them without a compiled resource. PageLayout works as a cursor: its row methods add
 * controls at the current x_ and y_ through the template writer, then move y_ down past them, so
 * the order of calls is the order on the page. Column moves the cursor back to the top for another
 * column, and Register hands over the finished bytes, so it comes last. EnsureOptionsTemplates
 * writes the container itself, then has the pages registered, and takes the container's presence
 * as the sign that this was done.
 */
#include "viewer/options/options_templates.h"

#include "viewer/foundation/relocalize.h"

namespace options {
namespace {
// Base style of the visible controls; the container's page area leaves it out to stay hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr const wchar_t* kFace = L"맑은 고딕";
}  // namespace

// Every page template (options_page_templates.cpp).
void RegisterPageTemplates();

// Wraps the key in a throwaway row with id -1, since TemplateTextOf takes a localisation row and
// not a bare key.
std::wstring TemplateText(const wchar_t* key) {
  const foundation::DialogTextRow row{-1, nullptr, key};
  return foundation::TemplateTextOf(row);
}

// A page that never calls Column uses the member defaults: x 4 and width 322, which leaves 4 units
// free on both sides of the 330 wide page.
PageLayout::PageLayout() : writer_(WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, kWidth, kHeight, L"", 9, kFace) {}

// Resets the height as well as the position; controls already added stay where they are.
void PageLayout::Column(short x, short width) {
  x_ = x;
  width_ = width;
  y_ = 4;
}

// The id 0xFFFF marks a label without an id of its own, so it can later be found by its text
// alone. SS_NOPREFIX shows an ampersand as it is and does not turn it into an underline.
void PageLayout::Heading(const wchar_t* key) {
  writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, y_, width_, 10, 0xFFFF, kDialogClassStatic, TemplateText(key));
  y_ = static_cast<short>(y_ + 12);
}

// The hint is indented by 4 units and narrowed by the same 4, so its right edge stays in line with
// the column. Two lines give a height of 18 and move the cursor by 21.
void PageLayout::Hint(const wchar_t* key, short lines) {
  const short h = static_cast<short>(9 * lines);
  writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, static_cast<short>(x_ + 4), y_, static_cast<short>(width_ - 4), h, 0xFFFF,
              kDialogClassStatic, TemplateText(key));
  y_ = static_cast<short>(y_ + h + 3);
}

void PageLayout::Check(int id) {
  writer_.Add(kChild | WS_TABSTOP | BS_AUTOCHECKBOX, x_, y_, width_, 10, static_cast<WORD>(id), kDialogClassButton, L"");
  y_ = static_cast<short>(y_ + 13);
}

void PageLayout::Combo(int id, const wchar_t* labelKey, int labelId) {
  // The label takes 45 percent: in a 322 wide column that is 144 units, so the list starts 146
  // units in and is 176 wide. The share is kept when there is no label, which keeps the lists of a
  // column aligned.
  const short labelWidth = static_cast<short>(width_ * 45 / 100);
  if (labelKey)
    writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, static_cast<short>(y_ + 2), labelWidth, 10,
                static_cast<WORD>(labelId < 0 ? 0xFFFF : labelId), kDialogClassStatic, TemplateText(labelKey));
  writer_.Add(kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, static_cast<short>(x_ + labelWidth + 2), y_,
              static_cast<short>(width_ - labelWidth - 2), 14, static_cast<WORD>(id), kDialogClassComboBox, L"");
  y_ = static_cast<short>(y_ + 17);
}

// A group runs from a control with WS_GROUP to the next one that has it, and checking an automatic
// radio button clears the others of its group. The first button of a set must therefore pass
// `first`, or the set joins the one before it.
void PageLayout::Radio(int id, bool first) {
  writer_.Add(kChild | WS_TABSTOP | BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0), x_, y_, width_, 10,
              static_cast<WORD>(id), kDialogClassButton, L"");
  y_ = static_cast<short>(y_ + 13);
}

void PageLayout::Edit(int id, const wchar_t* labelKey, int buttonId, int labelId) {
  if (labelKey) {
    writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, y_, width_, 10,
                static_cast<WORD>(labelId < 0 ? 0xFFFF : labelId), kDialogClassStatic, TemplateText(labelKey));
    y_ = static_cast<short>(y_ + 11);
  }
  const short buttonWidth = buttonId ? 20 : 0;
  // With a button the field gives up 22 units, 20 for the button and 2 for the gap: in a 322 wide
  // column the field is 300 wide and the button starts at 302.
  writer_.Add(kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x_, y_,
              static_cast<short>(width_ - (buttonId ? buttonWidth + 2 : 0)), 13, static_cast<WORD>(id),
              kDialogClassEdit, L"");
  if (buttonId)
    writer_.Add(kChild | WS_TABSTOP, static_cast<short>(x_ + width_ - buttonWidth), y_, buttonWidth, 13,
                static_cast<WORD>(buttonId), kDialogClassButton, L"");
  y_ = static_cast<short>(y_ + 16);
}

void PageLayout::Strip(int id, int labelId) {
  writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, y_, width_, 10, static_cast<WORD>(labelId), kDialogClassStatic, L"");
  y_ = static_cast<short>(y_ + 11);
  // SS_NOTIFY is what makes a static control report clicks to its parent, and SS_OWNERDRAW leaves
  // the painting to that parent.
  writer_.Add(kChild | SS_OWNERDRAW | SS_NOTIFY, x_, y_, width_, 14, static_cast<WORD>(id), kDialogClassStatic, L"");
  y_ = static_cast<short>(y_ + 18);
}

// The field sits at the right edge and the label gets the rest: 322 wide with a 40 wide field
// leaves 280 for the label. ES_NUMBER filters typing but not pasted text, so whoever reads the
// field still has to check it.
void PageLayout::Number(int id, const wchar_t* labelKey, short fieldWidth) {
  const short labelWidth = static_cast<short>(width_ - fieldWidth - 2);
  writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, static_cast<short>(y_ + 2), labelWidth, 10, 0xFFFF,
              kDialogClassStatic, TemplateText(labelKey));
  writer_.Add(kChild | WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL, static_cast<short>(x_ + labelWidth + 2), y_,
              fieldWidth, 13, static_cast<WORD>(id), kDialogClassEdit, L"");
  y_ = static_cast<short>(y_ + 16);
}

void PageLayout::Text(int id, short lines) {
  const short h = static_cast<short>(9 * lines);
  writer_.Add(kChild | SS_LEFT | SS_NOPREFIX, x_, y_, width_, h, static_cast<WORD>(id), kDialogClassStatic, L"");
  y_ = static_cast<short>(y_ + h + 3);
}

void PageLayout::Group(const wchar_t* key) {
  writer_.Add(kChild | BS_GROUPBOX, x_, y_, width_, 12, 0xFFFF, kDialogClassButton, TemplateText(key));
  y_ = static_cast<short>(y_ + 14);
}

void PageLayout::Button(int id, short width) {
  writer_.Add(kChild | WS_TABSTOP, x_, y_, width, 14, static_cast<WORD>(id), kDialogClassButton, L"");
  y_ = static_cast<short>(y_ + 17);
}

// Takes the height left above a 4 unit bottom margin: at y 40 that is 262 - 4 - 40 = 218. The
// cursor must still be above 258 for a positive height. When className is given it wins and
// classAtom is ignored.
void PageLayout::Fill(int id, WORD classAtom, const wchar_t* className, DWORD style) {
  const short h = static_cast<short>(kHeight - 4 - y_);
  if (className) writer_.AddNamed(kChild | style, x_, y_, width_, h, static_cast<WORD>(id), className, L"");
  else writer_.Add(kChild | style, x_, y_, width_, h, static_cast<WORD>(id), classAtom, L"");
  // The column is now used up; a row added without a new Column or At would start below the page.
  y_ = kHeight;
}

// Works with its own x, so the column's left edge is unchanged for the next row. From x 4, widths
// 90 and 60 put the second button at 98. The widths are not checked against the column.
void PageLayout::Row(std::initializer_list<std::pair<int, short>> buttons) {
  short x = x_;
  for (const auto& [id, width] : buttons) {
    writer_.Add(kChild | WS_TABSTOP, x, y_, width, 14, static_cast<WORD>(id), kDialogClassButton, L"");
    x = static_cast<short>(x + width + 4);
  }
  y_ = static_cast<short>(y_ + 17);
}

void PageLayout::Capture(int id) {
  writer_.Add(kChild | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_CENTER, x_, y_, width_, 14, static_cast<WORD>(id),
              kDialogClassEdit, L"");
  y_ = static_cast<short>(y_ + 17);
}

// Call it after the last row, since the size is taken at this moment.
void PageLayout::Register(int dialogId) {
  plat::RegisterDialogResource(dialogId, writer_.Bytes().data(), writer_.Bytes().size());
}

void EnsureOptionsTemplates() {
  if (plat::HasDialogResource(kContainerDialog)) return;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                   DS_CENTER | DS_SETFONT,
                               0, 0, 460, 296, L"", 9, kFace);
  t.Add(kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
            LBS_NOINTEGRALHEIGHT,
        7, 7, 110, 262, kPageList, kDialogClassListBox, L"");
  // Hidden, as WS_VISIBLE is left out; it marks a rectangle of exactly a page's size. Its right
  // edge, 123 + 330 = 453, leaves the same margin of 7 in the 460 wide container as the list has
  // on the left, so a change of kWidth or kHeight needs new numbers here.
  t.Add(WS_CHILD | SS_LEFT, 123, 7, PageLayout::kWidth, PageLayout::kHeight, kPageArea, kDialogClassStatic, L"");
  t.Add(kChild | WS_TABSTOP, 7, 275, 90, 14, kResetAll, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 339, 275, 55, 14, IDOK, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP, 398, 275, 55, 14, IDCANCEL, kDialogClassButton, L"");
  plat::RegisterDialogResource(kContainerDialog, t.Bytes().data(), t.Bytes().size());
  RegisterPageTemplates();
}

}  // namespace options
