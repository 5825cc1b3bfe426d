/*
 * Runs a Windows-style copy or move by splitting the NUL-separated name lists, handing them to
 * plat::TransferFiles and answering its two callbacks. The conflict callback goes to Ask, which
 * counts the question, then takes the test hook's answer or shows a message box. The progress
 * callback opens a window once the work has lasted a while and turns its Cancel button into a
 * stop. Widgets are created only on the toolkit's thread; elsewhere no progress is shown and a
 * conflict that would need the box is skipped.
 */
#include "platform/sys/file_operation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/file_transfer.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"

namespace {

std::atomic<int> g_questions{0};

// Walks from name to name until an empty one: a NUL b NUL NUL gives {a, b}. Without the second
// closing NUL the walk would run past the list. A null list gives an empty vector.
std::vector<std::wstring> SplitList(const wchar_t* list) {
  std::vector<std::wstring> out;
  if (!list) return out;
  for (const wchar_t* p = list; *p; p += std::wcslen(p) + 1) out.emplace_back(p);
  return out;
}

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// False leaves `answer` untouched and sends Ask on to the message box. Any text besides the three
// names, not just "cancel", gives Cancel.
bool HookAnswer(plat::TransferAnswer& answer) {
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* a = plat::HookText(plat::Hook::TestFileopConflict);
  if (!hooks || std::strcmp(hooks, "1") != 0 || !a || !*a) return false;
  if (!std::strcmp(a, "replace")) answer = plat::TransferAnswer::Replace;
  else if (!std::strcmp(a, "keepboth")) answer = plat::TransferAnswer::KeepBoth;
  else if (!std::strcmp(a, "skip")) answer = plat::TransferAnswer::Skip;
  else answer = plat::TransferAnswer::Cancel;
  return true;
}

plat::TransferAnswer Ask(QWidget* parent, const std::wstring& source, const std::wstring& target) {
  // Counted before the hook and the thread check, so a question skipped off the toolkit's thread
  // counts too.
  ++g_questions;
  plat::TransferAnswer hooked;
  if (HookAnswer(hooked)) return hooked;
  if (!plat::detail::QtGuiThread()) return plat::TransferAnswer::Skip;
  QMessageBox box(parent);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(QStringLiteral("Pellavo"));
  box.setText(QStringLiteral("\"%1\" already exists.").arg(Q(target)));
  box.setInformativeText(Q(source));
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QStringLiteral("Keep both"), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
  box.addButton(QMessageBox::Cancel);
  // Enter keeps both files, so a hasty key press replaces nothing.
  box.setDefaultButton(keep);
  box.exec();
  if (box.clickedButton() == replace) return plat::TransferAnswer::Replace;
  if (box.clickedButton() == keep) return plat::TransferAnswer::KeepBoth;
  if (box.clickedButton() == skip) return plat::TransferAnswer::Skip;
  return plat::TransferAnswer::Cancel;
}

}  // namespace

namespace plat {
int FileOperationQuestionsAsked() { return g_questions.load(); }
TransferAnswer AskFileConflict(HWND owner, const std::wstring& source, const std::wstring& target) {
  QWidget* parent = owner && detail::QtGuiThread() ? detail::WidgetOf(owner) : nullptr;
  return Ask(parent ? parent->window() : nullptr, source, target);
}
}  // namespace plat

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
  if (!op || (op->wFunc != FO_COPY && op->wFunc != FO_MOVE)) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  const std::vector<std::wstring> sources = SplitList(op->pFrom);
  const std::vector<std::wstring> dest = SplitList(op->pTo);
  if (sources.empty() || dest.size() != 1) return static_cast<int>(ERROR_INVALID_PARAMETER);
  // FOF_SILENT turns off the progress window only; a conflict is still asked, then without a
  // parent window.
  const bool ui = plat::detail::QtGuiThread() && !(op->fFlags & FOF_SILENT);
  QWidget* parent = ui && op->hwnd ? plat::detail::WidgetOf(op->hwnd) : nullptr;
  if (parent) parent = parent->window();
  std::unique_ptr<QProgressDialog> progress;
  QElapsedTimer clock;
  clock.start();
  plat::TransferOptions options;
  options.move = op->wFunc == FO_MOVE;
  options.onConflict = [&](const std::wstring& s, const std::wstring& t) {
    if (op->fFlags & FOF_NOCONFIRMATION) return plat::TransferAnswer::Replace;
    return Ask(parent, s, t);
  };
  options.onProgress = [&](std::uint64_t done, std::uint64_t total, const std::wstring& source) {
    if (!ui) return true;
    if (!progress && clock.elapsed() >= 500) {
      progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, 1000, parent);
      progress->setWindowTitle(op->lpszProgressTitle ? Q(op->lpszProgressTitle) : QStringLiteral("Pellavo"));
      // The clock has already waited the half second, so the dialog must not add a delay of its
      // own.
      progress->setMinimumDuration(0);
      progress->setWindowModality(Qt::WindowModal);
    }
    if (progress) {
      progress->setLabelText(Q(source));
      // Shown in thousandths: done 300 of total 1200 gives 250. A total of 0 shows 0 instead of
      // dividing by it.
      progress->setValue(total ? static_cast<int>(done * 1000 / total) : 0);
      // Lets a click on Cancel arrive while the transfer holds this thread; wasCanceled is read
      // right after.
      QApplication::processEvents();
      if (progress->wasCanceled()) return false;
    }
    return true;
  };
  const plat::TransferResult r = plat::TransferFiles(sources, dest[0], options);
  op->fAnyOperationsAborted = r.aborted ? TRUE : FALSE;
  return r.failed ? static_cast<int>(plat::FileErrorFromErrno(r.error)) : 0;
}
