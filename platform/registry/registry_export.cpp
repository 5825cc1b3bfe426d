// The registry tree written as .reg text (version 5) and saved to a file through a temporary
// sibling, a flush and a rename.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_file.h"
#include "platform/text/text.h"

namespace plat {
namespace {

using regdb::Db;
using regdb::Stmt;

// Widening goes through unsigned char, so a byte of 0x80 or above could not turn into a negative
// code unit where char is signed.
void Put(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Escapes backslash, quote, CR and LF, the four sequences ParseQuoted undoes on import. PutValue
// sends string data here only after PlainString has refused line breaks, so the CR and LF cases
// serve value names.
void PutQuoted(std::u16string& out, const std::u16string& text) {
  out.push_back(u'"');
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      out.push_back(u'\\');
      out.push_back(c);
    } else if (c == u'\r') {
      Put(out, "\\r");
    } else if (c == u'\n') {
      Put(out, "\\n");
    } else {
      out.push_back(c);
    }
  }
  out.push_back(u'"');
}

std::u16string Units(const std::string& utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Copying bytes one to one is right only for ASCII; anything else has to be decoded, since one
  // character spans several UTF-8 bytes.
  if (!ascii) return WideToUtf16(Utf8ToWide(utf8));
  return std::u16string(utf8.begin(), utf8.end());
}

// REG_SZ data that reads back as the same bytes from a quoted string: whole UTF-16 units, one
// terminating NUL at the end and none before it, no line break, no lone surrogate.
bool PlainString(const BYTE* data, size_t size, std::u16string& text) {
  // This also covers an empty value, whose data pointer may be null: nothing is read before the
  // size is checked.
  if (size < 2 || size % 2) return false;
  text.clear();
  // The loop stops before the last unit, which is tested as the terminator below. For 41 00 00 00
  // it takes 0x0041, then finds the two closing zero bytes.
  for (size_t i = 0; i + 2 < size; i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u == 0 || u == u'\r' || u == u'\n') return false;
    text.push_back(u);
  }
  if (data[size - 2] || data[size - 1]) return false;
  // Surrogates only in whole pairs: a lone one would not come back as the same unit.
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// lineStart is the offset in `out` where the current line begins, so the value name and the type
// prefix count towards the width of the first line.
void PutHex(std::u16string& out, size_t lineStart, const BYTE* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    // A line never passes 80 columns: it breaks after a comma with a backslash.
    if (i > 0 && out.size() - lineStart + 3 > 79) {
      Put(out, "\\\r\n  ");
      // The two spaces of indent already belong to the new line. At column 76 a byte and its comma
      // still fit and reach 79; the next byte then breaks, and the backslash takes column 80.
      lineStart = out.size() - 2;
    }
    out.push_back(static_cast<char16_t>(kDigits[data[i] >> 4]));
    out.push_back(static_cast<char16_t>(kDigits[data[i] & 15]));
    if (i + 1 < size) out.push_back(u',');
  }
}

// Picks the readable form only where it gives back the same type and bytes; everything else falls
// through to hex. A REG_SZ without its terminator becomes hex(1), and a REG_DWORD that is not four
// bytes long becomes hex(4).
void PutValue(std::u16string& out, const std::string& name, DWORD type, const BYTE* data, size_t size) {
  const size_t lineStart = out.size();
  if (name.empty()) out.push_back(u'@');
  else PutQuoted(out, Units(name));
  out.push_back(u'=');
  std::u16string text;
  if (type == REG_SZ && PlainString(data, size, text)) {
    PutQuoted(out, text);
  } else if (type == REG_DWORD && size == 4) {
    char buf[24];
    // The stored bytes are little-endian: 2a 01 00 00 is written as dword:0000012a. The top byte
    // is cast before its shift so that it cannot run into the sign bit of an int.
    const DWORD v = static_cast<DWORD>(data[0] | (data[1] << 8) | (data[2] << 16)) | (static_cast<DWORD>(data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
    Put(out, buf);
  } else {
    char buf[24];
    if (type == REG_BINARY) std::snprintf(buf, sizeof buf, "hex:");
    else std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
    Put(out, buf);
    PutHex(out, lineStart, data, size);
  }
  Put(out, "\r\n");
}

struct Key {
  std::int64_t id;
  std::u16string path;
};

// Goes on after short writes and interrupted calls until every byte is out. A write that returns 0
// counts as EIO, as retrying it could loop for ever.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// On a non-zero result `out` may hold part of the text, so callers must drop it.
int RegExportText(std::wstring_view keyPath, std::u16string& out) {
  out.clear();
  regdb::Locked l;
  if (l.error()) return EIO;
  Db& db = l.db();
  // One read transaction: the text shows one state of the store.
  if (sqlite3_exec(db.raw(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return EIO;
  // Declared after the lock guard, so it is destroyed first and the transaction ends while the
  // lock is still held. The statements live in inner scopes and are reset before the COMMIT on
  // every way out.
  struct EndRead {
    Db& db;
    ~EndRead() { sqlite3_exec(db.raw(), "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{db};

  Key root{regdb::kRootKeyId, u"HKEY_CURRENT_USER"};
  std::wstring_view rest = keyPath;
  while (!rest.empty()) {
    const size_t cut = rest.find(L'\\');
    const std::wstring_view part = rest.substr(0, cut);
    // Empty parts are skipped, so a doubled or trailing backslash in the path does no harm here.
    if (!part.empty()) {
      Stmt s = db.Prepare("SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2");
      s.Bind(1, root.id);
      s.Bind(2, regdb::Fold(WideToUtf8(part)));
      const int rc = s.Step();
      if (rc == SQLITE_DONE) return ENOENT;
      if (rc != SQLITE_ROW) return EIO;
      root.id = s.Int(0);
      root.path += u'\\';
      // The path takes the spelling held in the store, not the caller's: asking for "software"
      // prints "Software" if the key was created that way.
      root.path += Units(s.Text(1));
    }
    if (cut == std::wstring_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  // Every key below the root, grouped by parent in name order.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> children;
  {
    // The recursive query gathers the whole subtree by id, leaving out the starting key. Sorting
    // by parent and then by folded name means each vector in `children` is already in output
    // order.
    Stmt s = db.Prepare(
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
        "SELECT id, parent, name FROM keys WHERE id IN sub AND id <> ?1 ORDER BY parent, fold, id");
    s.Bind(1, root.id);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) children[s.Int(1)].emplace_back(s.Int(0), s.Text(2));
    if (rc != SQLITE_DONE) return EIO;
  }

  Put(out, "Windows Registry Editor Version 5.00\r\n\r\n");
  std::vector<Key> stack{root};
  while (!stack.empty()) {
    // The key is taken out before the pop, because the pushes further down may move the stack's
    // storage.
    const Key key = std::move(stack.back());
    stack.pop_back();
    for (char16_t c : key.path)
      if (c == u'\r' || c == u'\n') return EINVAL;  // a key line holds no line break
    out.push_back(u'[');
    out += key.path;
    Put(out, "]\r\n");
    // Ordering by id gives the order in which values were first stored; an update by import keeps
    // the row's id and so its place in the text.
    Stmt s = db.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    s.Bind(1, key.id);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
      PutValue(out, s.Text(0), static_cast<DWORD>(s.Int(1)), static_cast<const BYTE*>(s.Blob(2)), s.Bytes(2));
    if (rc != SQLITE_DONE) return EIO;
    Put(out, "\r\n");
    const auto it = children.find(key.id);
    if (it == children.end()) continue;
    // Children are pushed last to first so that the first is popped next. With children a and b,
    // and a1 under a, the blocks come out as parent, a, a1, b.
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) stack.push_back(Key{c->first, key.path + u"\\" + Units(c->second)});
  }
  return 0;
}

// The text is complete and the store lock released before any file is touched, so a failed export
// of the tree leaves no temporary file behind.
int ExportRegFile(std::wstring_view keyPath, const std::wstring& file) {
  std::u16string text;
  if (const int e = RegExportText(keyPath, text)) return e;
  std::string bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes.push_back('\xFF');
  bytes.push_back('\xFE');
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  const std::string target = WideToUtf8(file);
  if (target.empty()) return ENOENT;
  // The temporary name lies in the target's own folder because rename cannot cross file systems.
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  // The file stays readable by its owner alone (mkstemp's 0600): the tree holds the service keys.
  int e = WriteAll(fd, bytes.data(), bytes.size());
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file. From here on the first error is the one kept.
  if (!e && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && !e) e = errno;
  if (!e && ::rename(temp.c_str(), target.c_str()) != 0) e = errno;
  if (e) {
    ::unlink(temp.c_str());
    return e;
  }
  const size_t slash = target.rfind('/');
  // "/a/b.reg" gives "/a", "/b.reg" gives "/", and a bare "b.reg" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  // Flushing the folder makes the rename itself durable. It is best effort: the new file is
  // already in place, so a failure here is not reported.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace plat
