// Dialog templates in the classic binary layout, and the program's registered dialog
// resources.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/text/text.h"
#include "platform/window/dialog_core.h"

namespace plat::detail {
namespace {

// Reads dialog templates into a DialogLayout, writes classic ones, and keeps registered template
// bytes by id under a mutex. Reader is a bounds-checked cursor whose failure sticks: after a read
// past the end, Take yields zeros and Ok stays false, so the parser can read a run of fields and
// test once. DialogTemplateWriter emits fields in the order ParseDialogTemplate reads them, a
// header and then items on 4-byte boundaries, so a change to one side needs the same change on the
// other.
class Reader {
 public:
  Reader(const std::uint8_t* base, size_t size) : base_(base), size_(size) {}
  bool Ok() const { return ok_; }
  size_t Offset() const { return pos_; }
  template <class T>
  T Take() {
    T v{};
    // The position never passes the size, so the subtraction cannot wrap. With size 10 and
    // position 8, a DWORD fails because only 2 bytes remain.
    if (!ok_ || size_ - pos_ < sizeof(T)) {
      ok_ = false;
      return v;
    }
    // Copying instead of casting the pointer allows fields at unaligned addresses.
    std::memcpy(&v, base_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  void AlignTo4() {
    // Rounds up to a multiple of 4 counted from the template's start: 5 becomes 8, and 8 stays 8.
    const size_t aligned = (pos_ + 3) & ~static_cast<size_t>(3);
    if (aligned > size_) {
      // Padding may be missing after the last item.
      pos_ = size_;
      return;
    }
    pos_ = aligned;
  }
  std::wstring String() {
    std::u16string s;
    for (;;) {
      const auto c = Take<std::uint16_t>();
      // A string with no terminator runs into the end of the buffer; it returns what was gathered,
      // with Ok now false.
      if (!ok_ || c == 0) break;
      s.push_back(static_cast<char16_t>(c));
    }
    return Utf16ToWide(s);
  }
  // A string or an ordinal (0xFFFF followed by a number); an ordinal comes back in `ordinal`.
  std::wstring StringOrOrdinal(WORD& ordinal, bool& isOrdinal) {
    isOrdinal = false;
    ordinal = 0;
    if (!ok_ || size_ - pos_ < 2) {
      ok_ = false;
      return {};
    }
    std::uint16_t first;
    // Looks at the first unit without moving on, so that String still finds it when it turns out
    // to be ordinary text.
    std::memcpy(&first, base_ + pos_, 2);
    if (first == 0xFFFF) {
      pos_ += 2;
      ordinal = Take<std::uint16_t>();
      isOrdinal = true;
      return {};
    }
    return String();
  }
  void Skip(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }
  // Points into the caller's buffer, so it is good only as long as that buffer.
  const std::uint8_t* Here() const { return base_ + pos_; }

 private:
  const std::uint8_t* base_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::mutex g_resourceMutex;
std::map<int, std::vector<std::uint8_t>>& Resources() {
  // Allocated once and not freed, so the table remains usable while other static objects are being
  // destroyed.
  static auto* table = new std::map<int, std::vector<std::uint8_t>>();
  return *table;
}

}  // namespace

const wchar_t* ControlClassForAtom(WORD atom) {
  switch (atom) {
    case kDialogClassButton: return L"BUTTON";
    case kDialogClassEdit: return L"EDIT";
    case kDialogClassStatic: return L"STATIC";
    case kDialogClassListBox: return L"LISTBOX";
    case kDialogClassComboBox: return L"COMBOBOX";
    default: return nullptr;
  }
}

// Accepts the classic and the extended layout. On false, `out` may already hold part of the
// dialog, so it is meaningful only after true.
bool ParseDialogTemplate(const std::uint8_t* bytes, size_t size, DialogLayout& out) {
  if (!bytes) return false;
  Reader r(bytes, size);
  std::uint16_t head[2];
  if (size < 4) return false;
  std::memcpy(head, bytes, 4);
  // The extended layout starts with the words 1 and 0xFFFF, where the classic one has its style.
  // The words are copied out directly, so the reader is still at offset 0 for a classic template.
  // The extended layout also puts the extended style before the style.
  const bool extended = head[0] == 1 && head[1] == 0xFFFF;
  out = DialogLayout{};
  WORD count = 0;
  if (extended) {
    r.Skip(4);
    r.Take<DWORD>();  // help id
    out.exStyle = r.Take<DWORD>();
    out.style = r.Take<DWORD>();
  } else {
    out.style = r.Take<DWORD>();
    out.exStyle = r.Take<DWORD>();
  }
  count = r.Take<WORD>();
  out.x = r.Take<short>();
  out.y = r.Take<short>();
  out.cx = r.Take<short>();
  out.cy = r.Take<short>();
  WORD ordinal = 0;
  bool isOrdinal = false;
  const std::wstring menu = r.StringOrOrdinal(ordinal, isOrdinal);
  if (!menu.empty() || isOrdinal) return false;  // dialogs with menus are not made
  const std::wstring cls = r.StringOrOrdinal(ordinal, isOrdinal);
  if (!cls.empty() || isOrdinal) return false;   // only the standard dialog class
  out.title = r.String();
  // The font block exists only with this bit; reading it otherwise would consume the first item's
  // bytes.
  if (out.style & DS_SETFONT) {
    out.hasFont = true;
    out.pointSize = r.Take<WORD>();
    if (extended) {
      out.weight = r.Take<WORD>();
      out.italic = r.Take<std::uint8_t>() != 0;
      r.Take<std::uint8_t>();  // character set
    }
    out.face = r.String();
  }
  if (!r.Ok()) return false;
  for (WORD i = 0; i < count; ++i) {
    r.AlignTo4();
    DialogItemLayout item;
    if (extended) {
      r.Take<DWORD>();  // help id
      item.exStyle = r.Take<DWORD>();
      item.style = r.Take<DWORD>();
    } else {
      item.style = r.Take<DWORD>();
      item.exStyle = r.Take<DWORD>();
    }
    item.x = r.Take<short>();
    item.y = r.Take<short>();
    item.cx = r.Take<short>();
    item.cy = r.Take<short>();
    // The id takes 4 bytes in the extended layout and 2 in the classic one; a wrong width would
    // shift every later field.
    item.id = extended ? r.Take<DWORD>() : r.Take<WORD>();
    item.className = r.StringOrOrdinal(item.classAtom, isOrdinal);
    if (!isOrdinal) item.classAtom = 0;
    WORD textOrdinal = 0;
    // Text given as an ordinal is read past but not kept, leaving the item's text empty.
    item.text = r.StringOrOrdinal(textOrdinal, isOrdinal);
    const WORD extra = r.Take<WORD>();
    if (!r.Ok()) return false;
    // A count of 6 means 4 bytes of data in the classic layout and 6 in the extended one.
    if (extra) {
      // The count includes itself in the classic layout.
      const size_t n = extended ? extra : (extra >= 2 ? extra - 2u : 0u);
      // The start is noted before Skip moves on, and the bytes are copied only after Skip has
      // shown that all n exist.
      const std::uint8_t* data = r.Here();
      r.Skip(n);
      if (!r.Ok()) return false;
      item.creationData.assign(data, data + n);
    }
    if (item.classAtom == 0 && item.className.empty()) return false;
    out.items.push_back(std::move(item));
  }
  return r.Ok();
}

// Hands out a copy, so the caller can parse it without the lock while another thread registers the
// same id again.
bool FindDialogResource(int id, std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  auto it = Resources().find(id);
  if (it == Resources().end()) return false;
  bytes = it->second;
  return true;
}

}  // namespace plat::detail

namespace plat {

// The bytes are copied, so the caller's buffer may go away afterwards. A second registration under
// the same id replaces the first.
void RegisterDialogResource(int id, const void* bytes, size_t size) {
  if (!bytes) return;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::lock_guard<std::mutex> lock(detail::g_resourceMutex);
  detail::Resources()[id].assign(p, p + size);
}

bool HasDialogResource(int id) {
  std::lock_guard<std::mutex> lock(detail::g_resourceMutex);
  return detail::Resources().count(id) != 0;
}

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Writes UTF-16 units, so a character beyond the 16-bit range takes two of them, then a zero unit.
void PutString(std::vector<std::uint8_t>& b, const std::wstring& s) {
  for (char16_t c : WideToUtf16(s)) Put16(b, static_cast<std::uint16_t>(c));
  Put16(b, 0);
}

}  // namespace

DialogTemplateWriter::DialogTemplateWriter(DWORD style, short x, short y, short cx, short cy,
                                           const std::wstring& title, WORD pointSize, const std::wstring& face) {
  // A face name turns the font bit on, and the block below follows the bit, not the name. That
  // keeps the flag and the bytes in step even when the caller sets the bit with an empty face.
  if (!face.empty()) style |= DS_SETFONT;
  Put32(bytes_, style);
  Put32(bytes_, 0);
  Put16(bytes_, 0);  // item count, counted by Add
  Put16(bytes_, static_cast<std::uint16_t>(x));
  Put16(bytes_, static_cast<std::uint16_t>(y));
  Put16(bytes_, static_cast<std::uint16_t>(cx));
  Put16(bytes_, static_cast<std::uint16_t>(cy));
  Put16(bytes_, 0);  // no menu
  Put16(bytes_, 0);  // the standard dialog class
  PutString(bytes_, title);
  if (style & DS_SETFONT) {
    Put16(bytes_, pointSize);
    PutString(bytes_, face);
  }
}

void DialogTemplateWriter::Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                               const std::wstring& text) {
  AddItem(style, x, y, cx, cy, id, classAtom, std::wstring(), text);
}

void DialogTemplateWriter::AddNamed(DWORD style, short x, short y, short cx, short cy, WORD id,
                                    const std::wstring& className, const std::wstring& text) {
  AddItem(style, x, y, cx, cy, id, 0, className, text);
}

void DialogTemplateWriter::AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                                   const std::wstring& className, const std::wstring& text) {
  while (bytes_.size() % 4) bytes_.push_back(0);
  Put32(bytes_, style);
  Put32(bytes_, 0);
  Put16(bytes_, static_cast<std::uint16_t>(x));
  Put16(bytes_, static_cast<std::uint16_t>(y));
  Put16(bytes_, static_cast<std::uint16_t>(cx));
  Put16(bytes_, static_cast<std::uint16_t>(cy));
  Put16(bytes_, id);
  // With no class name, the marker 0xFFFF announces that a number follows, which is the form
  // StringOrOrdinal recognises.
  if (className.empty()) {
    Put16(bytes_, 0xFFFF);
    Put16(bytes_, classAtom);
  } else {
    PutString(bytes_, className);
  }
  PutString(bytes_, text);
  Put16(bytes_, 0);  // no creation data
  // The header's two 4-byte styles put the item count at bytes 8 and 9. It is raised in place,
  // with the carry: 255 (FF 00) becomes 256 (00 01).
  const std::uint16_t count = static_cast<std::uint16_t>(bytes_[8] | (bytes_[9] << 8)) + 1;
  bytes_[8] = static_cast<std::uint8_t>(count & 0xFF);
  bytes_[9] = static_cast<std::uint8_t>(count >> 8);
}

}  // namespace plat
