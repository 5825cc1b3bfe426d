/*
 * Carries data between Win32-style memory blocks and the QMimeData of Qt's clipboard. A write goes
 * OpenClipboard, EmptyClipboard, SetClipboardData for the formats, then CloseClipboard: blocks are
 * converted into a pending OwnedMime, which reaches the desktop only at the close. A read copies
 * out of the pending contents if there are some, else out of the desktop's, into blocks that the
 * close frees. The one ClipState behind all this has no lock and relies on OpenClipboard refusing
 * other threads, while the format table has a mutex and the change counter is atomic. Changes
 * reported by the toolkit advance that counter, drop the kept format answers and tell a former
 * owner window of its loss.
 */
#include "platform/clipboard/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog_owner.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace {

// Sized once in GlobalAlloc and not resized afterwards, so the pointer GlobalLock returns stays
// put for the life of the block.
struct MemoryBlock : HANDLE__ {
  std::vector<unsigned char> bytes;
};

// The shared pointer keeps the bytes alive while a caller works on them, even if the handle is
// closed meanwhile.
std::shared_ptr<MemoryBlock> BlockOf(HGLOBAL h) {
  auto b = plat::LookupHandleAs<MemoryBlock>(h);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kGnomeCopied = "x-special/gnome-copied-files";
constexpr const char* kKdeCut = "application/x-kde-cutselection";
constexpr const char* kPng = "image/png";

// The contents this process puts on the clipboard. Beside what QMimeData holds it keeps its
// owner window and the formats promised without data (delayed rendering): a reader's ask for
// one of them becomes WM_RENDERFORMAT to the owner, whose SetClipboardData fills it in place.
// Once "PNG" is among the formats it is the only image/png: the DIB then goes out as image/bmp
// and is read back in this process as the image without being offered as one.
class OwnedMime : public QMimeData {
 public:
  HWND owner = nullptr;
  std::map<QString, UINT> promised;  // mime type -> format id, until filled
  QImage dib;
  QByteArray bmp;

  // A promised PNG counts like a filled one, so the choice in Settle is the same whether or not
  // the bytes exist yet.
  bool HasPng() const { return QMimeData::hasFormat(QString::fromLatin1(kPng)) || promised.count(QString::fromLatin1(kPng)); }
  // The promise goes first: retrieveData then finds the stored bytes and no longer asks the owner.
  void Fill(const QString& mime, const QByteArray& bytes) {
    promised.erase(mime);
    setData(mime, bytes);
  }
  // The image goes out as Qt's image when no PNG travels with it, else as image/bmp.
  void Settle() {
    // Decided at close and not when the DIB is set, because the PNG may be set or promised after
    // it.
    if (dib.isNull()) return;
    if (HasPng()) setData(QStringLiteral("image/bmp"), bmp);
    else setImageData(dib);
  }
  QStringList formats() const override {
    QStringList list = QMimeData::formats();
    for (const auto& [mime, id] : promised)
      if (!list.contains(mime)) list << mime;
    return list;
  }
  // When a PNG travels with the DIB, formats() does not list Qt's image type, yet this says yes to
  // it. That is how hasImage() and the bitmap readers still find the DIB inside this process.
  bool hasFormat(const QString& mime) const override {
    if (mime == QLatin1String("application/x-qt-image") && !dib.isNull()) return true;
    return formats().contains(mime);
  }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override;
};

struct ClipState {
  bool open = false;
  HWND opener = nullptr;
  std::unique_ptr<OwnedMime> pending;  // new contents after EmptyClipboard
  // Not owned: QClipboard took the object over in CloseClipboard. It must be cleared or replaced
  // when the contents go.
  OwnedMime* live = nullptr;           // the contents last handed to the desktop, while they are there
  OwnedMime* rendering = nullptr;      // the contents a WM_RENDERFORMAT fills
  std::vector<HGLOBAL> handedOut;      // GetClipboardData answers, freed at close
  // Collected apart from `pending`, because the copy or cut word written beside the URIs depends
  // on an effect that may be set before or after the files. CloseClipboard joins the two.
  QList<QUrl> pendingUrls;
  DWORD pendingEffect = 0;
  bool pendingHasEffect = false;
};

ClipState& State() {
  static ClipState s;
  return s;
}

// Guards Formats(), which can be reached from any thread through RegisterClipboardFormatW.
std::mutex g_formatsLock;
std::map<std::wstring, UINT>& Formats() {
  static std::map<std::wstring, UINT> m;
  return m;
}

// An empty result means the id was never registered; callers use that to refuse a format.
std::wstring FormatName(UINT id) {
  std::lock_guard<std::mutex> g(g_formatsLock);
  for (const auto& [name, v] : Formats())
    if (v == id) return name;
  return {};
}

QString MimeOfRegistered(const std::wstring& name) {
  if (name == L"PNG") return QString::fromLatin1(kPng);
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QString::fromStdWString(name));
}

std::atomic<DWORD> g_sequence{1};

// What IsClipboardFormatAvailable answered for the contents of one sequence number: asking
// another program's contents for its targets is a round trip to the display server, so each
// format is asked once per change. UI toolkit thread only.
struct TargetCache {
  // Cleared when the contents change, which forces the next question to start an empty set of
  // answers.
  bool valid = false;
  DWORD sequence = 0;
  std::map<UINT, BOOL> answers;
};

TargetCache& Targets() {
  static TargetCache cache;
  return cache;
}

std::atomic<unsigned long> g_targetReads{0};

// Counts the clipboard's changes from the first call on the toolkit's thread on; true while
// the changes are counted.
bool WatchChanges() {
  static bool watching = false;
  if (watching) return true;
  if (!plat::detail::QtGuiThread() || !QGuiApplication::instance()) return false;
  QClipboard* clip = QGuiApplication::clipboard();
  if (!clip) return false;
  watching = true;
  QObject::connect(clip, &QClipboard::changed, [](QClipboard::Mode mode) {
    // Qt reports the mouse selection and find buffer through the same signal; they are not this
    // clipboard.
    if (mode != QClipboard::Clipboard) return;
    g_sequence.fetch_add(1);
    Targets().valid = false;
    ClipState& s = State();
    // CloseClipboard stores the new object in `live` before handing it over, so a signal raised by
    // our own write is compared with the new contents and not the former ones.
    if (s.live && QGuiApplication::clipboard()->mimeData() != s.live) {
      // Another owner took the clipboard: ours learns it lost it.
      const HWND owner = s.live->owner;
      // Cleared before the message, so an owner that asks GetClipboardOwner while handling it gets
      // null, and a nested change does not notify it twice.
      s.live = nullptr;
      if (owner && IsWindow(owner)) SendMessageW(owner, WM_DESTROYCLIPBOARD, 0, 0);
    }
  });
  return true;
}

// Runs when a reader wants data, and is where a promise is kept: the owner gets WM_RENDERFORMAT,
// its SetClipboardData call lands in Fill on this object, and the base class then returns what was
// stored. If the owner sets nothing, the base class has nothing to return for the format.
QVariant OwnedMime::retrieveData(const QString& mime, QMetaType type) const {
  // The DIB that travels beside a PNG was never stored as Qt image data, so it is answered from
  // the field.
  if (mime == QLatin1String("application/x-qt-image") && !dib.isNull() && !QMimeData::hasFormat(mime)) return dib;
  const auto it = promised.find(mime);
  ClipState& s = State();
  // While one format is being rendered, a further read sends no second message; `rendering` can
  // name only one object at a time.
  if (it != promised.end() && owner && IsWindow(owner) && !s.rendering) {
    s.rendering = const_cast<OwnedMime*>(this);
    // Fill erases the entry `it` points to during this call, so `it` must not be used after it.
    SendMessageW(owner, WM_RENDERFORMAT, it->second, 0);
    s.rendering = nullptr;
  }
  return QMimeData::retrieveData(mime, type);
}

// Between EmptyClipboard and CloseClipboard a reader sees the contents being written, not those
// still on the desktop.
const QMimeData* Current() {
  ClipState& s = State();
  if (s.pending) return s.pending.get();
  return QGuiApplication::clipboard()->mimeData();
}

// Each block made here is recorded in handedOut, so callers of GetClipboardData must not free it;
// CloseClipboard does.
HGLOBAL MakeBlock(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  if (size) std::memcpy(GlobalLock(h), data, size);
  State().handedOut.push_back(h);
  return h;
}

// File names are bytes: the URI carries them percent-encoded, so any name round-trips.
QUrl UrlOfPath(const std::wstring& path) {
  const QByteArray os = QByteArray::fromStdString(plat::WideToUtf8(path));
  return QUrl::fromEncoded("file://" + os.toPercentEncoding("/"));
}

std::wstring PathOfUrl(const QUrl& u) {
  // Takes the path still encoded and decodes it as bytes, the reverse of UrlOfPath.
  return plat::Utf8ToWide(QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

bool IsFileUrl(const QUrl& u) { return u.isLocalFile() && !u.path().isEmpty(); }

// The URIs of x-special/gnome-copied-files: one a line after the "copy" or "cut" line.
QList<QUrl> GnomeUrls(const QMimeData* m) {
  QList<QUrl> out;
  const QList<QByteArray> lines = m->data(kGnomeCopied).split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    // "copy" and "cut" are skipped on the first line only. Trimming also removes the carriage
    // return of CRLF lines.
    if (line.isEmpty() || (i == 0 && (line == "copy" || line == "cut"))) continue;
    out.push_back(QUrl::fromEncoded(line));
  }
  return out;
}

// The file URIs of the list in text/uri-list, else in x-special/gnome-copied-files (a
// program may offer either alone).
QList<QUrl> FileUrls(const QMimeData* m) {
  QList<QUrl> out;
  if (!m) return out;
  for (const QUrl& u : m->urls())
    if (IsFileUrl(u)) out.push_back(u);
  // The second list is read only when the first yields no file, so a program that offers both does
  // not have its files doubled. A text/uri-list holding only web links still falls through to it.
  if (!out.isEmpty() || !m->hasFormat(kGnomeCopied)) return out;
  for (const QUrl& u : GnomeUrls(m))
    if (IsFileUrl(u)) out.push_back(u);
  return out;
}

bool ReadsAsCut(const QMimeData* m) {
  if (!m) return false;
  if (m->hasFormat(kGnomeCopied)) {
    const QByteArray d = m->data(kGnomeCopied);
    const QByteArray first = d.left(d.indexOf('\n') < 0 ? d.size() : d.indexOf('\n')).trimmed();
    if (first == "cut") return true;
  }
  // A first line other than "cut" does not settle the matter: the KDE mark is still asked.
  return m->hasFormat(kKdeCut) && m->data(kKdeCut).trimmed() == "1";
}

QImage ImageOf(const QMimeData* m) {
  if (!m || !m->hasImage()) return {};
  return qvariant_cast<QImage>(m->imageData());
}

// The image of a CF_DIB block: 32-bit BI_RGB, rows bottom-up (positive height) or top-down.
QImage ImageFromDib(const std::vector<unsigned char>& b) {
  if (b.size() < sizeof(BITMAPINFOHEADER)) return {};
  BITMAPINFOHEADER h;
  // Copied out, since a byte buffer promises no alignment for the struct.
  std::memcpy(&h, b.data(), sizeof h);
  if (h.biSize < 40 || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
    return {};
  // Widened before the sign change, because the lowest 32-bit height has no positive counterpart
  // in 32 bits.
  const int64_t w = h.biWidth, rows = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
  // At most 2^28 pixels, which is 1 GiB of rows. It also keeps the size sums below from
  // overflowing.
  if (w * rows > (int64_t{1} << 28)) return {};
  // The header's dimensions are checked against the real length before a row is copied: a 2x2
  // image with a 40-byte header needs 40 + 16 = 56 bytes.
  if (b.size() < h.biSize + static_cast<size_t>(w * rows * 4)) return {};
  QImage img(static_cast<int>(w), static_cast<int>(rows), QImage::Format_ARGB32);
  if (img.isNull()) return {};
  for (int64_t y = 0; y < rows; ++y) {
    // QImage rows run top-down. For a bottom-up block of 3 rows, y = 0 takes source row 2 and y =
    // 2 takes row 0. Rows of 32-bit pixels need no padding.
    const int64_t src = h.biHeight > 0 ? rows - 1 - y : y;
    std::memcpy(img.scanLine(static_cast<int>(y)), b.data() + h.biSize + src * w * 4, static_cast<size_t>(w * 4));
  }
  return img;
}

}  // namespace

// The flags are ignored: each block starts zeroed, and its address does not move. Zero bytes still
// give a valid handle.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
  auto block = std::make_unique<MemoryBlock>();
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return plat::RegisterHandle(std::move(block));
}

void* GlobalLock(HGLOBAL block) {
  auto b = BlockOf(block);
  if (!b) return nullptr;
  // An empty block has no bytes to point at, so the address of its object stands in to keep the
  // result non-null. Nothing may be written through it.
  return b->bytes.empty() ? static_cast<void*>(b.get()) : b->bytes.data();
}

// No lock count is kept; the result only tells whether the handle is a live block.
BOOL GlobalUnlock(HGLOBAL block) { return BlockOf(block) ? TRUE : FALSE; }

std::size_t GlobalSize(HGLOBAL block) {
  auto b = BlockOf(block);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  // Checked first so that a handle of another kind is handed back and not closed.
  if (!BlockOf(block)) return block;
  CloseHandle(block);
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  ClipState& s = State();
  // A second open fails until the close, even from the same window.
  if (!plat::detail::QtGuiThread() || s.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WatchChanges();
  s.open = true;
  s.opener = owner;
  return TRUE;
}

HWND GetClipboardOwner() {
  ClipState& s = State();
  // The desktop's object is compared as well, since `live` is only cleared once a change has been
  // reported.
  if (!plat::detail::QtGuiThread() || !s.live || QGuiApplication::clipboard()->mimeData() != s.live) return nullptr;
  return s.live->owner;
}

HWND GetOpenClipboardWindow() {
  const ClipState& s = State();
  return s.open ? s.opener : nullptr;
}

BOOL CloseClipboard() {
  ClipState& s = State();
  if (!s.open) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (s.pending) {
    if (!s.pendingUrls.isEmpty()) {
      // Only the two low bits count, and only a pure move is a cut: 2 is a cut, while 1, 3 (copy
      // and move both allowed) or no effect at all is a copy.
      const bool cut = s.pendingHasEffect && (s.pendingEffect & 3) == DROPEFFECT_MOVE;
      s.pending->setUrls(s.pendingUrls);
      QByteArray gnome = cut ? "cut" : "copy";
      for (const QUrl& u : s.pendingUrls) gnome += "\n" + u.toEncoded();
      s.pending->setData(kGnomeCopied, gnome);
      s.pending->setData(kKdeCut, cut ? "1" : "0");
    }
    s.pending->Settle();
    // Must come before setMimeData, whose change signal may run the handler in WatchChanges at
    // once.
    s.live = s.pending.get();
    Targets().valid = false;
    // QClipboard owns the object from here on. The release also empties `pending`, so later reads
    // go to the desktop's contents.
    QGuiApplication::clipboard()->setMimeData(s.pending.release());
  }
  s.pendingUrls.clear();
  s.pendingHasEffect = false;
  s.pendingEffect = 0;
  // Handles and pointers obtained through GetClipboardData die here.
  for (HGLOBAL h : s.handedOut) GlobalFree(h);
  s.handedOut.clear();
  s.open = false;
  s.opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipState& s = State();
  if (!s.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (const HWND former = GetClipboardOwner()) {
    // With `live` cleared first, the change reported at the close does not send this window a
    // second WM_DESTROYCLIPBOARD.
    s.live = nullptr;
    if (IsWindow(former)) SendMessageW(former, WM_DESTROYCLIPBOARD, 0, 0);
  }
  // The desktop keeps its old contents until CloseClipboard; a second call drops what was set
  // since the first.
  s.pending = std::make_unique<OwnedMime>();
  // Promises are rendered by this window, so a clipboard opened with a null window has nobody to
  // ask for them.
  s.pending->owner = s.opener;
  s.pendingUrls.clear();
  s.pendingHasEffect = false;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipState& s = State();
  // Left empty for these standard formats, which therefore can neither be promised nor fill a
  // promise.
  const std::wstring registered = format == CF_UNICODETEXT || format == CF_DIB || format == CF_HDROP ? std::wstring() : FormatName(format);
  if (!data) {
    // A promise: the data come when a reader asks (WM_RENDERFORMAT to the owner).
    if (!s.open || !s.pending || registered.empty() || registered == L"Preferred DropEffect") {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    s.pending->promised[MimeOfRegistered(registered)] = format;
    return nullptr;
  }
  auto block = BlockOf(data);
  // Without new contents the data fill a promise of the contents on the clipboard: during
  // WM_RENDERFORMAT, or by the owner that opened the clipboard.
  OwnedMime* fill = s.rendering;
  if (!fill && s.open && !s.pending && s.live && s.live->owner == s.opener && GetClipboardOwner() == s.opener) fill = s.live;
  // New contents take precedence: while some are pending, the data go there and not into an old
  // promise.
  if (block && fill && !s.pending && !registered.empty() && fill->promised.count(MimeOfRegistered(registered))) {
    fill->Fill(MimeOfRegistered(registered),
               QByteArray(reinterpret_cast<const char*>(block->bytes.data()), static_cast<qsizetype>(block->bytes.size())));
    // `block` still holds the memory, but the handle is spent. The returned value only signals
    // success.
    GlobalFree(data);
    return data;
  }
  // Here and on the other failures below, the block is not freed and stays with the caller.
  if (!s.open || !s.pending || !block) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::vector<unsigned char>& b = block->bytes;
  switch (format) {
    case CF_UNICODETEXT: {
      // Works without a terminator and with an odd length: 7 bytes give 3 units, and the text ends
      // at the first NUL or at the end of the block.
      std::u16string text(b.size() / 2, u'\0');
      std::memcpy(text.data(), b.data(), text.size() * 2);
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      s.pending->setText(QString::fromStdU16String(text));
      break;
    }
    case CF_DIB: {
      QImage img = ImageFromDib(b);
      if (img.isNull()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      s.pending->dib = img;
      // The same rows as a BMP file: its 14-byte header before the block.
      QByteArray bmp(14, '\0');
      bmp[0] = 'B';
      bmp[1] = 'M';
      const quint32 total = static_cast<quint32>(14 + b.size()), offset = 14 + 40;
      std::memcpy(bmp.data() + 2, &total, 4);
      std::memcpy(bmp.data() + 10, &offset, 4);
      bmp.append(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
      s.pending->bmp = bmp;
      break;
    }
    case CF_HDROP: {
      if (b.size() < sizeof(DROPFILES)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      // Appends, so a second CF_HDROP before the close adds to the list.
      for (const std::wstring& name : plat::DropListFiles(data)) s.pendingUrls.push_back(UrlOfPath(name));
      break;
    }
    default: {
      const std::wstring name = FormatName(format);
      // CF_BITMAP ends here as well: registered ids start at 0xC000, so it has no name and is
      // refused.
      if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      if (name == L"Preferred DropEffect") {
        if (b.size() < 4) {
          SetLastError(ERROR_INVALID_DATA);
          return nullptr;
        }
        std::memcpy(&s.pendingEffect, b.data(), 4);
        s.pendingHasEffect = true;
      } else {
        s.pending->setData(MimeOfRegistered(name),
                           QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
      }
    }
  }
  GlobalFree(data);
  return data;
}

namespace {

BOOL FormatAvailableIn(const QMimeData* m, UINT format) {
  if (!m) return FALSE;
  // Counts questions about pending contents too, not only those to the desktop.
  g_targetReads.fetch_add(1);
  switch (format) {
    case CF_UNICODETEXT: return m->hasText() ? TRUE : FALSE;
    case CF_DIB: case CF_BITMAP: return m->hasImage() ? TRUE : FALSE;
    // A list of web links alone is not offered as files.
    case CF_HDROP: return !FileUrls(m).isEmpty() ? TRUE : FALSE;
    default: {
      const std::wstring name = FormatName(format);
      if (name.empty()) return FALSE;
      if (name == L"Preferred DropEffect") return m->hasFormat(kGnomeCopied) || m->hasFormat(kKdeCut) ? TRUE : FALSE;
      return m->hasFormat(MimeOfRegistered(name)) ? TRUE : FALSE;
    }
  }
}

}  // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
  if (!plat::detail::QtGuiThread()) return FALSE;
  ClipState& s = State();
  // New contents being written are this process's own, asked without a round trip.
  if (s.pending) return FormatAvailableIn(s.pending.get(), format);
  TargetCache& cache = Targets();
  const bool watched = WatchChanges();
  // Read before the question is asked. If the contents change from 7 to 8 meanwhile, the answer is
  // filed under 7, and the next call sees 8 and asks again.
  const DWORD sequence = g_sequence.load();
  if (watched && cache.valid && cache.sequence == sequence) {
    const auto it = cache.answers.find(format);
    if (it != cache.answers.end()) return it->second;
  }
  const BOOL answer = FormatAvailableIn(QGuiApplication::clipboard()->mimeData(), format);
  // Without the change handler nothing would tell that a kept answer is out of date.
  if (!watched) return answer;
  if (!cache.valid || cache.sequence != sequence) {
    cache.answers.clear();
    cache.sequence = sequence;
    cache.valid = true;
  }
  cache.answers[format] = answer;
  return answer;
}

HANDLE GetClipboardData(UINT format) {
  ClipState& s = State();
  if (!s.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const QMimeData* m = Current();
  if (!m || !IsClipboardFormatAvailable(format)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  switch (format) {
    case CF_UNICODETEXT: {
      const std::u16string t = m->text().toStdU16String();
      // The terminator is included: "ab" takes 6 bytes.
      return MakeBlock(t.c_str(), (t.size() + 1) * 2);
    }
    case CF_DIB: {
      const QImage img = ImageOf(m).convertToFormat(QImage::Format_ARGB32);
      if (img.isNull() || int64_t{img.width()} * img.height() > (int64_t{1} << 28)) return nullptr;
      const size_t row = static_cast<size_t>(img.width()) * 4;
      std::vector<unsigned char> b(40 + row * static_cast<size_t>(img.height()));
      BITMAPINFOHEADER h{};
      h.biSize = 40;
      h.biWidth = img.width();
      h.biHeight = img.height();
      h.biPlanes = 1;
      h.biBitCount = 32;
      std::memcpy(b.data(), &h, 40);
      // Written bottom-up to match the positive height: the top row of the image goes last in the
      // block.
      for (int y = 0; y < img.height(); ++y)
        std::memcpy(b.data() + 40 + row * static_cast<size_t>(img.height() - 1 - y), img.constScanLine(y), row);
      return MakeBlock(b.data(), b.size());
    }
    case CF_HDROP: {
      std::u16string names;
      for (const QUrl& u : FileUrls(m)) {
        const std::wstring w = PathOfUrl(u);
        const std::u16string u16 = plat::WideToUtf16(w);
        names += u16;
        names.push_back(u'\0');
      }
      // A second NUL ends the list: "/a" and "/b" take 3 + 3 + 1 = 7 units, so the block is 20 +
      // 14 = 34 bytes.
      names.push_back(u'\0');
      std::vector<unsigned char> b(sizeof(DROPFILES) + names.size() * 2);
      DROPFILES d{};
      d.pFiles = sizeof(DROPFILES);
      d.fWide = TRUE;
      std::memcpy(b.data(), &d, sizeof d);
      std::memcpy(b.data() + sizeof d, names.data(), names.size() * 2);
      return MakeBlock(b.data(), b.size());
    }
    case CF_BITMAP: return nullptr;  // read through plat::ReadClipboardBitmap
    default: {
      const std::wstring name = FormatName(format);
      if (name == L"Preferred DropEffect") {
        const DWORD effect = ReadsAsCut(m) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        return MakeBlock(&effect, 4);
      }
      // For a promised format this read sends WM_RENDERFORMAT through retrieveData. Empty data
      // give an empty block, not null.
      const QByteArray d = m->data(MimeOfRegistered(name));
      return MakeBlock(d.constData(), static_cast<size_t>(d.size()));
    }
  }
}

namespace plat {
unsigned long ClipboardTargetReads() { return g_targetReads.load(); }
}  // namespace plat

DWORD GetClipboardSequenceNumber() {
  WatchChanges();
  return g_sequence.load();
}

UINT RegisterClipboardFormatW(const wchar_t* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> g(g_formatsLock);
  auto& m = Formats();
  auto it = m.find(name);
  if (it != m.end()) return it->second;
  // Entries are never removed, so the table's size yields a fresh id: 0xC000, then 0xC001. Names
  // that differ in case get different ids.
  const UINT id = 0xC000u + static_cast<UINT>(m.size());
  m.emplace(name, id);
  return id;
}

namespace plat {

namespace {

// The names of a CF_HDROP block in one pass over it, up to and including name `last` (every name
// for 0xFFFFFFFF); false for a damaged block.
bool DropNames(HANDLE drop, UINT last, std::vector<std::u16string>* names) {
  auto block = BlockOf(drop);
  if (!block || block->bytes.size() < sizeof(DROPFILES)) return false;
  const std::vector<unsigned char>& b = block->bytes;
  DROPFILES d;
  std::memcpy(&d, b.data(), sizeof d);
  // Lists of single-byte names are refused, and the offset must point past the header and inside
  // the block.
  if (!d.fWide || d.pFiles < sizeof(DROPFILES) || d.pFiles >= b.size()) return false;
  std::u16string cur;
  // Needs both bytes of a unit. A last name cut off before its NUL is dropped.
  for (size_t at = d.pFiles; at + 1 < b.size(); at += 2) {
    char16_t c;
    std::memcpy(&c, b.data() + at, 2);
    if (c == u'\0') {
      if (cur.empty()) break;
      names->push_back(std::move(cur));
      cur.clear();
      // Index 2 stops after the third name, without reading the rest of the list.
      if (last != 0xFFFFFFFFu && names->size() > last) break;
    } else {
      cur.push_back(c);
    }
  }
  return true;
}

}  // namespace

UINT DropListFile(HANDLE drop, UINT index, wchar_t* out, UINT size) {
  std::vector<std::u16string> names;
  if (!DropNames(drop, index, &names)) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::wstring w = Utf16ToWide(names[index]);
  if (!out) return static_cast<UINT>(w.size());
  if (size == 0) return 0;
  // Leaves room for the NUL: "/tmp/a" with size 5 copies "/tmp" and returns 4.
  const size_t n = std::min<size_t>(w.size(), size - 1);
  std::memcpy(out, w.data(), n * sizeof(wchar_t));
  out[n] = L'\0';
  return static_cast<UINT>(n);
}

// One pass over the block, not one per name: a list of thousands of files is read in the time
// of its bytes.
std::vector<std::wstring> DropListFiles(HANDLE drop) {
  std::vector<std::u16string> names;
  std::vector<std::wstring> files;
  if (!DropNames(drop, 0xFFFFFFFFu, &names)) return files;
  files.reserve(names.size());
  for (const std::u16string& name : names) files.push_back(Utf16ToWide(name));
  return files;
}

bool ClipboardBitmapSize(int& width, int& height) {
  width = height = 0;
  if (!State().open) return false;
  const QMimeData* m = Current();
  if (!m || !m->hasImage()) return false;
  // An image of this process is at hand; another program's arrives as encoded bytes whose
  // header tells the size before anything is decoded.
  if (m->hasFormat(QStringLiteral("application/x-qt-image"))) {
    const QImage img = ImageOf(m);
    width = img.width();
    height = img.height();
    return !img.isNull();
  }
  // The first image format whose header reveals a size wins; those Qt cannot read are passed over.
  for (const QString& f : m->formats()) {
    if (!f.startsWith(QStringLiteral("image/"))) continue;
    QByteArray bytes = m->data(f);
    QBuffer buf(&bytes);
    QImageReader reader(&buf);
    const QSize sz = reader.size();
    if (sz.isValid()) {
      width = sz.width();
      height = sz.height();
      return true;
    }
  }
  return false;
}

int ReadClipboardBitmap(int width, int height, void* bits) {
  if (!State().open || !bits || width <= 0 || height <= 0) return 0;
  const QImage img = ImageOf(Current()).convertToFormat(QImage::Format_ARGB32);
  // The width must match exactly, as it sets the row stride of `bits`. The height may differ:
  // asking for 100 rows of a 60-row image writes and returns 60.
  if (img.isNull() || img.width() != width) return 0;
  const int rows = std::min(height, img.height());
  for (int y = 0; y < rows; ++y)
    std::memcpy(static_cast<unsigned char*>(bits) + static_cast<size_t>(y) * width * 4, img.constScanLine(y),
                static_cast<size_t>(width) * 4);
  return rows;
}

}  // namespace plat
