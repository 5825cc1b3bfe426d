/*
 * Asks for a password in a modal Qt dialog, or takes the answer from a test hook without showing
 * one. The hook is asked first, so its answers also work on a thread without a UI. The outputs are
 * written only on acceptance, and the local copy of the text is overwritten on either outcome.
 */
#include "platform/sys/password_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"

namespace plat {
namespace {

// Goes through UTF-32, one wide character per code point, so a character outside the 16-bit range
// stays a single element.
QString ToQ(const std::wstring& s) { return QString::fromStdU32String(std::u32string(s.begin(), s.end())); }

std::wstring FromQ(const QString& s) {
  const std::u32string u = s.toStdU32String();
  return std::wstring(u.begin(), u.end());
}

// Overwrites a QString's characters in place before it is released.
void Wipe(QString& s) {
  s.fill(QChar(u'\0'));
  s.clear();
}

// True when the hook settled the outcome and set the result. False, also for an answer of no known
// form, lets the real dialog run.
bool HookAnswer(PasswordDialogResult& result, std::wstring& typed, bool& remember, int maxChars) {
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestPasswordAnswer);
  if (!hooks || std::strcmp(hooks, "1") != 0 || !answer) return false;
  if (std::strcmp(answer, "cancel") == 0) {
    result = PasswordDialogResult::Cancelled;
    return true;
  }
  const char* text = nullptr;
  if (std::strncmp(answer, "ok:", 3) == 0) {
    text = answer + 3;
    remember = true;
  } else if (std::strncmp(answer, "ok-forget:", 10) == 0) {
    text = answer + 10;
    remember = false;
  } else {
    return false;
  }
  // Cut to the limit the edit would impose: "ok:secret" with a limit of 4 gives "secr" and
  // remember true.
  typed = Utf8ToWide(text).substr(0, static_cast<size_t>(maxChars));
  result = PasswordDialogResult::Accepted;
  return true;
}

}  // namespace

PasswordDialogResult ShowPasswordDialog(HWND owner, const PasswordDialogSpec& spec, std::wstring& typed,
                                        bool& remember) {
  PasswordDialogResult hooked;
  if (HookAnswer(hooked, typed, remember, spec.maxChars)) return hooked;
  if (!detail::QtGuiThread()) return PasswordDialogResult::NotShown;

  QWidget* parent = owner ? detail::WidgetOf(owner) : nullptr;
  // The dialog lives on the stack and owns the widgets created below, which go with it on return.
  QDialog dialog(parent ? parent->window() : nullptr);
  dialog.setWindowTitle(ToQ(spec.caption));
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  if (!spec.fileLine.empty()) layout->addWidget(new QLabel(ToQ(spec.fileLine), &dialog));
  if (!spec.prompt.empty()) layout->addWidget(new QLabel(ToQ(spec.prompt), &dialog));
  if (!spec.label.empty()) layout->addWidget(new QLabel(ToQ(spec.label), &dialog));
  auto* edit = new QLineEdit(&dialog);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(spec.maxChars);
  layout->addWidget(edit);
  auto* reveal = new QCheckBox(ToQ(spec.showPassword), &dialog);
  QObject::connect(reveal, &QCheckBox::toggled, edit,
                   [edit](bool on) { edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  layout->addWidget(reveal);
  auto* keep = new QCheckBox(ToQ(spec.remember), &dialog);
  keep->setChecked(spec.rememberInitially);
  layout->addWidget(keep);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(ToQ(spec.ok), QDialogButtonBox::AcceptRole);
  buttons->addButton(ToQ(spec.cancel), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  edit->setFocus();

  const bool accepted = dialog.exec() == QDialog::Accepted;
  QString text = edit->text();
  // QString shares its characters until one holder writes. The edit has to let go of them first,
  // otherwise Wipe would fill a fresh copy and leave the shared one as it was.
  edit->clear();
  // After a cancel the caller's text and remember flag keep their earlier values.
  if (accepted) {
    typed = FromQ(text);
    remember = keep->isChecked();
  }
  Wipe(text);
  return accepted ? PasswordDialogResult::Accepted : PasswordDialogResult::Cancelled;
}

}  // namespace plat
