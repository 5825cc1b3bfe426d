/*
 * Maps OLE-style drag and drop onto Qt's. Drop targets are registered per window in a table that
 * DropTargetOf looks up, and MimeDataObject presents Qt's dropped data through the IDataObject
 * interface, while MemoryDataObject does the same for a plain list of paths. DoDragDropFiles goes
 * the other way: it encodes paths as mime data, records the attempt for LastDragOut, then takes a
 * test answer or runs a real drag.
 */
#include "platform/window/drag_drop.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sys/hooks.h"
#include "platform/text/text.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/drop_bridge.h"

namespace {

// Guards both the target table and the record of the last drag.
std::mutex g_lock;
// Plain pointers with no reference taken here, so a target has to outlive its registration.
std::map<HWND, IDropTarget*> g_targets;
plat::DragOut g_lastDrag;

QString EffectMime(const wchar_t* format) {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromStdWString(format));
}

// A local file URL's path bytes, whatever their encoding; empty for other URLs.
std::wstring LocalPath(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The fully encoded path is plain ASCII, so Latin-1 loses nothing. Decoding to bytes instead of
  // text keeps file names that are not valid UTF-8.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty()) return {};
  return plat::PathFromOs(bytes.toStdString());
}

QByteArray FileUri(const std::wstring& path) {
  return "file://" + QByteArray::fromStdString(plat::PathToOs(path)).toPercentEncoding("/");
}

// 4-byte little-endian values, as the effect formats hold them.
QByteArray Dword(DWORD v) {
  QByteArray b(4, '\0');
  // 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

class MemoryDataObject : public IDataObject {
 public:
  explicit MemoryDataObject(const std::vector<std::wstring>& paths) : paths_(paths) {}
  bool HasFiles() override { return !paths_.empty(); }
  HDROP GetFiles() override { return paths_.empty() ? nullptr : plat::MakeDrop(paths_, POINT{0, 0}); }
  bool SetEffectValue(const wchar_t* format, DWORD value) override {
    if (!format) return false;
    values_[format] = value;
    return true;
  }
  bool GetEffectValue(const wchar_t* format, DWORD* value) override {
    if (!format || !value) return false;
    const auto it = values_.find(format);
    if (it == values_.end()) return false;
    *value = it->second;
    return true;
  }

 private:
  std::vector<std::wstring> paths_;
  std::map<std::wstring, DWORD> values_;
};

}  // namespace

namespace plat::detail {

IDropTarget* DropTargetOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_lock);
  const auto it = g_targets.find(hwnd);
  return it == g_targets.end() ? nullptr : it->second;
}

DWORD EffectsOf(Qt::DropActions actions) {
  DWORD e = 0;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

// Reduces a mask to one action, with move ahead of copy and copy ahead of link: copy and move
// together give move.
Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

DWORD KeyStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  DWORD k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= 0x2;
  if (modifiers & Qt::ShiftModifier) k |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// One local file among the URLs is enough; a drop of web links alone has no files.
bool MimeDataObject::HasFiles() {
  if (!mime_ || !mime_->hasUrls()) return false;
  for (const QUrl& u : mime_->urls())
    if (!LocalPath(u).empty()) return true;
  return false;
}

HDROP MimeDataObject::GetFiles() {
  if (!mime_) return nullptr;
  std::vector<std::wstring> files;
  for (const QUrl& u : mime_->urls()) {
    std::wstring p = LocalPath(u);
    if (!p.empty()) files.push_back(std::move(p));
  }
  return files.empty() ? nullptr : plat::MakeDrop(files, POINT{0, 0});
}

bool MimeDataObject::SetEffectValue(const wchar_t* format, DWORD value) {
  // The mime data is held as const, and writable_ decides whether the cast below may be used to
  // change it.
  if (!mime_ || !writable_ || !format) return false;
  const_cast<QMimeData*>(mime_)->setData(EffectMime(format), Dword(value));
  return true;
}

bool MimeDataObject::GetEffectValue(const wchar_t* format, DWORD* value) {
  if (!mime_ || !format || !value) return false;
  const QByteArray b = mime_->data(EffectMime(format));
  if (b.size() < 4) return false;
  DWORD v = 0;
  // The step through unsigned char stops sign extension; where char is signed, a byte of 0x80
  // would otherwise set all the higher bits as well.
  for (int i = 0; i < 4; ++i) v |= static_cast<DWORD>(static_cast<unsigned char>(b[i])) << (8 * i);
  *value = v;
  return true;
}

}  // namespace plat::detail

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return E_INVALIDARG;
  {
    // The inner scope releases the lock before DragAcceptFiles is called. A second registration is
    // refused and the first target stays.
    std::lock_guard<std::mutex> g(g_lock);
    if (g_targets.count(hwnd)) return static_cast<HRESULT>(0x80040101u);  // DRAGDROP_E_ALREADYREGISTERED
    g_targets[hwnd] = target;
  }
  DragAcceptFiles(hwnd, TRUE);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_targets.erase(hwnd) ? S_OK : static_cast<HRESULT>(0x80040100u);  // DRAGDROP_E_NOTREGISTERED
}

HRESULT DoDragDropFiles(HWND owner, const std::vector<std::wstring>& paths, DWORD allowed, DWORD* effect) {
  // Set first, so each early return leaves the caller with a defined effect.
  if (effect) *effect = DROPEFFECT_NONE;
  std::vector<std::wstring> files;
  for (const auto& p : paths)
    if (!p.empty()) files.push_back(p);
  if (files.empty()) return E_INVALIDARG;
  // The two lists differ in framing: uri-list ends each entry with CR LF, while the other starts
  // with the verb and puts a newline before each entry, with none at the end.
  QByteArray uris, gnome = "copy";
  for (const auto& f : files) {
    const QByteArray u = FileUri(f);
    uris += u + "\r\n";
    gnome += "\n" + u;
  }
  {
    // Recorded before the outcome is known, so LastDragOut also shows a drag that then fails for
    // want of a widget. The counter is read first because the whole record is replaced.
    std::lock_guard<std::mutex> g(g_lock);
    const int calls = g_lastDrag.calls;
    g_lastDrag = plat::DragOut{{"text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection"},
                               files, allowed, calls + 1};
  }
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestDragAnswer);
  // A test answer returns before a widget is needed, so this path also works without a display.
  if (hooks && !std::strcmp(hooks, "1") && answer && *answer) {
    DWORD e = !std::strcmp(answer, "copy") ? DROPEFFECT_COPY
              : !std::strcmp(answer, "move") ? DROPEFFECT_MOVE
              : !std::strcmp(answer, "link") ? DROPEFFECT_LINK
                                             : DROPEFFECT_NONE;
    // The answer is limited to what the caller allows: "move" with only copy allowed becomes 0 and
    // reports a cancel.
    e &= allowed;
    if (effect) *effect = e;
    return e ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  // The thread check comes first because Qt widgets may be used only on the GUI thread.
  QWidget* source = plat::detail::QtGuiThread() && owner ? plat::detail::WidgetOf(owner) : nullptr;
  if (!source) return E_FAIL;
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/uri-list"), uris);
  mime->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  mime->setData(QStringLiteral("application/x-kde-cutselection"), QByteArray("0"));
  // On X11 the drop returns before the target has asked for the data: the target converts the
  // selection afterwards, and the toolkit answers it from the drag object it keeps in the
  // drop's transaction. The drag therefore lives on the heap and the toolkit lets it go
  // (deleteLater) once the transaction is over; a drag on the stack would be gone by then and
  // the target would get no file list.
  auto* drag = new QDrag(source);
  // The drag takes ownership of the mime data.
  drag->setMimeData(mime);
  Qt::DropActions actions;
  if (allowed & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (allowed & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  if (allowed & DROPEFFECT_LINK) actions |= Qt::LinkAction;
  // Runs an event loop until the drag ends. The lock is not held here, since code run meanwhile
  // may call DropTargetOf, which takes it.
  const Qt::DropAction done = drag->exec(actions, Qt::CopyAction);
  const DWORD e = plat::detail::EffectsOf(done);
  if (effect) *effect = e;
  return e ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

namespace plat {
IDataObject* CreateFileDataObject(const std::vector<std::wstring>& paths) { return new MemoryDataObject(paths); }
DragOut LastDragOut() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_lastDrag;
}
}  // namespace plat
