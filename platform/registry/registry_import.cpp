// A .reg file read back into the store: the whole text parsed into a list of operations first,
// each key checked against the allowed root, then every operation in one write transaction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
using regdb::Fold;
using regdb::Stmt;

// One step for Apply, in file order, and the order matters: a value step acts on the key that the
// latest key step opened. Apply reads the `key` index only for the two key kinds.
struct Op {
  enum Kind { kKey, kDeleteKey, kValue, kDeleteValue } kind;
  size_t key;  // index into the parsed key paths
  // Empty for the default value, written as @ in the file.
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Parsed {
  // Each key line adds its own entry, even when it repeats an earlier path.
  std::vector<std::vector<std::string>> keys;  // UTF-8 parts below HKEY_CURRENT_USER
  std::vector<Op> ops;
};

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// -1 marks a character that is no hex digit, so callers must test for it before shifting.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Folds ASCII letters only, as regdb::Fold does. The two must agree: if this one matched more, a
// path could pass the root check here and yet name a different key in the store.
bool EqualFold(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

// Stricter than the path walk in RegExportText: an empty part refuses the whole path, so "A\\B"
// with two backslashes, a trailing backslash and an empty path all fail, as does a part over 255
// characters.
bool SplitKeyPath(std::wstring_view path, std::vector<std::wstring>& parts) {
  parts.clear();
  while (true) {
    const size_t cut = path.find(L'\\');
    const std::wstring_view part = path.substr(0, cut);
    if (part.empty() || part.size() > 255) return false;
    parts.emplace_back(part);
    if (cut == std::wstring_view::npos) return true;
    path.remove_prefix(cut + 1);
  }
}

// A quoted text at `s` (starting with '"'); the rest after the closing quote in `rest`.
bool ParseQuoted(std::wstring_view s, std::wstring& out, std::wstring_view& rest) {
  out.clear();
  // Starts at 1 to step over the opening quote.
  for (size_t i = 1; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c == L'"') {
      rest = s.substr(i + 1);
      return true;
    }
    if (c == L'\0') return false;
    if (c != L'\\') {
      out.push_back(c);
      continue;
    }
    // A backslash takes the next character with it, so an escaped quote does not end the text. One
    // at the very end has nothing to escape and fails.
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case L'\\': out.push_back(L'\\'); break;
      case L'"': out.push_back(L'"'); break;
      case L'r': out.push_back(L'\r'); break;
      case L'n': out.push_back(L'\n'); break;
      default: return false;
    }
  }
  return false;  // no closing quote
}

bool ParseHexList(std::wstring_view s, std::vector<BYTE>& out) {
  out.clear();
  s = Trim(s);
  // An empty list is a valid value of zero bytes; export writes such data as a bare "hex:" or
  // "hex(n):" prefix.
  if (s.empty()) return true;
  while (true) {
    const size_t comma = s.find(L',');
    const std::wstring_view token = Trim(s.substr(0, comma));
    // Every byte needs exactly two digits. "0a, ff" gives 0a ff, while "0a," fails because an
    // empty token follows the comma.
    if (token.size() != 2) return false;
    const int hi = HexDigit(token[0]), lo = HexDigit(token[1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi << 4 | lo));
    if (comma == std::wstring_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// REGEDIT4 kept expandable and multi-string data in the 8-bit code page (UTF-8 here).
std::vector<BYTE> WidenLegacyStrings(const std::vector<BYTE>& bytes) {
  std::vector<BYTE> out;
  size_t start = 0;
  // Runs one step past the end so that a last piece without a NUL is converted too. Whole pieces
  // are decoded rather than single bytes, since a character may take several. 61 00 62 00 00
  // becomes 61 00 00 00 62 00 00 00 00 00, keeping the empty string that closes a multi-string.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0) continue;
    const std::string piece(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
    if (i < bytes.size() || !piece.empty()) {
      const std::u16string u = WideToUtf16(Utf8ToWide(piece));
      for (char16_t c : u) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
      }
      // A NUL is written only where the input had one; an unterminated last piece stays
      // unterminated.
      if (i < bytes.size()) {
        out.push_back(0);
        out.push_back(0);
      }
    }
    start = i + 1;
  }
  return out;
}

// Takes the lines after the header one at a time and collects operations without touching the
// store. It carries the current key from line to line, so lines must arrive in file order with hex
// continuations already joined.
class Parser {
 public:
  Parser(std::wstring_view allowedRoot, bool legacy) : legacy_(legacy) {
    std::wstring_view root = allowedRoot;
    while (!root.empty() && root.back() == L'\\') root.remove_suffix(1);
    if (!root.empty()) SplitKeyPath(root, root_);
  }

  // EINVAL or EACCES for a refused line, 0 for a taken one.
  int Line(std::wstring_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == L';') return 0;
    if (line.front() == L'[') return KeyLine(line);
    // True before the first key line and also after a [-key] line, as a deleted key cannot take
    // values.
    if (!haveKey_) return EINVAL;
    return ValueLine(line);
  }

  Parsed& Result() { return parsed_; }

 private:
  int KeyLine(std::wstring_view line) {
    // The line is not empty here, as Line has checked its first character. A lone "[" fails
    // because its last character is not the closing bracket.
    if (line.back() != L']') return EINVAL;
    line = line.substr(1, line.size() - 2);
    const bool remove = !line.empty() && line.front() == L'-';
    if (remove) line.remove_prefix(1);
    if (line.find(L'\0') != std::wstring_view::npos) return EINVAL;
    std::vector<std::wstring> parts;
    if (!SplitKeyPath(line, parts)) return EINVAL;
    // Only the full root name is taken, in either case; other hives and short forms get EACCES.
    if (!EqualFold(parts[0], L"HKEY_CURRENT_USER")) return EACCES;
    parts.erase(parts.begin());
    // Compared part by part rather than as a text prefix: with the root Software\App,
    // software\app\X passes and Software\Apple does not. The root key itself passes too, for
    // deletion as well.
    if (parts.size() < root_.size()) return EACCES;
    for (size_t i = 0; i < root_.size(); ++i)
      if (!EqualFold(parts[i], root_[i])) return EACCES;
    std::vector<std::string> utf8;
    utf8.reserve(parts.size());
    for (const auto& p : parts) utf8.push_back(WideToUtf8(p));
    parsed_.keys.push_back(std::move(utf8));
    const size_t index = parsed_.keys.size() - 1;
    parsed_.ops.push_back(Op{remove ? Op::kDeleteKey : Op::kKey, index, {}, REG_NONE, {}});
    haveKey_ = !remove;
    key_ = index;
    return 0;
  }

  int ValueLine(std::wstring_view line) {
    // Counts value deletions as well as settings, over the whole file; exactly kRegFileMaxValues
    // of them still pass.
    if (++values_ > kRegFileMaxValues) return EINVAL;
    std::wstring name;
    std::wstring_view rest;
    if (line.front() == L'@') {
      rest = line.substr(1);
    } else if (line.front() == L'"') {
      if (!ParseQuoted(line, name, rest)) return EINVAL;
    } else {
      return EINVAL;
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != L'=') return EINVAL;
    rest = Trim(rest.substr(1));
    Op op{Op::kValue, key_, WideToUtf8(name), REG_NONE, {}};
    if (rest == L"-") {
      op.kind = Op::kDeleteValue;
    } else if (!rest.empty() && rest.front() == L'"') {
      std::wstring text;
      std::wstring_view after;
      // Only blanks may follow the closing quote; a comment after the value refuses the file.
      if (!ParseQuoted(rest, text, after) || !Trim(after).empty()) return EINVAL;
      op.type = REG_SZ;
      op.data = RegStringBytes(text);
    } else if (rest.substr(0, 6) == L"dword:") {
      const std::wstring_view digits = rest.substr(6);
      // Eight digits fill 32 bits, so the shifts below lose nothing. Fewer are allowed: dword:1f
      // gives the bytes 1f 00 00 00, low byte first, as PutValue reads them.
      if (digits.empty() || digits.size() > 8) return EINVAL;
      DWORD v = 0;
      for (wchar_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return EINVAL;
        v = v << 4 | static_cast<DWORD>(d);
      }
      op.type = REG_DWORD;
      op.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
    } else if (rest.substr(0, 3) == L"hex") {
      std::wstring_view list;
      // substr at position 3 is valid even when the text is just "hex"; it gives an empty view,
      // which ends in EINVAL below.
      if (rest.substr(3, 1) == L":") {
        op.type = REG_BINARY;
        list = rest.substr(4);
      } else if (rest.substr(3, 1) == L"(") {
        const size_t close = rest.find(L"):");
        // The type digits begin at index 4, so a `close` of 4 means none and one above 12 means
        // more than eight, too many for a DWORD. In "hex(7):" it is 5.
        if (close == std::wstring_view::npos || close <= 4 || close > 12) return EINVAL;
        DWORD t = 0;
        for (wchar_t c : rest.substr(4, close - 4)) {
          const int d = HexDigit(c);
          if (d < 0) return EINVAL;
          t = t << 4 | static_cast<DWORD>(d);
        }
        op.type = t;
        list = rest.substr(close + 2);
      } else {
        return EINVAL;
      }
      if (!ParseHexList(list, op.data)) return EINVAL;
      // Only a REGEDIT4 file needs this; version 5 lists these types as UTF-16 bytes already.
      if (legacy_ && (op.type == REG_EXPAND_SZ || op.type == REG_MULTI_SZ)) op.data = WidenLegacyStrings(op.data);
    } else {
      return EINVAL;
    }
    if (name.find(L'\0') != std::wstring::npos) return EINVAL;
    parsed_.ops.push_back(std::move(op));
    return 0;
  }

  bool legacy_;
  // Parts of the allowed root below HKEY_CURRENT_USER. When empty, KeyLine accepts any path in
  // that hive.
  std::vector<std::wstring> root_;
  Parsed parsed_;
  // Whether a value line is allowed now; cleared by a key deletion.
  bool haveKey_ = false;
  size_t key_ = 0;
  size_t values_ = 0;
};

// The text of the file's bytes; false for an odd UTF-16 length.
bool DecodeText(std::string_view bytes, std::wstring& text) {
  // The FF FE mark alone selects UTF-16LE; without it the bytes are read as UTF-8.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2) return false;
    std::u16string u;
    u.resize((bytes.size() - 2) / 2);
    for (size_t i = 0; i < u.size(); ++i)
      u[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                   static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    text = Utf16ToWide(u);
    return true;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  text = Utf8ToWide(bytes);
  return true;
}

// `out` is assigned only once every line has been accepted, so a refused file yields no operations
// at all.
int Parse(std::wstring_view allowedRoot, std::string_view bytes, Parsed& out) {
  if (bytes.size() > kRegFileMaxBytes) return EFBIG;
  std::wstring text;
  if (!DecodeText(bytes, text)) return EINVAL;
  std::wstring_view rest = text;
  // Yields lines ended by LF or CRLF, and a last line with no ending. The views point into `text`,
  // which must stay unchanged while they are in use.
  auto nextLine = [&rest](std::wstring_view& line) {
    if (rest.empty()) return false;
    const size_t nl = rest.find(L'\n');
    line = rest.substr(0, nl);
    rest = nl == std::wstring_view::npos ? std::wstring_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    return true;
  };
  std::wstring_view line;
  // An empty file has no header line and is refused.
  if (!nextLine(line)) return EINVAL;
  if (line.size() > kRegFileMaxLineChars) return EINVAL;
  const std::wstring_view header = Trim(line);
  const bool legacy = header == L"REGEDIT4";
  if (!legacy && header != L"Windows Registry Editor Version 5.00") return EINVAL;
  Parser parser(allowedRoot, legacy);
  // Lives outside the loop body because `whole` may view it until parser.Line returns.
  std::wstring joined;
  while (nextLine(line)) {
    if (line.size() > kRegFileMaxLineChars) return EINVAL;
    std::wstring_view whole = line;
    // A hex value goes on over the lines that end in a backslash.
    const std::wstring_view trimmed = Trim(line);
    // The "=hex" test keeps other lines that end in a backslash from swallowing the line after
    // them.
    if (!trimmed.empty() && trimmed.back() == L'\\' && trimmed.find(L"=hex") != std::wstring_view::npos) {
      joined.assign(trimmed.substr(0, trimmed.size() - 1));
      bool more = true;
      while (more && nextLine(line)) {
        if (line.size() > kRegFileMaxLineChars) return EINVAL;
        std::wstring_view part = Trim(line);
        // A blank line or one without a backslash is the last to be joined; the end of the file
        // also stops the loop. `"b"=hex:01,\` followed by `  02` becomes `"b"=hex:01,02`.
        more = !part.empty() && part.back() == L'\\';
        if (more) part.remove_suffix(1);
        joined.append(part);
      }
      whole = joined;
    }
    if (const int e = parser.Line(whole)) return e;
  }
  out = std::move(parser.Result());
  return 0;
}

// Creates the key path from the root; its id, or -1 on a store error.
std::int64_t CreatePath(Db& db, const std::vector<std::string>& parts) {
  std::int64_t id = regdb::kRootKeyId;
  for (const auto& part : parts) {
    const std::string fold = Fold(part);
    // Lookup is by folded name, so a key that exists in another case is reused and keeps its
    // stored spelling.
    Stmt find = db.Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    find.Bind(1, id);
    find.Bind(2, fold);
    const int rc = find.Step();
    if (rc == SQLITE_ROW) {
      id = find.Int(0);
      continue;
    }
    if (rc != SQLITE_DONE) return -1;
    Stmt ins = db.Prepare("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    ins.Bind(1, id);
    ins.Bind(2, part);
    ins.Bind(3, fold);
    if (ins.Step() != SQLITE_DONE) return -1;
    // The new row becomes the parent of the next part. The id must be read before any other insert
    // on this connection replaces it.
    id = sqlite3_last_insert_rowid(db.raw());
  }
  return id;
}

// The key's id; 0 when it does not exist, -1 on a store error.
std::int64_t FindPath(Db& db, const std::vector<std::string>& parts) {
  std::int64_t id = regdb::kRootKeyId;
  for (const auto& part : parts) {
    Stmt find = db.Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    find.Bind(1, id);
    // The folded text is a temporary, which is fine because Bind has SQLite copy it.
    find.Bind(2, Fold(part));
    const int rc = find.Step();
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return -1;
    id = find.Int(0);
  }
  return id;
}

bool DeleteTree(Db& db, std::int64_t id) {
  // Values go first: the query finds the subtree through the keys table, so once the keys were
  // gone their values could no longer be reached.
  Stmt v = db.Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM vals WHERE key IN sub");
  v.Bind(1, id);
  if (v.Step() != SQLITE_DONE) return false;
  // Row 1 is kept even when the whole hive is deleted, because CreatePath and FindPath start from
  // that id without looking it up.
  Stmt k = db.Prepare(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
      "DELETE FROM keys WHERE id IN sub AND id <> 1");
  k.Bind(1, id);
  return k.Step() == SQLITE_DONE;
}

bool Apply(Db& db, const Parsed& parsed) {
  // 0 stands for no current key. The parser refuses values after a deletion, so no value step runs
  // while it is 0.
  std::int64_t current = 0;
  for (const Op& op : parsed.ops) {
    switch (op.kind) {
      case Op::kKey:
        // A key line creates its key, and any missing parents, even if no values follow.
        current = CreatePath(db, parsed.keys[op.key]);
        if (current < 0) return false;
        break;
      case Op::kDeleteKey: {
        const std::int64_t id = FindPath(db, parsed.keys[op.key]);
        if (id < 0) return false;
        // Deleting a key that does not exist counts as done.
        if (id > 0 && !DeleteTree(db, id)) return false;
        current = 0;
        break;
      }
      case Op::kValue: {
        const std::string fold = Fold(op.name);
        {
          // A value that already holds these bytes is left as it is: no page is written for it.
          Stmt same = db.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
          same.Bind(1, current);
          same.Bind(2, fold);
          const int rc = same.Step();
          // The bytes are compared only when there are some, as the blob pointer of an empty value
          // may be null. The `break` leaves the switch, so the write below is skipped.
          if (rc == SQLITE_ROW && static_cast<DWORD>(same.Int(0)) == op.type && same.Bytes(1) == op.data.size() &&
              (op.data.empty() || std::memcmp(same.Blob(1), op.data.data(), op.data.size()) == 0))
            break;
          if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
        }
        // By now the lookup statement has left its scope and been reset. On a conflict only type
        // and data change: if "Path" is stored and the file says "PATH", the row keeps its name
        // and id.
        Stmt s = db.Prepare(
            "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        s.Bind(1, current);
        s.Bind(2, op.name);
        s.Bind(3, fold);
        s.Bind(4, static_cast<std::int64_t>(op.type));
        s.BindBlob(5, op.data.data(), op.data.size());
        if (s.Step() != SQLITE_DONE) return false;
        break;
      }
      case Op::kDeleteValue: {
        Stmt s = db.Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        s.Bind(1, current);
        s.Bind(2, Fold(op.name));
        // A value that is not there deletes no rows and still ends in SQLITE_DONE, so it is no
        // error.
        if (s.Step() != SQLITE_DONE) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace

int RegImportBytes(std::wstring_view allowedRoot, std::string_view bytes) {
  Parsed parsed;
  // Parsing comes before the lock, so a refused file never opens or blocks the store.
  if (const int e = Parse(allowedRoot, bytes, parsed)) return e;
  regdb::Locked l;
  if (l.error()) return EIO;
  Db& db = l.db();
  // Takes SQLite's write lock at once, so no other process can change the store between the
  // lookups and writes in Apply.
  if (db.Begin() != SQLITE_OK) return EIO;
  if (!Apply(db, parsed)) {
    db.Rollback();
    return EIO;
  }
  // Commit rolls back by itself on failure, so no transaction stays open for the next user of the
  // connection.
  return db.Commit() == SQLITE_OK ? 0 : EIO;
}

int ImportRegFile(std::wstring_view allowedRoot, const std::wstring& file) {
  const int fd = ::open(WideToUtf8(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // Saved first, since close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  if (static_cast<unsigned long long>(st.st_size) > kRegFileMaxBytes) {
    ::close(fd);
    return EFBIG;
  }
  // One byte past the limit is asked for, so a file that grew since fstat is still refused.
  std::string bytes(kRegFileMaxBytes + 1 < static_cast<size_t>(st.st_size) + 1 ? kRegFileMaxBytes + 1
                                                                                 : static_cast<size_t>(st.st_size) + 1,
                    '\0');
  size_t got = 0;
  // read may return less than asked for, so it is repeated until the buffer is full or the file
  // ends; an interrupted call is retried.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Cuts off the unread tail, whose zero bytes would otherwise be parsed as text. Parse checks the
  // size again, so a full buffer of kRegFileMaxBytes + 1 ends in EFBIG.
  bytes.resize(got);
  return RegImportBytes(allowedRoot, bytes);
}

}  // namespace plat
