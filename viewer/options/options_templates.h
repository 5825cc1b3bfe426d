#pragma once
// The dialog templates of the options dialog: the container (130) and the pages, registered
// by id once per process. Labels found by their text carry the built-in Korean text of their
// key, as the localisation rows expect.
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/window/dialog.h"

namespace options {

constexpr int kContainerDialog = 130;
constexpr int kPageList = 2001;
constexpr int kPageArea = 2002;
constexpr int kResetAll = 2003;

// Registers every template of the dialog that is not registered yet.
void EnsureOptionsTemplates();
// The hotkey page's template (138), with its key list.
void RegisterHotkeyTemplate();
// The file-association page's template (134) and the shell page's (143), with their lists.
void RegisterFileAssocTemplate();
void RegisterShellTemplate();

// A page template laid out in columns of rows, in dialog units.
class PageLayout {
 public:
  PageLayout();
  // Starts a column at the page's top.
  void Column(short x, short width);
  void Gap(short units) { y_ = static_cast<short>(y_ + units); }
  void Heading(const wchar_t* key);
  void Hint(const wchar_t* key, short lines = 1);
  void Check(int id);
  // A drop-down list after its label (the label's id `labelId`, or none).
  void Combo(int id, const wchar_t* labelKey, int labelId = -1);
  // A radio button; `first` starts its group.
  void Radio(int id, bool first);
  // A one-line edit field after its label (none when `labelKey` is null), `buttonId` (0: none)
  // a small button at its end.
  void Edit(int id, const wchar_t* labelKey, int buttonId = 0, int labelId = -1);
  // An owner-drawn strip that reports clicks, after its label (with its id).
  void Strip(int id, int labelId);
  void Number(int id, const wchar_t* labelKey, short fieldWidth = 40);
  void Text(int id, short lines = 1);
  // A group title (an untitled group box) of the column's width.
  void Group(const wchar_t* key);
  // Moves down to `y` dialog units from the page's top.
  void At(short y) { y_ = y; }
  void Button(int id, short width = 90);
  // Push buttons side by side: id and width of each.
  void Row(std::initializer_list<std::pair<int, short>> buttons);
  // A read-only centred field that captures keys.
  void Capture(int id);
  // A control of any class over the rest of the column's height.
  void Fill(int id, WORD classAtom, const wchar_t* className, DWORD style);
  void Register(int dialogId);

  static constexpr short kWidth = 330;
  static constexpr short kHeight = 262;

 private:
  plat::DialogTemplateWriter writer_;
  short x_ = 4, width_ = 322, y_ = 4;
};

// The built-in Korean text of a key: what a label found by its text shows in a template.
std::wstring TemplateText(const wchar_t* key);

}  // namespace options
