/*
 * Shows the save dialog in two forms: GetSaveFileNameW with the Windows structure, and
 * ShowCheckedSaveDialog, where the caller can refuse a name while the dialog stays open. Both
 * first record the request in g_last under g_lock, then take the answer from the test hook if one
 * is set, and otherwise run a QFileDialog modally. Type indexes count from 1 as on Windows, while
 * the lists behind them count from 0. Paths pass between the toolkit and the program in their
 * encoded byte form.
 */
#include "platform/sys/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"

namespace {

std::mutex g_lock;
plat::SaveDialogRequest g_last;

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
// A file-system path as the toolkit names it: through the same byte form the answer comes back in.
QString QPath(const std::wstring& path) { return QFile::decodeName(QByteArray::fromStdString(plat::WideToUtf8(path))); }

// Reads the Windows filter list: text and pattern by turns, each ended by a NUL, with an empty
// string closing the list. A null list gives no pairs, and a last text without a pattern is
// dropped.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilter(const wchar_t* f) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  while (f && *f) {
    std::wstring text = f;
    f += text.size() + 1;
    if (!*f) break;
    std::wstring pattern = f;
    f += pattern.size() + 1;
    out.emplace_back(std::move(text), std::move(pattern));
  }
  return out;
}

// Adds the default extension to a chosen name that has none, as the Windows dialog does.
std::wstring WithDefaultExtension(std::wstring path, const std::wstring& ext) {
  if (ext.empty()) return path;
  const auto slash = path.find_last_of(L'/');
  const auto dot = path.find_last_of(L'.');
  // A dot counts only after the last slash: with "png", "/a.b/c" becomes "/a.b/c.png", while
  // "/a/c.jpg" stays as it is.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) path += L"." + ext;
  return path;
}

}  // namespace

namespace plat {
SaveDialogRequest LastSaveDialog() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_last;
}
}  // namespace plat

namespace {
// Kept per thread, so a dialog on one thread does not disturb the error another is about to read.
thread_local DWORD t_dialogError = 0;
}  // namespace

DWORD CommDlgExtendedError() { return t_dialogError; }

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
  // Cleared at the start, so that after FALSE a caller can tell a cancel (0) from a buffer that
  // was too small.
  t_dialogError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  const auto filters = ParseFilter(ofn->lpstrFilter);
  const std::wstring initial = ofn->lpstrFile;
  const std::wstring defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : L"";
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_last.filters = filters;
    g_last.initialName = initial;
    g_last.defaultExtension = defExt;
    g_last.initialFolder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
    g_last.flags = ofn->Flags;
    ++g_last.calls;
  }
  std::wstring chosen;
  DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex : 1;
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestSaveAnswer);
  if (hooks && !std::strcmp(hooks, "1") && answer && *answer) {
    if (!std::strcmp(answer, "cancel")) return FALSE;
    chosen = WithDefaultExtension(plat::Utf8ToWide(answer), defExt);
  } else {
    // Widgets may live only on the GUI thread; a call refused here looks like a cancel to the
    // caller.
    if (!plat::detail::QtGuiThread()) return FALSE;
    QWidget* parent = ofn->hwndOwner ? plat::detail::WidgetOf(ofn->hwndOwner) : nullptr;
    QFileDialog dialog(parent ? parent->window() : nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (ofn->lpstrTitle) dialog.setWindowTitle(Q(ofn->lpstrTitle));
    if (ofn->lpstrInitialDir) dialog.setDirectory(QPath(ofn->lpstrInitialDir));
    if (!(ofn->Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList names;
    for (const auto& [text, pattern] : filters) {
      QString p = Q(pattern);
      // Windows separates patterns with semicolons and Qt with blanks: "*.jpg;*.jpeg" is shown as
      // "(*.jpg *.jpeg)".
      p.replace(QLatin1Char(';'), QLatin1Char(' '));
      names << QStringLiteral("%1 (%2)").arg(Q(text), p);
    }
    dialog.setNameFilters(names);
    if (index >= 1 && index <= static_cast<DWORD>(names.size())) dialog.selectNameFilter(names[static_cast<int>(index) - 1]);
    if (!defExt.empty()) dialog.setDefaultSuffix(Q(defExt));
    dialog.selectFile(Q(initial));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FALSE;
    chosen = plat::Utf8ToWide(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
    // Turns the selected filter back into a 1-based index. Equal filter strings give the first
    // one's index, and a filter not in the list gives 1.
    const int at = names.indexOf(dialog.selectedNameFilter());
    index = at >= 0 ? static_cast<DWORD>(at + 1) : 1;
  }
  // The closing NUL needs room too: a buffer of 260 takes a path of at most 259 characters. On
  // failure the caller's buffer and filter index stay untouched.
  if (chosen.size() >= ofn->nMaxFile) {
    t_dialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::wmemcpy(ofn->lpstrFile, chosen.c_str(), chosen.size() + 1);
  ofn->nFilterIndex = index;
  return TRUE;
}

namespace {

// The extension of a type's first pattern ("*.jpg;*.jpeg" gives "jpg").
std::wstring PatternExtension(const std::wstring& patterns) {
  const std::wstring first = patterns.substr(0, patterns.find(L';'));
  const auto dot = first.find_last_of(L'.');
  if (dot == std::wstring::npos) return std::wstring();
  std::wstring ext = first.substr(dot + 1);
  // A wildcard is no extension: "*.*" gives an empty string, and so no suffix is added. "*.tar.gz"
  // gives "gz".
  return ext.find(L'*') == std::wstring::npos ? ext : std::wstring();
}

// Runs the caller's check when the user accepts, before the toolkit's overwrite question.
class CheckedSaveDialog : public QFileDialog {
 public:
  CheckedSaveDialog(QWidget* parent, const std::function<bool(const std::wstring&)>& refuse) : QFileDialog(parent), refuse_(refuse) {}
  // Returning without calling the base class leaves the dialog open with the user's input, so
  // another name can be tried. An empty check refuses nothing.
  void accept() override {
    const QStringList files = selectedFiles();
    if (refuse_ && !files.isEmpty() && refuse_(plat::Utf8ToWide(QFile::encodeName(files.first()).toStdString()))) return;
    QFileDialog::accept();
  }

 private:
  std::function<bool(const std::wstring&)> refuse_;
};

// The answers of the test hook, consumed across the dialogs of the process.
std::string g_answerText;
// Where the next answer starts in g_answerText, under g_lock. One past the text's size means all
// are used up; the size itself still stands for an empty last item.
std::size_t g_answerNext = 0;

}  // namespace

namespace plat {

// Returns with accepted false when the user cancels, the test answers run out or the thread cannot
// show a dialog; path and typeIndex are set only together with accepted.
CheckedSaveAnswer ShowCheckedSaveDialog(const CheckedSaveRequest& request) {
  CheckedSaveAnswer out;
  const unsigned count = static_cast<unsigned>(request.filters.size());
  // An index out of range falls back to 1. With no filters that is still above count, which is why
  // the uses below test it against count again.
  unsigned index = request.typeIndex >= 1 && request.typeIndex <= count ? request.typeIndex : 1;
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_last.filters = request.filters;
    g_last.initialName = request.initialName;
    g_last.defaultExtension = index <= count ? PatternExtension(request.filters[index - 1].second) : std::wstring();
    g_last.initialFolder = request.initialFolder;
    g_last.flags = request.overwritePrompt ? OFN_OVERWRITEPROMPT : 0;
    ++g_last.calls;
  }
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestSaveAnswer);
  if (hooks && !std::strcmp(hooks, "1") && answer && *answer) {
    if (const char* type = plat::HookText(plat::Hook::TestFiledlgType)) {
      const unsigned t = static_cast<unsigned>(std::strtoul(type, nullptr, 10));
      // Plays the user switching the type. It comes after the request was recorded, so g_last
      // keeps the extension of the type asked for.
      if (t >= 1 && t <= count) index = t;
    }
    const std::wstring ext = index <= count ? PatternExtension(request.filters[index - 1].second) : std::wstring();
    bool first = true;
    for (;;) {
      std::string one;
      {
        std::lock_guard<std::mutex> g(g_lock);
        // A changed hook text starts from its first answer. A used-up list starts again only for a
        // new dialog, so one whose answers are all refused ends instead of looping. With
        // "a.png|b.png" (11 characters), taking the second answer leaves 12, and the next dialog
        // begins at "a.png" again.
        if (g_answerText != answer || (first && g_answerNext > g_answerText.size())) {
          g_answerText = answer;
          g_answerNext = 0;
        }
        first = false;
        if (g_answerNext > g_answerText.size()) return out;
        std::size_t end = g_answerText.find('|', g_answerNext);
        if (end == std::string::npos) end = g_answerText.size();
        one = g_answerText.substr(g_answerNext, end - g_answerNext);
        g_answerNext = end + 1;
      }
      if (one.empty()) continue;
      if (one == "cancel") return out;
      const std::wstring path = WithDefaultExtension(plat::Utf8ToWide(one), ext);
      // A refused name moves on to the next answer, as a user would try another. The lock was
      // released above, so the check may itself call LastSaveDialog without a deadlock.
      if (request.refuse && request.refuse(path)) continue;
      out.accepted = true;
      out.path = path;
      out.typeIndex = index;
      return out;
    }
  }
  if (!plat::detail::QtGuiThread()) return out;
  QWidget* parent = request.owner ? plat::detail::WidgetOf(request.owner) : nullptr;
  CheckedSaveDialog dialog(parent ? parent->window() : nullptr, request.refuse);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!request.title.empty()) dialog.setWindowTitle(Q(request.title));
  if (!request.initialFolder.empty()) dialog.setDirectory(QPath(request.initialFolder));
  if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList names;
  for (const auto& [text, pattern] : request.filters) names << Q(plat::QtNameFilter(text, pattern));
  dialog.setNameFilters(names);
  if (index >= 1 && index <= count) {
    dialog.selectNameFilter(names[static_cast<int>(index) - 1]);
    dialog.setDefaultSuffix(Q(PatternExtension(request.filters[index - 1].second)));
  }
  // Keeps the suffix in step with the type the user picks, so a name typed without an extension
  // gets that type's. The handler refers to this call's locals, which live throughout exec().
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &names, &request](const QString& filter) {
    const int at = names.indexOf(filter);
    if (at >= 0) dialog.setDefaultSuffix(Q(PatternExtension(request.filters[static_cast<std::size_t>(at)].second)));
  });
  dialog.selectFile(Q(request.initialName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return out;
  // The caller's check has already passed here, since it ran in accept() before the dialog could
  // close.
  out.accepted = true;
  out.path = plat::Utf8ToWide(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
  const int at = names.indexOf(dialog.selectedNameFilter());
  out.typeIndex = at >= 0 ? static_cast<unsigned>(at + 1) : 1;
  return out;
}

}  // namespace plat
