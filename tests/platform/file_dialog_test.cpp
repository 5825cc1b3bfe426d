// The shown save and open dialogs (Qt's, headless) start in the folder they are given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/file_dialog.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"

namespace {

// Cancels the next file dialog shown on this thread and keeps the folder it showed.
struct FolderWatch {
  // The timer fires inside the event loop that the dialog runs while its call blocks, so the watch
  // must be created before that call. Every 20 ms it looks for a visible file dialog, notes the
  // folder before rejecting it, and then stops, so one watch serves one dialog.
  FolderWatch() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        shown = dialog->directory().absolutePath().toStdString();
        dialog->reject();
        timer.stop();
      }
    });
    timer.start(20);
  }
  QTimer timer;
  std::string shown;
};

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    unsetenv("PELLAVO_TEST_HOOKS");
  }
};

TEST_F(FileDialogs, TheSaveDialogStartsInItsInitialFolder) {
  const std::string dir = testenv::MakeTempDir("savedlg");
  const std::wstring folder = plat::Utf8ToWide(dir);
  // The buffer is both input and output: it starts with the proposed name "a", and the zeros after
  // it end the string.
  std::vector<wchar_t> file(260, L'\0');
  file[0] = L'a';
  // The list of filter pairs ends with an empty string, and the literal's own terminator supplies
  // that second zero.
  const wchar_t filter[] = L"All (*.*)\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.c_str();
  FolderWatch watch;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  // The expected path goes through QDir as well, so both sides are spelled the same way.
  EXPECT_EQ(watch.shown, QDir(QString::fromStdString(dir)).absolutePath().toStdString());
  EXPECT_EQ(plat::LastSaveDialog().initialFolder, folder);
}

TEST_F(FileDialogs, TheOpenDialogStartsInItsInitialFolder) {
  const std::string dir = testenv::MakeTempDir("opendlg");
  plat::OpenDialogRequest request;
  request.filters = {{L"All", L"*.*"}};
  request.initialFolder = plat::Utf8ToWide(dir);
  FolderWatch watch;
  // The watch rejects the dialog, so a result that is not accepted is the expected one.
  EXPECT_FALSE(plat::ShowOpenDialog(request).accepted);
  EXPECT_EQ(watch.shown, QDir(QString::fromStdString(dir)).absolutePath().toStdString());
  EXPECT_EQ(plat::LastOpenDialog().initialFolder, request.initialFolder);
}

}  // namespace
