/*
 * Extracts groups of items through the 7-Zip library's COM-style objects, alongside an archive
 * handle of the VZL library. OpenSzBatch opens the file for itself and accepts it only if both
 * libraries agree on what each index means. For 7z it also records where items lie in their
 * blocks, from which LeadCount sizes a small leading group. RunSzExtract makes one pass over a
 * slice of the wanted items and copies the outcome from its callback object. The state holds the
 * interface references and gives them up in its destructor.
 */
#include "core/archive/sz_batch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/archive/sz_objects.h"
#include "core/archive/sz_session.h"
#include "core/archive/vzl_backend.h"
#include "core/base/hooks.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace vrellarc::detail {

using namespace sevenzip;

namespace {

struct SzLibrary {
  CreateObjectFn create = nullptr;
  VariantClearFn clear = nullptr;
};

const SzLibrary& Library() {
  // The static is initialised once, even with several threads asking. A failure is kept too, so
  // create then stays null for the life of the process.
  static const SzLibrary lib = [] {
    SzLibrary l;
    const std::wstring path = SevenZipDllPath();
    if (path.empty()) return l;
    // Loaded once and never unloaded: the handlers' code must outlive every object.
    void* module = ::dlopen(plat::PathToOs(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return l;
    auto create = reinterpret_cast<CreateObjectFn>(::dlsym(module, "CreateObject"));
    auto clear = reinterpret_cast<VariantClearFn>(::dlsym(module, "VariantClear"));
    auto moduleProp = reinterpret_cast<GetModulePropFn>(::dlsym(module, "GetModuleProp"));
    // The objects are called through the Windows vtable order without a destructor slot,
    // which the library states through its interface type 0.
    if (!create || !clear || !moduleProp) return l;
    PropVariant v{};
    if (moduleProp(kModuleInterfaceType, &v) != kOk || (v.vt != kVtUi4 && v.vt != kVtUint) || v.ulVal != 0) return l;
    l.create = create;
    l.clear = clear;
    return l;
  }();
  return lib;
}

// One property read; the variant is cleared on destruction.
struct Prop {
  PropVariant v{};
  HRes hr = kFail;
  Prop(IInArchive* a, std::uint32_t index, PropId id) { hr = a->GetProperty(index, id, &v); }
  ~Prop() {
    // The library fills the variant, so its own VariantClear frees it; an empty one holds nothing
    // to free.
    if (v.vt != kVtEmpty && Library().clear) Library().clear(&v);
  }
  Prop(const Prop&) = delete;
  Prop& operator=(const Prop&) = delete;
  bool ok() const { return hr == kOk; }
  // Widens the unsigned types to 64 bits. Any other type, an empty variant included, gives false
  // and leaves out untouched.
  bool Unsigned(std::uint64_t* out) const {
    switch (v.vt) {
      case kVtUi1: *out = v.bVal; return true;
      case kVtUi2: *out = v.uiVal; return true;
      case kVtUi4:
      case kVtUint: *out = v.ulVal; return true;
      case kVtUi8: *out = v.uhVal; return true;
      default: return false;
    }
  }
};

// Lets paths from the two libraries be compared as text: a/b/ becomes a\b.
std::wstring SzNormalised(std::wstring p) {
  std::replace(p.begin(), p.end(), L'/', L'\\');
  while (!p.empty() && p.back() == L'\\') p.pop_back();
  return p;
}

unsigned ReadForcedThreads() {
  const char* v = vrellcore::HookText(vrellcore::Hook::SzBatchMt);
  // Only a text of exactly one character counts, so "2" gives 2, while "12" and an unset hook give
  // 0.
  if (!v || !v[0] || v[1]) return 0;
  return v[0] == '1' ? 1u : v[0] == '2' ? 2u : 0u;
}

}  // namespace

unsigned ForcedSzThreads() {
  // Read on first use; a later change of the hook has no effect.
  static const unsigned n = ReadForcedThreads();
  return n;
}

CreateObjectFn SzCreateObject() { return Library().create; }

namespace {
std::atomic<std::uint64_t> g_passes{0};
}  // namespace

std::uint64_t SzPassCount() { return g_passes.load(); }
void CountSzPass() { g_passes.fetch_add(1); }

SzBatchState::SzBatchState() = default;

SzBatchState::~SzBatchState() {
  // The session goes while archive and stream still exist. The archive is then closed and released
  // before the stream it reads from.
  session.reset();
  if (properties) properties->Release();
  if (archive) {
    archive->Close();
    archive->Release();
  }
  if (stream) stream->Release();
}

bool SetSzThreads(ISetProperties* properties, std::uint32_t n) {
  if (!properties) return false;
  const wchar_t* names[1] = {L"mt"};
  PropVariant value{};
  value.vt = kVtUi4;
  value.ulVal = n;
  return properties->SetProperties(names, &value, 1) >= 0;
}

// Estimates memory in bytes from the dictionary size in a method text, 0 when it can't tell. A
// bare number is an exponent, while b, k and m give units. LZMA2:24 means 16 MiB; four times that
// is 64 MiB, which lies within the clamp and is the result. LZMA2:30 means 1 GiB; the clamp gives
// 256 MiB, so the dictionary itself wins.
std::uint64_t SzMemoryEstimate(const std::wstring& method) {
  const size_t at = method.find(L"LZMA2:");
  if (at == std::wstring::npos) return 0;
  size_t p = at + 6;
  if (p >= method.size() || method[p] < L'0' || method[p] > L'9') return 0;
  std::uint64_t n = 0;
  size_t digits = 0;
  while (p < method.size() && method[p] >= L'0' && method[p] <= L'9') {
    // Ten digits stay below 2^34, so even the shift by 20 for m cannot overflow.
    if (++digits > 10) return 0;
    n = n * 10 + static_cast<std::uint64_t>(method[p] - L'0');
    ++p;
  }
  const wchar_t next = p < method.size() ? method[p] : L'\0';
  std::uint64_t dict = 0;
  if (next == L'\0' || next == L' ' || next == L':') {
    dict = (n >= 12 && n <= 32) ? (1ull << n) : 0;
  } else if (next == L'b') {
    dict = n;
  } else if (next == L'k') {
    dict = n << 10;
  } else if (next == L'm') {
    dict = n << 20;
  }
  if (dict == 0) return 0;
  constexpr std::uint64_t kMiB = 1ull << 20;
  const std::uint64_t g = std::clamp<std::uint64_t>(4 * dict, kMiB, 256 * kMiB);
  const std::uint64_t m = std::max(g, dict);
  // Rounds up to whole MiB: 5000000b gives 20,000,000 bytes, which becomes 20 MiB.
  return (m + kMiB - 1) / kMiB * kMiB;
}

// Lays the items of a block end to end in index order. Sizes 100 and 50 give the ranges 0 to 100
// and 100 to 150, and the next block starts at 0 again. This relies on the items of a block
// following one another in the index.
void CollectSzItemLayout(IInArchive* archive, std::vector<SzItemLayout>& layout) {
  layout.clear();
  std::uint32_t count = 0;
  if (archive->GetNumberOfItems(&count) != kOk) return;
  layout.assign(count, SzItemLayout{});
  bool haveBlock = false;
  std::uint64_t previous = 0, offset = 0, memory = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    SzItemLayout& rec = layout[i];
    std::uint64_t block = 0;
    {
      Prop b(archive, i, kpidBlock);
      if (!b.ok()) continue;
      // An item without a block number gets no range and leaves the running offset alone, so the
      // block around it carries on.
      if (!b.Unsigned(&block)) {
        rec.state = 0;
        continue;
      }
    }
    if (!haveBlock || block != previous) {
      haveBlock = true;
      previous = block;
      offset = 0;
      Prop m(archive, i, kpidMethod);
      // Read once per block, from its first item, and shared by those that follow.
      memory = (m.ok() && m.v.vt == kVtBstr && m.v.bstrVal) ? SzMemoryEstimate(m.v.bstrVal) : 0;
    }
    std::uint64_t size = 0;
    {
      Prop s(archive, i, kpidSize);
      // After an unknown size the later offsets in the block are unreliable. Memory therefore
      // stays 0 until the next block, which keeps LeadCount from using them.
      if (!s.ok() || !s.Unsigned(&size)) {
        size = 0;
        memory = 0;
      }
    }
    rec.start = offset;
    rec.end = offset + size;
    rec.memory = memory;
    rec.block = block;
    rec.state = 1;
    offset += size;
  }
}

// Checks that index i is the same item in both libraries, so an index from one list can be used
// with the other. Files are compared by size, then by CRC, or by path where no CRC can be
// compared. One mismatch rejects the whole archive.
bool VerifySzIndexMap(IInArchive* archive, VZL_Archive_t* library) {
  std::uint32_t count = 0;
  if (archive->GetNumberOfItems(&count) != kOk) return false;
  if (count != VZL_ArchiveGetItemCount(library)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    VZL_ItemInfo info;
    std::memset(&info, 0, sizeof info);
    info.struct_size = sizeof info;
    if (VZL_ArchiveGetItem(library, i, &info) != 0 || info.index != i) return false;
    if (info.flags & VZL_ITEM_DIRECTORY) {
      Prop d(archive, i, kpidIsDir);
      if (!d.ok()) return false;
      // Only an explicit false contradicts the folder flag; a value of another type is let
      // through.
      if (d.v.vt == kVtBool && d.v.boolVal == 0) return false;
      continue;
    }
    if (info.size != 0) {
      Prop s(archive, i, kpidSize);
      std::uint64_t size = 0;
      if (!s.ok() || !s.Unsigned(&size) || size != info.size) return false;
    }
    {
      Prop c(archive, i, kpidCRC);
      if (!c.ok()) return false;
      // A matching CRC settles the item without its path. A CRC of 0 in info counts as not known
      // and leads on to the path.
      if (c.v.vt == kVtUi4 && info.crc32 != 0) {
        if (c.v.ulVal != info.crc32) return false;
        continue;
      }
    }
    Prop p(archive, i, kpidPath);
    if (!p.ok() || p.v.vt != kVtBstr || !p.v.bstrVal) return false;
    const std::wstring mine = SzNormalised(p.v.bstrVal);
    const bool rawEqual = info.raw_path && mine == info.raw_path;
    const bool pathEqual = info.path && mine == SzNormalised(info.path);
    if (!rawEqual && !pathEqual) return false;
  }
  return true;
}

// On failure the result is null and whyNot gets a short code: dll for no usable library or
// handler, fmt for a format not handled, open for a failed open or allocation, map for differing
// item lists.
std::unique_ptr<SzBatchState> OpenSzBatch(const std::wstring& archivePath, VZL_Archive_t* library,
                                          const char** whyNot) {
  auto fail = [whyNot](const char* why) -> std::unique_ptr<SzBatchState> {
    if (whyNot) *whyNot = why;
    return nullptr;
  };
  const CreateObjectFn create = SzCreateObject();
  if (!create) return fail("dll");
  std::vector<Guid> candidates;
  switch (VZL_ArchiveGetFormat(library)) {
    case VZL_FORMAT_7Z: candidates = {HandlerClassId(0x07)}; break;
    // Both RAR formats name the same two handlers in opposite order, so an archive the first one
    // refuses gets a second try.
    case VZL_FORMAT_RAR: candidates = {HandlerClassId(0x03), HandlerClassId(0xCC)}; break;
    case VZL_FORMAT_RAR5: candidates = {HandlerClassId(0xCC), HandlerClassId(0x03)}; break;
    default: return fail("fmt");
  }
  int fd = -1;
  if (plat::OpenRegularForRead(plat::PathToOs(archivePath), &fd) != plat::ReadOpen::Ok) return fail("open");
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  auto* stream = new (std::nothrow) SzFileInStream(fd);
  // Without a stream object the descriptor still belongs to this function. Later error paths
  // release the stream instead.
  if (!stream) {
    ::close(fd);
    return fail("open");
  }
  auto* openCallback = new (std::nothrow) SzOpenCallbackImpl();
  if (!openCallback) {
    stream->Release();
    return fail("open");
  }
  IInArchive* archive = nullptr;
  ISetProperties* properties = nullptr;
  std::uint8_t threads = 0;
  bool created = false;
  bool sevenZ = false;
  for (const Guid& cls : candidates) {
    void* obj = nullptr;
    if (create(&cls, &kIidInArchive, &obj) != kOk || !obj) continue;
    created = true;
    auto* a = static_cast<IInArchive*>(obj);
    void* sp = nullptr;
    ISetProperties* props = nullptr;
    std::uint8_t t = 0;
    if (a->QueryInterface(kIidSetProperties, &sp) == kOk && sp) {
      props = static_cast<ISetProperties*>(sp);
      t = SetSzThreads(props, 2) ? 2 : 0;
    }
    const std::uint64_t maxCheck = 8ull << 20;
    // Each candidate starts from a rewound stream, as a failed attempt may have moved it. maxCheck
    // limits the search for the archive's start to 8 MiB.
    if (stream->Seek(0, kSeekSet, nullptr) != kOk || a->Open(stream, &maxCheck, openCallback) != kOk) {
      if (props) props->Release();
      a->Release();
      continue;
    }
    archive = a;
    sevenZ = cls == HandlerClassId(0x07);
    // Only the 7z handler keeps its property interface; for RAR, properties stays null and threads
    // 0.
    if (sevenZ) {
      properties = props;
      threads = t;
    } else if (props) {
      props->Release();
    }
    break;
  }
  openCallback->Release();
  if (!archive) {
    stream->Release();
    return fail(created ? "open" : "dll");
  }
  bool mapped = false;
  // The comparison builds strings and may throw. That counts as a mismatch, so the references are
  // still released below.
  try {
    mapped = VerifySzIndexMap(archive, library);
  } catch (...) {
    mapped = false;
  }
  if (!mapped) {
    archive->Close();
    archive->Release();
    if (properties) properties->Release();
    stream->Release();
    return fail("map");
  }
  auto state = std::unique_ptr<SzBatchState>(new (std::nothrow) SzBatchState());
  if (!state) {
    archive->Close();
    archive->Release();
    if (properties) properties->Release();
    stream->Release();
    return fail("open");
  }
  // From here on the state's destructor releases these references.
  state->archive = archive;
  state->stream = stream;
  state->properties = properties;
  state->threads = threads;
  if (sevenZ) {
    // The layout is optional: when it is empty LeadCount returns 0, and extraction does not need
    // it.
    try {
      CollectSzItemLayout(archive, state->layout);
    } catch (...) {
      state->layout.clear();
    }
  }
  return state;
}

// Counts the items at the front that lie close together in one block, at most four, or 0 for no
// such group. Take 64 MiB of memory and thirty wanted items of 2 MiB in a row: e is 60 MiB and the
// first item ends at 2, below half of it. The next three end at 4, 6 and 8 MiB, within both 0 + 8
// and 2 + 16, so the result is 4.
std::size_t SzBatchState::LeadCount(std::span<const std::uint32_t> wanted) const {
  const size_t n = wanted.size();
  if (layout.empty() || n < 2 || wanted[0] >= layout.size()) return 0;
  const SzItemLayout& first = layout[wanted[0]];
  if (first.state != 1 || first.memory == 0) return 0;
  const std::uint64_t m = first.memory;
  std::uint64_t e = 0;
  for (std::uint32_t w : wanted) {
    if (w >= layout.size()) continue;
    const SzItemLayout& r = layout[w];
    if (r.state == 1 && r.block == first.block) e = std::max(e, r.end);
  }
  // A first item that ends beyond half of the wanted stretch, or of the memory estimate if
  // smaller, leaves too little to gain.
  if (first.end > std::min(e, m) / 2) return 0;
  size_t lead = 1;
  for (size_t k = 1; k <= 3 && k < n; ++k) {
    if (wanted[k] >= layout.size()) break;
    const SzItemLayout& r = layout[wanted[k]];
    if (r.state != 1 || r.memory == 0 || r.block != first.block) break;
    if (r.end > first.start + 0x800000ull || r.end > first.end + m / 4) break;
    ++lead;
  }
  // A group that covers the whole list would split nothing, so it gives 0.
  return lead < n ? lead : 0;
}

SzRunResult RunSzExtract(SzBatchState& state, std::span<const SzWanted> wanted, std::size_t first,
                         std::size_t count, const SzConsumer& onItem, const CancelCallback* cancel) {
  SzRunResult out;
  // A range outside wanted returns the default result, with no pass run or counted. The
  // subtraction keeps a large count from wrapping.
  if (first > wanted.size() || count > wanted.size() - first) return out;
  const std::span<const SzWanted> slice = wanted.subspan(first, count);
  std::vector<std::uint32_t> indices;
  try {
    indices.reserve(count);
    for (const SzWanted& w : slice) indices.push_back(w.index);
  } catch (...) {
    return out;
  }
  auto* callback = new (std::nothrow) SzExtractCallbackImpl(slice, onItem, cancel);
  if (!callback) return out;
  CountSzPass();
  // 7-Zip expects the indices in ascending order, and they are passed on just as wanted lists
  // them. The outcome is taken from the callback's fields.
  state.archive->Extract(indices.data(), static_cast<std::uint32_t>(indices.size()), 0, callback);
  callback->finished = true;
  out.ran = true;
  out.stopped = callback->stopped;
  out.faulted = callback->faulted;
  out.delivered = callback->delivered;
  out.bytes = callback->deliveredBytes;
  // Comes after the fields are copied, as it may destroy the callback.
  callback->Release();
  return out;
}

}  // namespace vrellarc::detail
