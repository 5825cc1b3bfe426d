#pragma once
// The options dialog run headless: a fresh registry and the English texts, an owner window
// that records what reaches it, and the dialog driven from inside its modal loop through its
// controls' messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "viewer/options/options_memory.h"
#include "viewer/views/notification.h"
#include "platform/registry/registry.h"
#include "platform/window/dialog.h"

namespace engine {
class Engine;
}

namespace optionstest {

constexpr int kList = 2001;
// Rows of the page list.
enum Row { kGeneral, kNav, kImageProc, kView, kViewMode, kExplorer, kMouse, kHotkey, kPerformance, kFileAssoc,
           kShell, kDecor, kOther, kDeveloper };

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the dialog; `act` runs once it shows and must end it (Ok, Cancel or a reset).
  bool Run(const std::function<void(HWND dialog)>& act, engine::Engine* engine = nullptr);
  // The toasts the pages showed on the owner window, in order.
  std::vector<std::wstring> toasts;

  // The language files: English from the tree, Korean built in; `id` is the language in use.
  void UseLanguage(const wchar_t* id);

 public:
  views::Notification notification;
  vrellcore::Settings settings;
  options::OptionsMemory memory;
  HWND owner = nullptr;
  std::vector<UINT> ownerMessages;
};

// The page list's selection made as a click makes it.
void ShowRow(HWND dialog, int row);
int ShownRow(HWND dialog);
// The page window shown now, null when the row has no page.
HWND ShownPage(HWND dialog);
void Ok(HWND dialog);
void Cancel(HWND dialog);
// A drop-down row picked as the person picks it (CBN_SELCHANGE to the page).
void Pick(HWND page, int id, int row);
int Selected(HWND page, int id);
std::wstring ComboText(HWND page, int id, int row);
void Click(HWND page, int id);
void Type(HWND page, int id, const wchar_t* text);
std::wstring TextOf(HWND window, int id);
// Runs the thread's messages for a moment (posted results, timers).
void PumpFor(int ms);
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);

// The message boxes answer `answer` ("yes", "no", "ok") from now on.
void AnswerBoxes(const char* answer);

// Registry values under HKCU\Software\Pellavo.
bool HasValue(const wchar_t* name);
DWORD DwordValue(const wchar_t* name);
std::wstring StringValue(const wchar_t* name);
std::vector<std::wstring> ValueNames();
void SetDword(const wchar_t* name, DWORD value);
void SetString(const wchar_t* name, const std::wstring& value);
void SetBinary(const wchar_t* name, const std::vector<unsigned char>& bytes, DWORD type);

}  // namespace optionstest
