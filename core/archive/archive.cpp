/*
 * Opens an archive from a path or from memory and serves its items through one backend, either the
 * library's or one of the viewer's own readers. Opening by path first reads the signature, then
 * tries the library, and falls back to an own reader when the library does not take the format.
 * The backend, the name map, the password and the path are stored only once an open has succeeded,
 * so a failed open leaves the archive closed. Calls into a backend that may do real work are
 * mostly wrapped in a BackendCallScope, which is released before a password is asked for.
 */
#include "core/archive/archive.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/archive/backend.h"
#include "core/archive/debug_output.h"
#include "core/archive/native_backends.h"
#include "core/archive/password_callback.h"
#include "core/archive/positional_file.h"
#include "core/archive/vzl_backend.h"
#include "core/archive/zip_head_reader.h"
#include "core/base/hooks.h"

namespace vrellarc {

using detail::BackendCallScope;
using detail::IBackend;
using detail::VzlBackend;

// A null `backend` means closed. `nameMap` leads from an item's path to its position in the
// backend's list, which is not the same as ArchiveItem::index. `emptyItem` is what Item returns a
// reference to when there is nothing at the position asked for.
struct Archive::Impl {
  std::unique_ptr<IBackend> backend;
  std::unordered_map<std::wstring, int> nameMap;
  std::wstring password;
  ArchiveItem emptyItem;
  std::wstring archivePath;
  std::unique_ptr<detail::ZipHeadReader> headReader;
  bool headReaderTried = false;
};

namespace {

constexpr int kMaxPasswordAttempts = 5;
constexpr std::uint64_t kProbePreferredBytes = 4096;

// clear() alone would leave the characters in the buffer, and explicit_bzero is a write the
// compiler may not drop.
void Wipe(std::wstring& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size() * sizeof(wchar_t));
  s.clear();
}

// The text after the last '.', lower-cased; empty when none or when a separator follows.
std::wstring LowerExtensionOf(const std::wstring& path) {
  // "a/B.EGG" gives "egg". For "a.b/c" the text after the dot is "b/c", and its separator shows
  // that the dot belongs to a folder.
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  std::wstring ext = path.substr(dot + 1);
  if (ext.find_first_of(L"\\/") != std::wstring::npos) return {};
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext;
}

// Archive is a file that starts with the ALZ header; Piece starts with a BLZ or CLZ record
// instead. Only Archive selects the viewer's own ALZ reader.
enum class AlzMagic { None, Archive, Piece };

AlzMagic ReadAlzMagic(const detail::PositionalFile& file) {
  std::uint8_t m[4];
  if (!file.IsOpen() || !file.ReadAt(0, m, 4)) return AlzMagic::None;
  if (std::memcmp(m, "ALZ\x01", 4) == 0) return AlzMagic::Archive;
  if (std::memcmp(m, "BLZ\x01", 4) == 0) return AlzMagic::Piece;
  if (std::memcmp(m, "CLZ", 3) == 0 && m[3] >= 1 && m[3] <= 3) return AlzMagic::Piece;
  return AlzMagic::None;
}

bool StartsWithAlzMagic(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return false;
  if (std::memcmp(data, "ALZ\x01", 4) == 0 || std::memcmp(data, "BLZ\x01", 4) == 0) return true;
  return std::memcmp(data, "CLZ", 3) == 0 && data[3] >= 1 && data[3] <= 3;
}

// The hook is read on the first call and kept for the life of the process.
long StallMs() {
  static const long ms = detail::ParseBounded(vrellcore::HookText(vrellcore::Hook::ArcStallMs), 1, 600000);
  return ms;
}

void ApplyStallHook() {
  const long ms = StallMs();
  if (ms <= 0) return;
  detail::DebugOutput("[VrellArc] injected stall %ld ms (#109 hook)\n", ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// emplace does not replace, so of several items with the same path the first is the one found by
// name. Call it after `backend` has been set.
void RebuildNameMap(Archive::Impl& impl) {
  impl.nameMap.clear();
  const size_t count = impl.backend ? impl.backend->ItemCount() : 0;
  impl.nameMap.reserve(count);
  for (size_t i = 0; i < count; ++i) impl.nameMap.emplace(impl.backend->Item(i)->path, static_cast<int>(i));
}

// The item whose extraction tells whether the password in hand is right.
const ArchiveItem* ChooseProbe(IBackend& b) {
  // Prefers the first encrypted item of at most 4096 bytes, then the smallest encrypted one; empty
  // items prove nothing and are passed over. Encrypted sizes 9000, 3000 and 100 pick 3000; 9000
  // and 5000 pick 5000.
  const ArchiveItem* firstSmallEncrypted = nullptr;
  const ArchiveItem* smallestEncrypted = nullptr;
  const ArchiveItem* smallest = nullptr;
  for (size_t i = 0; i < b.ItemCount(); ++i) {
    const ArchiveItem* it = b.Item(i);
    if (it->size == 0) continue;
    if (it->encrypted) {
      if (!firstSmallEncrypted && it->size <= kProbePreferredBytes) firstSmallEncrypted = it;
      if (!smallestEncrypted || it->size < smallestEncrypted->size) smallestEncrypted = it;
    }
    if (!smallest || it->size < smallest->size) smallest = it;
  }
  if (firstSmallEncrypted) return firstSmallEncrypted;
  if (smallestEncrypted) return smallestEncrypted;
  // The archive can report encryption with no item marked as encrypted; the smallest item then
  // serves as the probe.
  if (b.IsEncrypted()) return smallest;
  return nullptr;
}

// What the file's first bytes say before any library sees it: an ALZ signature, and whether
// an ALZ file would be unsafe for the library's reader.
struct AlzSniff {
  AlzMagic magic = AlzMagic::None;
  bool hazardous = false;
};

// A file that cannot be opened here yields no signature and no hazard, so the library still gets
// to try it and report its own result. The record walk runs for the .alz extension or for any of
// the signatures.
AlzSniff SniffAlz(const std::wstring& path, const std::wstring& ext) {
  AlzSniff sniff;
  BackendCallScope call;
  detail::PositionalFile file;
  if (file.Open(path)) {
    sniff.magic = ReadAlzMagic(file);
    if (ext == L"alz" || sniff.magic != AlzMagic::None) sniff.hazardous = !detail::IsAlzSafeForLibrary(file);
  }
  return sniff;
}

// How the library open ended: opened; not its format, so the viewer's own readers may try;
// or refused with its result (a password not given or a fault), `current` wiped.
enum class LibraryOpen { Opened, NotItsFormat, Refused };

// Opens the file through the library, asking for a password (when allowed) as often as the
// library wants one, up to kMaxPasswordAttempts; `current` holds the password in use.
LibraryOpen OpenWithLibrary(VzlBackend& backend, const std::wstring& path, std::wstring& current, bool askPassword,
                            ArchiveResult& result) {
  // Attempts run from 0 to 5, so the library is tried at most six times, with up to five prompts
  // between.
  for (int attempt = 0;; ++attempt) {
    {
      BackendCallScope call;
      if (attempt == 0) ApplyStallHook();
      // Each attempt starts from a closed backend, so a new handle is never adopted over an
      // earlier one.
      backend.Close();
      VZL_Archive_t* h = nullptr;
      result = detail::OpenLibraryHandle(path, current.empty() ? nullptr : current.c_str(), &h);
      if (result == ArchiveResult::Ok) {
        backend.AdoptHandle(h, path);
        backend.LoadItems(nullptr);
      }
    }
    if (result == ArchiveResult::Ok) return LibraryOpen::Opened;
    if (result == ArchiveResult::PasswordRequired || result == ArchiveResult::WrongPassword) {
      // `result` keeps the library's own answer, PasswordRequired or WrongPassword, and the caller
      // returns it.
      if (!askPassword || attempt >= kMaxPasswordAttempts) {
        Wipe(current);
        return LibraryOpen::Refused;
      }
      std::wstring answer;
      // The call scope above has ended by now, so it is not held while the user types.
      if (!RequestPassword(path, attempt, answer)) {
        Wipe(answer);
        Wipe(current);
        return LibraryOpen::Refused;
      }
      Wipe(current);
      current = std::move(answer);
      continue;
    }
    // `current` is left as it is on this path; Open wipes it after trying its own readers.
    if (result == ArchiveResult::Failed || result == ArchiveResult::Unsupported) return LibraryOpen::NotItsFormat;
    Wipe(current);
    return LibraryOpen::Refused;
  }
}

// The viewer's own reader for a file the library did not open: ALZ by its signature, EGG by
// its extension (never for a hazardous file). Null when neither applies or its open fails.
std::unique_ptr<IBackend> OpenNativeBackend(const std::wstring& path, const std::wstring& ext, const AlzSniff& sniff) {
  std::unique_ptr<IBackend> native;
  // The hazard flag is not consulted for an ALZ signature: it bars the library, and this reader is
  // the alternative.
  if (sniff.magic == AlzMagic::Archive) {
    native = std::make_unique<detail::AlzBackend>();
  } else if (!sniff.hazardous && ext == L"egg") {
    native = std::make_unique<detail::EggBackend>();
  } else {
    return nullptr;
  }
  ArchiveResult nr;
  {
    BackendCallScope call;
    nr = native->Open(path, nullptr, nullptr);
  }
  if (nr != ArchiveResult::Ok) return nullptr;
  return native;
}

// The password checked by extracting one small entry (encrypted ones first), asking again
// while the entry cannot be read, up to kMaxPasswordAttempts. Ok without a probe entry or
// once it reads (or fails for a reason other than its password); otherwise the failure,
// with `current` wiped.
ArchiveResult ConfirmPasswordByProbe(VzlBackend& backend, const std::wstring& path, std::wstring& current) {
  const ArchiveItem* probe = ChooseProbe(backend);
  if (!probe) return ArchiveResult::Ok;
  const std::uint32_t probeIndex = probe->index;
  for (int attempt = 0;; ++attempt) {
    Buffer bytes;
    ArchiveResult pr;
    {
      BackendCallScope call;
      pr = backend.Extract(probeIndex, bytes, nullptr);
    }
    // Relies on the order of ArchiveResult: values from Unsupported upwards count as failures that
    // another password would not cure, so the open goes on.
    if (pr == ArchiveResult::Ok || static_cast<int>(pr) >= static_cast<int>(ArchiveResult::Unsupported))
      return ArchiveResult::Ok;
    if (attempt >= kMaxPasswordAttempts) {
      Wipe(current);
      return ArchiveResult::WrongPassword;
    }
    std::wstring answer;
    if (!RequestPassword(path, attempt, answer)) {
      Wipe(answer);
      Wipe(current);
      return ArchiveResult::PasswordRequired;
    }
    Wipe(current);
    current = std::move(answer);
    // The backend needs the new password for the next extraction, and `current` carries the same
    // one back to Open, which stores it.
    backend.SetPassword(current.c_str());
  }
}

}  // namespace

Archive::Archive() : impl_(new Impl()) {}

Archive::~Archive() { DeleteImpl(impl_); }

void Archive::DeleteImpl(Impl* impl) {
  if (!impl) return;
  Wipe(impl->password);
  delete impl;
}

// Returns the object to its initial state so that it can be opened again. Clearing
// `headReaderTried` gives the next archive its own attempt at a head reader.
void Archive::Close() {
  Impl& m = *impl_;
  if (m.backend) {
    m.backend->Close();
    m.backend.reset();
  }
  m.nameMap.clear();
  m.headReader.reset();
  m.headReaderTried = false;
  m.archivePath.clear();
  Wipe(m.password);
}

// Close runs before the arguments are read, so `path` and `password` must not refer to this
// object's own ArchivePath() or Password(), which it clears.
ArchiveResult Archive::Open(const std::wstring& path, const wchar_t* password, bool askPassword) {
  Close();
  Impl& m = *impl_;
  std::wstring current = password ? password : L"";
  const std::wstring ext = LowerExtensionOf(path);
  const AlzSniff sniff = SniffAlz(path, ext);

  auto backend = std::make_unique<VzlBackend>();
  ArchiveResult result = ArchiveResult::Failed;
  // A hazardous file skips the library entirely, and `result` then keeps its initial Failed.
  const LibraryOpen library =
      sniff.hazardous ? LibraryOpen::NotItsFormat : OpenWithLibrary(*backend, path, current, askPassword, result);
  if (library == LibraryOpen::Refused) return result;

  if (library == LibraryOpen::NotItsFormat) {
    std::unique_ptr<IBackend> native = OpenNativeBackend(path, ext, sniff);
    Wipe(current);
    if (!native) return sniff.hazardous ? ArchiveResult::Failed : result;
    m.backend = std::move(native);
    m.archivePath = path;
    RebuildNameMap(m);
    return ArchiveResult::Ok;
  }

  // Given to the backend even if the library opened the file without needing it, because the items
  // may still be encrypted.
  if (!current.empty()) backend->SetPassword(current.c_str());
  // Without permission to ask there is no probe, so a wrong password shows up only when an item is
  // extracted.
  if (askPassword) {
    const ArchiveResult probed = ConfirmPasswordByProbe(*backend, path, current);
    if (probed != ArchiveResult::Ok) return probed;
  }

  m.backend = std::move(backend);
  m.password = std::move(current);
  m.archivePath = path;
  RebuildNameMap(m);
  return ArchiveResult::Ok;
}

// ALZ, BLZ and CLZ data is turned away before the library sees it. The archive path stays empty,
// which is why ReadItemHead answers NotApplicable for an archive opened this way.
ArchiveResult Archive::OpenMemory(const std::uint8_t* data, std::size_t size) {
  Close();
  Impl& m = *impl_;
  if (StartsWithAlzMagic(data, size)) return ArchiveResult::NotApplicable;
  auto backend = std::make_unique<VzlBackend>();
  ArchiveResult r;
  {
    BackendCallScope call;
    r = backend->OpenMemory(data, size, nullptr, nullptr);
  }
  if (r != ArchiveResult::Ok) return r;
  m.backend = std::move(backend);
  RebuildNameMap(m);
  return ArchiveResult::Ok;
}

bool Archive::IsSolid() const { return impl_->backend && impl_->backend->IsSolid(); }

bool Archive::IsEncrypted() const {
  if (!impl_->backend) return false;
  BackendCallScope call;
  return impl_->backend->IsEncrypted();
}

std::size_t Archive::ItemCount() const { return impl_->backend ? impl_->backend->ItemCount() : 0; }

// The reference points into the backend or to the shared empty item, so do not hold it across
// Close or another open.
const ArchiveItem& Archive::Item(std::size_t position) const {
  if (!impl_->backend || position >= impl_->backend->ItemCount()) return impl_->emptyItem;
  return *impl_->backend->Item(position);
}

// Returns a position for Item(), or -1. Extract and ReadItemHead take ArchiveItem::index instead,
// so go through Item(position).index.
int Archive::FindItem(std::wstring_view innerPath) const {
  if (!impl_->backend) return -1;
  const auto it = impl_->nameMap.find(std::wstring(innerPath));
  return it == impl_->nameMap.end() ? -1 : it->second;
}

const std::wstring& Archive::Password() const { return impl_->password; }
const std::wstring& Archive::ArchivePath() const { return impl_->archivePath; }

ArchiveResult Archive::Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) {
  if (!impl_->backend) return ArchiveResult::IoError;
  BackendCallScope call;
  return impl_->backend->Extract(index, out, stats);
}

ArchiveResult Archive::ExtractMany(std::span<const std::uint32_t> indices,
                                   const std::function<bool(unsigned index, Buffer&& bytes)>& onItem,
                                   ExtractStats* stats, const CancelCallback* cancel) {
  auto fired = [cancel] { return cancel && cancel->fn && cancel->fn(cancel->user); };
  // Checked first, so a cancel already raised wins over a closed archive or an empty list.
  if (fired()) return ArchiveResult::Cancelled;
  if (!impl_->backend) return ArchiveResult::IoError;
  if (indices.empty()) return ArchiveResult::Ok;
  // Items are asked for once each and in ascending order, whatever the caller passed: {7, 2, 7}
  // becomes {2, 7}.
  std::vector<std::uint32_t> sorted(indices.begin(), indices.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (auto* vzl = dynamic_cast<VzlBackend*>(impl_->backend.get())) {
    ArchiveResult r;
    {
      BackendCallScope call;
      r = vzl->ExtractBatch(sorted, onItem, stats, cancel);
    }
    // NotApplicable means the batch path does not suit this archive, and the loop below extracts
    // item by item. Any other result is final.
    if (r != ArchiveResult::NotApplicable) {
      if (stats) stats->batch = true;
      return r;
    }
  }
  bool delivered = false;
  for (std::uint32_t index : sorted) {
    if (fired()) return ArchiveResult::Cancelled;
    Buffer bytes;
    ArchiveResult r;
    {
      BackendCallScope call;
      r = impl_->backend->Extract(index, bytes, stats);
    }
    // An unreadable item is skipped without a callback. The call returns Ok if at least one item
    // was read, so with one good item out of three the caller must note which indices arrived.
    if (r != ArchiveResult::Ok) continue;
    delivered = true;
    // The callback takes over the bytes and runs outside the call scope; returning false stops the
    // loop with Cancelled.
    if (onItem && !onItem(index, std::move(bytes))) return ArchiveResult::Cancelled;
  }
  return delivered ? ArchiveResult::Ok : ArchiveResult::Failed;
}

// Tests run from cheap to specific, and the first that fails supplies the reason. `whyNot` is
// written only when the answer is false. The library and handle test must stay ahead of the VZL
// calls, which need both.
bool Archive::CanBatchExtract(const char** whyNot) const {
  auto no = [whyNot](const char* why) {
    if (whyNot) *whyNot = why;
    return false;
  };
  if (!impl_->backend) return no("closed");
  auto* vzl = dynamic_cast<VzlBackend*>(impl_->backend.get());
  if (!vzl) return no("other");
  if (!detail::GetLibrary() || !vzl->Handle()) return no("closed");
  if (detail::NoBatchEnv()) return no("env");
  if (vzl->Path().empty()) return no("mem");
  if (!vzl->IsSolid()) return no("nosolid");
  if (vzl->IsEncrypted()) return no("enc");
  const std::int32_t fmt = VZL_ArchiveGetFormat(vzl->Handle());
  if (fmt != VZL_FORMAT_7Z && fmt != VZL_FORMAT_RAR && fmt != VZL_FORMAT_RAR5) return no("fmt");
  if (VZL_ArchiveGetVolumeCount(vzl->Handle()) > 1) return no("vol");
  if (vzl->BatchFailed()) return no(vzl->BatchFailReason());
  return true;
}

// Reads the start of an item without a full extraction, for archives that are not solid and were
// opened from a path. NotApplicable tells the caller to use Extract instead.
ArchiveResult Archive::ReadItemHead(std::uint32_t index, std::size_t maxBytes, Buffer& out) {
  Impl& m = *impl_;
  if (!m.backend || m.backend->IsSolid() || m.archivePath.empty()) return ArchiveResult::NotApplicable;
  BackendCallScope call;
  if (!m.headReader) {
    if (m.headReaderTried) return ArchiveResult::NotApplicable;
    // Set before the attempt, so a file the reader cannot handle is not opened again on every call
    // until Close.
    m.headReaderTried = true;
    m.headReader = detail::ZipHeadReader::Create(m.archivePath);
    if (!m.headReader) return ArchiveResult::NotApplicable;
  }
  const ArchiveItem* found = nullptr;
  // `index` is the item's own number rather than its place in the list, hence the search instead
  // of Item(index).
  for (size_t i = 0; i < m.backend->ItemCount(); ++i) {
    const ArchiveItem* it = m.backend->Item(i);
    if (it->index == index) {
      found = it;
      break;
    }
  }
  if (!found || found->encrypted) return ArchiveResult::NotApplicable;
  return m.headReader->ReadHead(index, found->size, found->path, maxBytes, out);
}

}  // namespace vrellarc
