// The options dialog opened and closed 20 times offscreen, each closed by the shown hook
// once its first frame is painted, against a floor made in the same run: a bare QDialog with a
// 14-row QListWidget and push buttons, shown and painted. Also the hotkey page's creation
// against filling a QTreeWidget with the same rows, and the live-window count before and
// after the 20 opens. Prints the medians, the ratios and whether each bound holds
// (first paint <= 1.5 x the floor, hotkey page <= 2 x the tree, windows kept).
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/stats.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/registry/registry.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_dialog.h"

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

double FloorOpen() {
  const auto t0 = Clock::now();
  QDialog dialog;
  dialog.resize(700, 460);
  auto* list = new QListWidget(&dialog);
  list->setGeometry(10, 10, 170, 400);
  for (int i = 0; i < 14; ++i) list->addItem(QStringLiteral("Page %1").arg(i));
  for (int i = 0; i < 3; ++i) (new QPushButton(QStringLiteral("Button"), &dialog))->setGeometry(200 + 90 * i, 420, 80, 24);
  dialog.show();
  (void)dialog.grab();
  const double ms = Ms(Clock::now() - t0);
  dialog.close();
  return ms;
}

double TreeFill(size_t rows) {
  const auto t0 = Clock::now();
  QTreeWidget tree;
  tree.setColumnCount(3);
  tree.setRootIsDecorated(false);
  for (size_t i = 0; i < rows; ++i) {
    auto* item = new QTreeWidgetItem(&tree);
    for (int c = 0; c < 3; ++c) item->setText(c, QStringLiteral("Command %1").arg(i));
  }
  tree.resize(500, 400);
  tree.show();
  (void)tree.grab();
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  plat::InitializeUi(argc, argv);  // the toolkit started as the viewer starts it, its style included
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  foundation::Initialize();
  foundation::EnsureInitialized();
  vrellcore::Settings settings;
  settings.Load();
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
  std::vector<double> opens, floors, hotkeys;
  Clock::time_point start;
  double hotkeyMs = 0;
  bool measureHotkey = false;
  plat::SetDialogShownHook([&](HWND dialog) {
    int painted = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) {
        (void)w->grab();  // the first frame, drawn through the dialog's procedures
        ++painted;
      }
    if (!painted) std::fprintf(stderr, "no dialog frame painted\n");
    opens.push_back(Ms(Clock::now() - start));
    if (measureHotkey) {
      HWND list = GetDlgItem(dialog, 2001);
      const auto t0 = Clock::now();
      SendMessageW(list, LB_SETCURSEL, 7, 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(2001, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      hotkeyMs = Ms(Clock::now() - t0);
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  // One warm-up of each, so the first-use costs of Qt and of the templates are paid.
  FloorOpen();
  start = Clock::now();
  options::Show(owner, settings, nullptr, nullptr);
  opens.clear();
  // Every open starts on the same page, whatever the previous one left.
  auto forgetPage = [] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"OptionsLastPageId");
      RegCloseKey(key);
    }
  };
  const size_t windowsBefore = plat::LiveWindowCount();
  for (int i = 0; i < rounds; ++i) {
    floors.push_back(FloorOpen());
    forgetPage();
    start = Clock::now();
    options::Show(owner, settings, nullptr, nullptr);
  }
  const size_t windowsAfter = plat::LiveWindowCount();
  const size_t rows = foundation::Bindings().size() + foundation::FixedKeys().size();
  std::vector<double> trees;
  measureHotkey = true;
  for (int i = 0; i < 5; ++i) {
    trees.push_back(TreeFill(rows));
    forgetPage();
    start = Clock::now();
    options::Show(owner, settings, nullptr, nullptr);
    hotkeys.push_back(hotkeyMs);
  }
  plat::SetDialogShownHook(nullptr);
  const double open = Median(opens), floor = Median(floors), hotkey = Median(hotkeys), tree = Median(trees);
  const bool paintOk = open <= 1.5 * floor, hotkeyOk = hotkey <= 2.0 * tree, windowsOk = windowsAfter == windowsBefore;
  std::printf("first paint: options %.2f ms, floor %.2f ms, ratio %.2f (<= 1.5) %s\n", open, floor,
              floor > 0 ? open / floor : 0.0, paintOk ? "ok" : "OVER");
  std::printf("hotkey page: %.2f ms, tree of %zu rows %.2f ms, ratio %.2f (<= 2) %s\n", hotkey, rows, tree,
              tree > 0 ? hotkey / tree : 0.0, hotkeyOk ? "ok" : "OVER");
  std::printf("live windows: %zu before, %zu after %d opens %s\n", windowsBefore, windowsAfter, rounds,
              windowsOk ? "ok" : "GREW");
  DestroyWindow(owner);
  return paintOk && hotkeyOk && windowsOk ? 0 : 1;
}
