/*
 * Answers a request to pick files or a folder, either from a test hook's text or by running Qt's
 * file dialog modally. ShowOpenDialog stores the request, chooses the way and, when called off the
 * GUI thread, blocks until that thread has run the dialog. Each call carries the close serial it
 * started with; CloseOpenDialogs raises the shared counter, and the dialog's timer and the held
 * hook answer poll it, along with the owner's existence, to end early.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sys/file_dialog.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"

namespace {

std::mutex g_lock;
plat::OpenDialogRequest g_last;
// A counter rather than a flag: a call that starts after a close takes the new value and is not
// affected, so nothing has to be reset.
std::atomic<unsigned> g_closeSerial{0};

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
// A file-system path as the toolkit names it: through the same byte form the answer comes back in.
QString QPath(const std::wstring& path) { return QFile::decodeName(QByteArray::fromStdString(plat::WideToUtf8(path))); }

bool HooksOn() {
  const char* h = plat::HookText(plat::Hook::TestHooks);
  return h && !std::strcmp(h, "1");
}

// Without an owner only the serial counts.
bool ShouldClose(HWND owner, unsigned serial) {
  return (owner && !IsWindow(owner)) || g_closeSerial.load() != serial;
}

// The answer is "cancel", "hold" (waits until the call should close, then returns unaccepted) or a
// list of paths separated by bars.
plat::OpenDialogAnswer HookAnswer(const plat::OpenDialogRequest& r, const char* answer, unsigned serial) {
  plat::OpenDialogAnswer out;
  const std::string a = answer;
  if (a == "cancel") return out;
  if (a == "hold") {
    while (!ShouldClose(r.owner, serial)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return out;
  }
  std::size_t start = 0;
  // For "/a|/b" the first bar is at 2, giving "/a" and start 3; no further bar is found, so "/b"
  // is the last. Empty pieces are dropped, and a trailing bar ends the loop with one.
  while (start <= a.size()) {
    const std::size_t bar = a.find('|', start);
    const std::string one = a.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!one.empty()) out.paths.push_back(plat::Utf8ToWide(one));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  const char* type = plat::HookText(plat::Hook::TestFiledlgType);
  out.typeIndex = type && *type ? static_cast<unsigned>(std::strtoul(type, nullptr, 10)) : r.typeIndex;
  out.accepted = !out.paths.empty();
  return out;
}

plat::OpenDialogAnswer RunDialog(const plat::OpenDialogRequest& r, unsigned serial) {
  plat::OpenDialogAnswer out;
  // A call queued from another thread may get here after its owner has gone or a close was asked
  // for.
  if (ShouldClose(r.owner, serial)) return out;
  QWidget* parent = r.owner ? plat::detail::WidgetOf(r.owner) : nullptr;
  // On the heap under its owner: the owner's end takes the dialog along (a QPointer notices).
  QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
  // Qt's own dialog: its model honours the case-blind filter below (a native one may not).
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!r.title.empty()) dialog->setWindowTitle(Q(r.title));
  if (!r.initialFolder.empty()) dialog->setDirectory(QPath(r.initialFolder));
  QStringList names;
  if (r.pickFolders) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    dialog->setFileMode(r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (r.executablesOnly) dialog->setFilter(dialog->filter() | QDir::Executable);
    for (const auto& [text, pattern] : r.filters) names << Q(plat::QtNameFilter(text, pattern));
    dialog->setNameFilters(names);
    // The index is 1-based: 2 selects names[1]. Zero or a number past the list leaves the dialog's
    // own choice.
    if (r.typeIndex >= 1 && r.typeIndex <= static_cast<unsigned>(names.size()))
      dialog->selectNameFilter(names[static_cast<int>(r.typeIndex) - 1]);
  }
  QTimer watch;
  // Runs inside exec's event loop, so a close is noticed within about 50 ms; the dialog as context
  // drops the connection when it dies.
  QObject::connect(&watch, &QTimer::timeout, dialog, [&] {
    if (dialog && ShouldClose(r.owner, serial)) dialog->reject();
  });
  watch.start(50);
  const int shown = dialog->exec();
  watch.stop();
  // Null when the owner was destroyed during exec and took the dialog along; this has to be tested
  // before anything below touches it.
  if (!dialog) return out;
  const std::unique_ptr<QFileDialog> owned(dialog.data());
  if (shown != QDialog::Accepted) return out;
  for (const QString& f : dialog->selectedFiles()) out.paths.push_back(plat::Utf8ToWide(QFile::encodeName(f).toStdString()));
  // Back to the 1-based index; 0 when no filter matches, as for folders, where the list is empty.
  const int at = names.indexOf(dialog->selectedNameFilter());
  out.typeIndex = at >= 0 ? static_cast<unsigned>(at + 1) : 0;
  // Asked once more, as a close can fall between the last timer tick and the user's accept.
  out.accepted = !out.paths.empty() && !ShouldClose(r.owner, serial);
  return out;
}

}  // namespace

namespace plat {

// "Images" with "*.jpg; *.png" becomes "Images (*.jpg *.png)": Qt separates patterns by spaces,
// the request by semicolons.
std::wstring QtNameFilter(const std::wstring& text, const std::wstring& patterns) {
  std::wstring list;
  std::size_t start = 0;
  while (start <= patterns.size()) {
    const std::size_t semi = patterns.find(L';', start);
    std::wstring one = patterns.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start);
    while (!one.empty() && one.front() == L' ') one.erase(0, 1);
    while (!one.empty() && one.back() == L' ') one.pop_back();
    if (!one.empty()) list += (list.empty() ? L"" : L" ") + one;
    if (semi == std::wstring::npos) break;
    start = semi + 1;
  }
  return text + L" (" + list + L")";
}

void CloseOpenDialogs() { g_closeSerial.fetch_add(1); }

OpenDialogRequest LastOpenDialog() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_last;
}

OpenDialogAnswer ShowOpenDialog(const OpenDialogRequest& request) {
  // Read before anything else, so that a close arriving while the call is still queued for the GUI
  // thread ends it too.
  const unsigned serial = g_closeSerial.load();
  {
    std::lock_guard<std::mutex> g(g_lock);
    const int calls = g_last.calls;
    g_last = request;
    g_last.calls = calls + 1;
  }
  const char* answer = plat::HookText(plat::Hook::TestFiledlgAnswer);
  if (HooksOn() && answer && *answer) return HookAnswer(request, answer, serial);
  if (!qApp) return {};
  if (detail::QtGuiThread()) return RunDialog(request, serial);
  OpenDialogAnswer out;
  // Capturing locals by reference works because this thread waits for the lambda to finish. On the
  // GUI thread itself such a wait would deadlock, hence the direct call above.
  QMetaObject::invokeMethod(qApp, [&] { out = RunDialog(request, serial); }, Qt::BlockingQueuedConnection);
  return out;
}

}  // namespace plat
