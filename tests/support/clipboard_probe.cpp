/*
 * Reads and replaces the clipboard through Qt's QGuiApplication, which must exist before the first
 * call.
 */
#include "tests/support/clipboard_probe.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace testenv {

std::vector<std::string> ClipboardTypes() {
  std::vector<std::string> out;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  if (m)
    for (const QString& f : m->formats()) out.push_back(f.toStdString());
  return out;
}

std::string ClipboardBytes(const std::string& mimeType) {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  // No clipboard data gives an empty string, just as a type offered with no bytes does.
  return m ? m->data(QString::fromStdString(mimeType)).toStdString() : std::string();
}

void TakeClipboardWithText(const std::string& text) {
  auto* other = new QMimeData;
  other->setText(QString::fromStdString(text));
  // The clipboard takes ownership of the object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(other);
  QCoreApplication::processEvents();
}

void ProcessToolkitEvents() { QCoreApplication::processEvents(); }

}  // namespace testenv
