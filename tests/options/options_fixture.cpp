/*
 * Runs the real options dialog on an emptied product key and lets a test work it from inside its
 * modal loop. SetUp prepares the registry, language, owner window and settings; Run installs a
 * hook, opens the dialog and blocks until the test's callback has ended it. The free helpers send
 * the messages a user's action would cause and return once they are handled, so a test can check
 * the result on its next line. The registry helpers go straight to the stored values, past the
 * dialog and the in-memory settings.
 */
#include "tests/options/options_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_dialog.h"
#include "tests/support/message_pump.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

using views::Notification;

namespace optionstest {
namespace {

// The fixture now running, for the window procedure, which is a plain function and has no `this`.
// It is set before the owner window exists and cleared only after that window is destroyed.
OptionsDialogTest* g_current = nullptr;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Records the two messages and stops them here. Passing WM_CLOSE on would make the default
  // procedure destroy the owner while the test still uses it.
  if (g_current && (msg == WM_APP + 9 || msg == WM_CLOSE)) {
    g_current->ownerMessages.push_back(msg);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t* OwnerClass() {
  // The static initialiser registers the class once per process; the name can be registered only
  // once, while each test creates its own owner window.
  static const wchar_t* name = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = L"OptionsTestOwner";
    RegisterClassW(&wc);
    return L"OptionsTestOwner";
  }();
  return name;
}

// Creates the key when it is absent, so the helpers work right after the tree has been deleted.
// Returns null on failure; otherwise the caller closes the handle.
HKEY OpenProduct(REGSAM access) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, nullptr, 0, access, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace

void OptionsDialogTest::SetUp() {
  testenv::EnsureQtApp();
  g_current = this;
  // The deletion comes before the language is stored and the settings are loaded, so both start
  // from an empty key. UseLanguage then writes Language, so that value is already there when a
  // test begins.
  RegDeleteTreeW(HKEY_CURRENT_USER, regsettings::kProductKey);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  // Questions are declined unless a test calls AnswerBoxes, so a box that nobody expected does not
  // confirm an action.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  UseLanguage(L"en");
  owner = CreateWindowExW(0, OwnerClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
  settings.Load();
  memory = options::OptionsMemory{};
  // Copies each toast's text into `toasts`. The list is not cleared between Run calls, so it
  // gathers the toasts of a whole test.
  notification.redirect = [this](const wchar_t* text, unsigned long, Notification::Category) {
    toasts.emplace_back(text);
    return true;
  };
  Notification::Bind(owner, &notification);
}

void OptionsDialogTest::TearDown() {
  plat::SetDialogShownHook(nullptr);
  // The notification is unbound while the owner handle is still valid; the window goes after it.
  Notification::Unbind(owner);
  DestroyWindow(owner);
  g_current = nullptr;
  foundation::ResetForTesting(L"");
}

void OptionsDialogTest::UseLanguage(const wchar_t* id) {
  namespace fs = std::filesystem;
  // The folder is made once and shared by all later calls. It holds en.ini alone, copied from the
  // source tree, so the tests do not read the tree's own language folder.
  static const std::string folder = [] {
    const std::string f = testenv::MakeTempDir("options-lang");
    fs::copy_file(fs::path(PELLAVO_SOURCE_DIR) / "resources/Language/en.ini", fs::path(f) / "en.ini");
    return f;
  }();
  SetString(L"Language", id);
  foundation::ResetForTesting(plat::Utf8ToWide(folder));
  foundation::Initialize();
}

// Returns what options::Show returned. Fails the test if the dialog never appeared, since the
// callback and all its checks would then have been skipped unnoticed.
bool OptionsDialogTest::Run(const std::function<void(HWND)>& act, engine::Engine* engine) {
  bool ran = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    if (ran) return;  // only the options dialog itself, not the boxes it opens
    // Set before `act` runs, because `act` may open message boxes that call this hook again from
    // within.
    ran = true;
    act(dialog);
    // Ends a dialog that `act` left open, whether on purpose or because an ASSERT returned early.
    // Without this, Show would not return.
    if (IsWindow(dialog)) Cancel(dialog);
  });
  const bool result = options::Show(owner, settings, engine, &notification, memory);
  // The hook refers to this function's local variables and must not outlive the call. The short
  // pump after it lets messages posted during closing arrive before the test goes on.
  plat::SetDialogShownHook(nullptr);
  PumpFor(20);
  EXPECT_TRUE(ran);
  return result;
}

void ShowRow(HWND dialog, int row) {
  HWND list = GetDlgItem(dialog, kList);
  // Setting the selection by message does not notify the parent, so the LBN_SELCHANGE that a click
  // would cause is sent by hand. Pick does the same for a drop-down.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

int ShownRow(HWND dialog) { return static_cast<int>(SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0)); }

HWND ShownPage(HWND dialog) {
  // The pages are child dialogs, and #32770 is the window class of dialogs. Several may exist at
  // once, so the visible one is the page shown.
  for (HWND c = FindWindowExW(dialog, nullptr, L"#32770", nullptr); c; c = FindWindowExW(dialog, c, L"#32770", nullptr))
    if (IsWindowVisible(c)) return c;
  return nullptr;
}

void Ok(HWND dialog) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
void Cancel(HWND dialog) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

void Pick(HWND page, int id, int row) {
  HWND combo = GetDlgItem(page, id);
  ASSERT_NE(combo, nullptr) << id;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

int Selected(HWND page, int id) { return static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)); }

std::wstring ComboText(HWND page, int id, int row) {
  wchar_t text[256] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is asked first. A text of 255 or more
  // characters gives a marker string that makes the comparison fail instead of overrunning the
  // buffer.
  if (SendDlgItemMessageW(page, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0) >= 255) return L"<long>";
  SendDlgItemMessageW(page, id, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
  return text;
}

void Click(HWND page, int id) { SendDlgItemMessageW(page, id, BM_CLICK, 0, 0); }
void Type(HWND page, int id, const wchar_t* text) { SetDlgItemTextW(page, id, text); }

std::wstring TextOf(HWND window, int id) {
  // Id 0 means the window itself, so a label that shares its id with others can be read through
  // its handle.
  HWND control = id ? GetDlgItem(window, id) : window;
  const int n = GetWindowTextLengthW(control);
  // Leaves room for the terminating null, then shrinks to the number of characters really copied.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(control, s.data(), n + 1)));
  return s;
}

void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is the deadline itself. The limit given to Pump is 50 ms longer, so the wait
  // normally ends by the condition and not by the time limit.
  testwin::Pump([&] { return std::chrono::steady_clock::now() >= end; }, std::chrono::milliseconds(ms + 50));
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  return testwin::Pump(done, std::chrono::milliseconds(ms));
}

void AnswerBoxes(const char* answer) { setenv("PELLAVO_TEST_MSGBOX_ANSWER", answer, 1); }

bool HasValue(const wchar_t* name) {
  HKEY key = OpenProduct(KEY_QUERY_VALUE);
  if (!key) return false;
  DWORD type = 0, size = 0;
  // Asks with no data buffer, so any type and size counts as present.
  const bool has = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return has;
}

DWORD DwordValue(const wchar_t* name) {
  // A marker that stays in place if the read stores nothing, so a missing value is not mistaken
  // for a stored 0.
  DWORD v = 0xDEADBEEF;
  regsettings::ReadDword(name, v);
  return v;
}

std::wstring StringValue(const wchar_t* name) {
  std::wstring s;
  regsettings::ReadString(name, s);
  return s;
}

std::vector<std::wstring> ValueNames() {
  std::vector<std::wstring> names;
  HKEY key = OpenProduct(KEY_QUERY_VALUE);
  if (!key) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Reset on each round because the call overwrites it with the length of the name found. That
    // length leaves out the null, so it can build the string directly.
    DWORD chars = 256;
    if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  RegCloseKey(key);
  return names;
}

void SetDword(const wchar_t* name, DWORD value) {
  HKEY key = OpenProduct(KEY_SET_VALUE);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void SetString(const wchar_t* name, const std::wstring& value) {
  HKEY key = OpenProduct(KEY_SET_VALUE);
  plat::RegSetString(key, name, value);
  RegCloseKey(key);
}

// The type is the caller's choice and need not fit the bytes, so a test can store a value of an
// unexpected type or length.
void SetBinary(const wchar_t* name, const std::vector<unsigned char>& bytes, DWORD type) {
  HKEY key = OpenProduct(KEY_SET_VALUE);
  RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

}  // namespace optionstest
