#include "archive/readers/unified_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cwctype>

#include "archive/common/file_reader.h"
#include "archive/common/helpers.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"
#include "archive/readers/alz_decoder.h"
#include "archive/readers/asar_decoder.h"
#include "archive/readers/bit7z_decoder.h"
#include "archive/readers/checked_decompressor.h"
#include "archive/readers/egg_decoder.h"
#include "archive/readers/entry_sink.h"
#include "archive/readers/rar_decoder.h"
#include "archive/vip/vip_decoder.h"
#include "archive/sevenzip/inner_tar_stream.h"
#include "archive/sevenzip/seven_zip_direct.h"
#include "archive/sevenzip/seven_zip_library.h"

namespace VrellZip {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<size_t>(size, 0x7FFFFFFF));
    crc = static_cast<uint32_t>(::crc32(crc, p, piece));
    p += piece;
    size -= piece;
  }
  return crc;
}

namespace {

bool IsRarKind(FormatKind k) { return k == FormatKind::Rar || k == FormatKind::Rar5 || k == FormatKind::Rar7; }

bool SevenZipCanUnpackRar(const std::wstring& configured) {
  const std::wstring path = configured.empty() ? SevenZipDirect::SevenZipLibrary::DefaultPath() : configured;
  auto lib = SevenZipDirect::SevenZipLibrary::Load(path, nullptr);
  return lib && lib->HasRarCodec();
}

Bit7zDecoder* AsBit7z(IArchiveDecoder* d) { return dynamic_cast<Bit7zDecoder*>(d); }

void RenameInnerEntry(IArchiveDecoder& d) {
  for (auto& item : d.MutableItems()) {
    if (item.isDirectory) continue;
    std::wstring lower = item.path;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, L".tar") != 0) item.path += L".tar";
  }
}

// The one checked pass over a compressed single tar: every byte decompressed and
// checked (the gzip CRC and length, the checks of bzip2, xz and zstd), nothing kept but
// the length and the header blocks. Past limit it stops and overflowed is set.
ExtractResult ScanInnerTar(SevenZipDirect::InnerTarIndex& index, uint64_t limit, bool& overflowed) {
  overflowed = false;
  CheckedDecompressor decoder(index.HeldPath(), index.kind);
  if (!decoder.Restart()) return decoder.Failure();
  std::vector<uint8_t> piece(1 << 20);
  for (;;) {
    const size_t n = decoder.Read(piece.data(), piece.size());
    if (n == 0) break;
    if (decoder.Position() > limit) {
      overflowed = true;
      return ExtractResult::Ok;
    }
    index.headers.Feed(piece.data(), n);
  }
  index.size = decoder.Position();
  return decoder.Failure();
}

}  // namespace

struct UnifiedDecoder::Impl {
  std::unique_ptr<IArchiveDecoder> decoder;
  std::wstring sevenZipPath;
  std::wstring password;
  FormatKind kind = FormatKind::Unknown;
  int codePage = -1;
  ProgressCallback progressCallback;
  PasswordCallback passwordCallback;
  std::wstring compoundPath;
  bool multiItemCompound = false;
  std::wstring openFailure;

  std::unique_ptr<Bit7zDecoder> NewBit7z(bool withProgress) {
    auto d = CreateBit7zDecoder();
    d->sevenZipPath = sevenZipPath;
    if (!password.empty()) d->SetPassword(password);
    if (withProgress && progressCallback) d->SetProgressCallback(progressCallback);
    if (codePage != -1) d->SetCodepage(codePage);
    return d;
  }

  // The steps of Open.
  bool RefuseNonRegular(const std::wstring& path);
  void CreateReader();
  ExtractResult OpenWithPasswords(const std::wstring& path);
  void RefineRar7();
  ExtractResult OpenCompoundTar(const std::wstring& path);
  ExtractResult OpenInnerTar(const std::wstring& path, std::shared_ptr<const SevenZipDirect::InnerTarIndex> index);
};

UnifiedDecoder::UnifiedDecoder() : impl_(std::make_unique<Impl>()) {}
UnifiedDecoder::~UnifiedDecoder() { Reset(); }

void UnifiedDecoder::Reset() {
  Impl& s = *impl_;
  if (s.decoder) {
    s.decoder->Close();
    s.decoder.reset();
  }
  s.kind = FormatKind::Unknown;
  s.compoundPath.clear();
  s.multiItemCompound = false;
}

void UnifiedDecoder::SetSevenZipPath(const std::wstring& path) { impl_->sevenZipPath = path; }
void UnifiedDecoder::SetPassword(const std::wstring& password) {
  impl_->password = password;
  if (impl_->decoder) impl_->decoder->SetPassword(password);
}
void UnifiedDecoder::SetCodepage(int codePage) {
  impl_->codePage = codePage;
  if (impl_->decoder) impl_->decoder->SetCodepage(codePage);
}
void UnifiedDecoder::SetProgressCallback(ProgressCallback callback) {
  impl_->progressCallback = callback;
  if (impl_->decoder) impl_->decoder->SetProgressCallback(std::move(callback));
}
void UnifiedDecoder::SetPasswordCallback(PasswordCallback callback) { impl_->passwordCallback = std::move(callback); }
void UnifiedDecoder::SetConflictCallback(ConflictCallback callback) {
  if (impl_->decoder) impl_->decoder->SetConflictCallback(std::move(callback));
}
IArchiveDecoder* UnifiedDecoder::CurrentReader() const { return impl_->decoder.get(); }
bool UnifiedDecoder::MultiItemCompound() const { return impl_->multiItemCompound; }
FormatKind UnifiedDecoder::Kind() const { return impl_->kind; }
const std::wstring& UnifiedDecoder::OpenFailure() const { return impl_->openFailure; }

std::unique_ptr<IArchiveDecoder> UnifiedDecoder::OpenFreshReader() {
  auto d = impl_->NewBit7z(false);
  if (d->Open(impl_->compoundPath) != ExtractResult::Ok) return nullptr;
  return d;
}

namespace {

// Kinds without a reader: past the known ones, and "no format".
bool AnsweredUnsupported(FormatKind kind) {
  return static_cast<int32_t>(kind) > 40 || kind == FormatKind::NoFormat;
}

bool WantsPassword(ExtractResult r) {
  return r == ExtractResult::PasswordRequired || r == ExtractResult::WrongPassword;
}

}  // namespace

// A FIFO, socket or device named like an archive is refused before any reader sees it
// (every open of the readers refuses it as well, without waiting).
bool UnifiedDecoder::Impl::RefuseNonRegular(const std::wstring& path) {
  bool notRegular = false;
  const int fd = OpenRegularFile(path, &notRegular);
  if (fd >= 0) ::close(fd);
  struct stat st {};
  if (notRegular && ::stat(PathToOs(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    openFailure = kNotRegularFile;
    return true;
  }
  return false;
}

// VIP, ALZ, ASAR and EGG go to their own readers, RAR to its own when 7-Zip cannot unpack it,
// everything else to 7-Zip; the reader gets the password, progress and code page set so far.
void UnifiedDecoder::Impl::CreateReader() {
  if (kind == FormatKind::Vip) {
    decoder = std::make_unique<VipDecoder>();
  } else if (kind == FormatKind::Alz) {
    decoder = std::make_unique<AlzDecoder>();
  } else if (kind == FormatKind::Asar) {
    decoder = std::make_unique<AsarDecoder>();
  } else if (kind == FormatKind::Egg) {
    decoder = std::make_unique<EggDecoder>();
  } else if (IsRarKind(kind) && !SevenZipCanUnpackRar(sevenZipPath)) {
    auto rar = std::make_unique<RarDecoder>();
    rar->Lister().sevenZipPath = sevenZipPath;
    decoder = std::move(rar);
  } else {
    auto d = CreateBit7zDecoder();
    d->sevenZipPath = sevenZipPath;
    decoder = std::move(d);
  }
  if (!password.empty()) decoder->SetPassword(password);
  if (progressCallback) decoder->SetProgressCallback(progressCallback);
  if (codePage != -1) decoder->SetCodepage(codePage);
}

// The open, retried with the callback's passwords (ten at most) while one is wanted; a
// declined prompt cancels.
ExtractResult UnifiedDecoder::Impl::OpenWithPasswords(const std::wstring& path) {
  ExtractResult result = decoder->Open(path);
  if (!WantsPassword(result) || !passwordCallback) return result;
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::wstring answer;
    if (!passwordCallback(answer)) return ExtractResult::Cancelled;
    password = answer;
    decoder->SetPassword(answer);
    result = decoder->Open(path);
    if (!WantsPassword(result)) return result;
  }
  return result;
}

// A RAR 5 archive with an entry packed by the version 7 method is RAR 7.
void UnifiedDecoder::Impl::RefineRar7() {
  if (kind != FormatKind::Rar5) return;
  for (const auto& item : decoder->Items()) {
    if (item.method.size() >= 2 && item.method.compare(0, 2, L"v7") == 0) {
      kind = FormatKind::Rar7;
      return;
    }
  }
}

// The inner tar read by 7-Zip's tar handler through a stream over the compressed file;
// when no tar reader takes it, the archive is read again as the compressed stream it is.
ExtractResult UnifiedDecoder::Impl::OpenInnerTar(const std::wstring& path,
                                                 std::shared_ptr<const SevenZipDirect::InnerTarIndex> index) {
  decoder->Close();
  decoder.reset();
  auto tarReader = NewBit7z(false);
  tarReader->formatOverride = Bit7zFormat::Tar;
  tarReader->streamSource = [index]() -> sevenzip::IInStream* { return new SevenZipDirect::CInnerTarStream(index); };
  if (tarReader->Open(path) == ExtractResult::Ok) {
    if (progressCallback) tarReader->SetProgressCallback(progressCallback);
    decoder = std::move(tarReader);
    kind = FormatKind::Tar;
    return ExtractResult::Ok;
  }
  decoder = NewBit7z(true);
  const ExtractResult result = decoder->Open(path);
  if (result != ExtractResult::Ok) return result;
  RenameInnerEntry(*decoder);
  return ExtractResult::Ok;
}

// A compressed single tar. Several gzip or xz members are listed as they are and extracted
// through a fresh reader. A single inner tar is read in one checked pass that keeps only
// its length and header blocks; 7-Zip's tar handler then lists it from those and reads
// entries by decompressing again, so no copy of the inner tar is made anywhere. A listed
// size of 0 means unknown for bzip2 and some zstd streams; as the pass counts the bytes
// themselves, those are read like the others. The gzip size field is the size modulo
// 4 GiB: an inner tar whose bytes pass the limit stays compressed.
ExtractResult UnifiedDecoder::Impl::OpenCompoundTar(const std::wstring& path) {
  const auto& items = decoder->Items();
  if (items.size() > 1 && (kind == FormatKind::Gzip || kind == FormatKind::Xz)) {
    multiItemCompound = true;
    compoundPath = path;
  }
  if (items.size() != 1 || items[0].isDirectory) return ExtractResult::Ok;
  if (items[0].size > kMaxInnerTar) {
    RenameInnerEntry(*decoder);
    return ExtractResult::Ok;
  }
  auto index = std::make_shared<SevenZipDirect::InnerTarIndex>();
  index->kind = kind;
  bool overflowed = false;
  const ExtractResult scanned =
      index->Hold(path) ? ScanInnerTar(*index, kMaxInnerTar, overflowed) : ExtractResult::IoError;
  if (scanned != ExtractResult::Ok || overflowed || index->size == 0) {
    // Too large, empty, damaged or not taken by the decoders: read as the compressed
    // stream it is, whose single entry fails its test and extraction with the stream's
    // own check.
    RenameInnerEntry(*decoder);
    return ExtractResult::Ok;
  }
  return OpenInnerTar(path, std::move(index));
}

ExtractResult UnifiedDecoder::Open(const std::wstring& path) {
  Reset();
  Impl& s = *impl_;
  s.openFailure.clear();
  if (s.RefuseNonRegular(path)) return ExtractResult::IoError;
  s.kind = DetectFormatKind(path);
  if (AnsweredUnsupported(s.kind)) return ExtractResult::Unsupported;
  s.CreateReader();
  const ExtractResult result = s.OpenWithPasswords(path);
  if (result != ExtractResult::Ok) return result;
  s.RefineRar7();
  if (!IsCompoundTar(path, s.kind)) return ExtractResult::Ok;
  return s.OpenCompoundTar(path);
}

ExtractResult UnifiedDecoder::ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                                             const std::wstring& stripPrefix) {
  Impl& s = *impl_;
  if (!s.decoder) return ExtractResult::BadArchive;
  if (s.multiItemCompound) {
    auto fresh = OpenFreshReader();
    if (!fresh) return ExtractResult::BadArchive;
    return AsBit7z(fresh.get())->ExtractIndices(indices, destDir, stripPrefix);
  }
  if (auto* rar = dynamic_cast<RarDecoder*>(s.decoder.get())) return rar->ExtractIndices(indices, destDir, stripPrefix);
  if (auto* b = AsBit7z(s.decoder.get())) return b->ExtractIndices(indices, destDir, stripPrefix);
  if (auto* alz = dynamic_cast<AlzDecoder*>(s.decoder.get())) return alz->ExtractIndices(indices, destDir, stripPrefix);
  if (auto* egg = dynamic_cast<EggDecoder*>(s.decoder.get())) return egg->ExtractIndices(indices, destDir, stripPrefix);
  const auto& items = s.decoder->Items();
  for (uint32_t index : indices) {
    if (index >= items.size()) continue;
    std::wstring name = items[index].path;
    if (!stripPrefix.empty() && stripPrefix.size() < name.size() && name.compare(0, stripPrefix.size(), stripPrefix) == 0) {
      name.erase(0, stripPrefix.size());
      if (!name.empty() && (name[0] == L'/' || name[0] == L'\\')) name.erase(0, 1);
    }
    if (!IsSafeEntryPath(destDir, name)) continue;
    std::wstring target = ToLongPath(destDir + L"/" + name);
    struct stat st {};
    if (::lstat(PathToOs(target).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) continue;
    const size_t sep = target.find_last_of(L'/');
    if (sep != std::wstring::npos) CreateDirectories(target.substr(0, sep));
    const ExtractResult r = s.decoder->ExtractToFile(index, target);
    if (r != ExtractResult::Ok) return r;
  }
  return ExtractResult::Ok;
}

namespace {

// Counting the bytes through a CRC sink needs no buffer of the entry's size.
class CrcSink final : public EntrySink {
 public:
  bool Write(const void* data, size_t size) override {
    crc = Crc32(crc, data, size);
    bytes += size;
    return true;
  }
  uint32_t crc = 0;
  uint64_t bytes = 0;
};

// The entry passes unless it records a CRC that differs from the one computed.
void JudgeCrc(TestResult& t) {
  if (t.expectedCrc != 0 && t.expectedCrc != t.actualCrc) {
    t.result = ExtractResult::CrcError;
    t.ok = false;
  } else {
    t.ok = true;
  }
}

// The entry's CRC through a sink, or a buffer for readers without one. True when that
// settles the test; false when the entry is to be tried through a file.
bool TestInMemory(IArchiveDecoder& reader, uint32_t index, TestResult& t) {
  CrcSink sink;
  ExtractResult r;
  if (auto* withSink = dynamic_cast<ISinkExtraction*>(&reader)) {
    r = withSink->ExtractToSink(index, sink);
  } else {
    std::vector<uint8_t> data;
    r = reader.ExtractToBuffer(index, data);
    if (r == ExtractResult::Ok) sink.Write(data.data(), data.size());
  }
  if (r == ExtractResult::Ok) {
    t.actualCrc = sink.crc;
    JudgeCrc(t);
    return true;
  }
  t.result = r;
  if (r == ExtractResult::CrcError || r == ExtractResult::DataError || r == ExtractResult::PasswordRequired) {
    t.ok = false;
    return true;
  }
  return false;
}

// The CRC of a whole file, read in 4 MiB pieces; false when it cannot be opened.
bool FileCrc(const std::wstring& path, uint32_t& crc) {
  ReadOnlyFile f;
  if (!f.Open(path, true)) return false;
  std::vector<uint8_t> buf(0x400000);
  uint64_t off = 0;
  size_t got = 0;
  crc = 0;
  while (f.ReadAt(off, buf.data(), buf.size(), &got) && got > 0) {
    crc = Crc32(crc, buf.data(), got);
    off += got;
  }
  f.Close();
  return true;
}

// The entry extracted to a private temporary file, whose CRC is then computed; the file
// is removed whatever happens.
void TestThroughFile(IArchiveDecoder* reader, uint32_t index, const std::wstring& temp, TestResult& t) {
  if (!reader) {
    t.result = ExtractResult::BadArchive;
    return;
  }
  const ExtractResult r = reader->ExtractToFile(index, temp);
  if (r != ExtractResult::Ok) {
    t.result = r;
    t.ok = false;
    return;
  }
  uint32_t crc = 0;
  if (!FileCrc(temp, crc)) {
    t.result = ExtractResult::IoError;
    return;
  }
  t.result = ExtractResult::Ok;
  t.actualCrc = crc;
  JudgeCrc(t);
}

}  // namespace

TestResult UnifiedDecoder::TestItem(uint32_t index) {
  Impl& s = *impl_;
  TestResult t;
  t.index = index;
  if (!s.decoder || !s.decoder->IsOpen()) {
    t.result = ExtractResult::Failed;
    return t;
  }
  const auto& items = s.decoder->Items();
  if (index >= items.size()) {
    t.result = ExtractResult::NotFound;
    return t;
  }
  t.path = items[index].path;
  t.expectedCrc = items[index].crc32;
  // An EGG entry of several blocks lists its last block's CRC: judge it by all of them.
  if (auto* egg = dynamic_cast<EggDecoder*>(s.decoder.get())) t.expectedCrc = egg->EntryCrc(index);
  if (items[index].isDirectory) {
    t.ok = true;
    return t;
  }
  // Several members of one compressed stream are read through a fresh reader each time.
  std::unique_ptr<IArchiveDecoder> fresh;
  IArchiveDecoder* reader = s.decoder.get();
  if (s.multiItemCompound) {
    fresh = OpenFreshReader();
    reader = fresh.get();
  }
  if (reader && TestInMemory(*reader, index, t)) return t;
  // Through a file for whatever memory could not take.
  std::wstring temp;
  const int fd = CreatePrivateTempFile(L"vzt", L"", temp);
  if (fd < 0) {
    t.result = ExtractResult::IoError;
    return t;
  }
  ::close(fd);
  if (s.multiItemCompound) {
    fresh = OpenFreshReader();
    reader = fresh.get();
  }
  TestThroughFile(reader, index, temp, t);
  ::unlink(PathToOs(temp).c_str());
  return t;
}

std::vector<TestResult> UnifiedDecoder::TestArchive(TestProgress progress, TestResultCallback onResult) {
  Impl& s = *impl_;
  std::vector<TestResult> out;
  if (!s.decoder || !s.decoder->IsOpen()) return out;
  if (auto* b = AsBit7z(s.decoder.get())) {
    std::vector<SevenZipDirect::TestFileResult> files;
    const auto& items = s.decoder->Items();
    auto convert = [&items, b](const SevenZipDirect::TestFileResult& f) {
      TestResult t;
      t.index = f.index;
      t.path = f.path;
      t.expectedCrc = f.index < items.size() ? items[f.index].crc32 : 0;
      t.ok = f.result == 0;
      t.actualCrc = t.ok ? t.expectedCrc : 0;
      const bool encrypted = f.index < items.size() && items[f.index].isEncrypted;
      t.result = FromSevenZipVerdict(f.result, b->formatId, encrypted, ExtractResult::CrcError);
      return t;
    };
    SevenZipDirect::TestResultFn resultFn;
    if (onResult) resultFn = [&](const SevenZipDirect::TestFileResult& f) { onResult(convert(f)); };
    const std::wstring libPath = s.sevenZipPath.empty() ? SevenZipDirect::SevenZipLibrary::DefaultPath() : s.sevenZipPath;
    sevenzip::IInStream* stream = b->streamSource ? b->streamSource() : nullptr;
    if (SevenZipDirect::TestArchive(libPath, b->ArchivePath(), s.password, files, progress, b->formatId, resultFn,
                                    stream) == ExtractResult::Ok) {
      for (const auto& f : files) out.push_back(convert(f));
      return out;
    }
  }
  const auto& items = s.decoder->Items();
  uint32_t total = 0;
  for (const auto& item : items) total += item.isDirectory ? 0 : 1;
  uint32_t n = 0;
  for (const auto& item : items) {
    if (item.isDirectory) continue;
    ++n;
    if (progress && !progress(n, total, item.path)) break;
    TestResult t = TestItem(item.index);
    out.push_back(t);
    if (onResult) onResult(t);
  }
  return out;
}

namespace {

bool Exists(const std::wstring& p) { return PathExists(ToLongPath(p)); }

bool DigitsOnly(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

}  // namespace

std::wstring FirstVolumePath(const std::wstring& path) {
  if (path.empty()) return path;
  const size_t dot = path.find_last_of(L'.');
  const size_t sep = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return path;
  std::wstring ext = path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  if (ext.empty()) return path;
  const std::wstring stem = path.substr(0, dot);
  std::wstring lowerStem = stem;
  for (auto& c : lowerStem) c = static_cast<wchar_t>(std::towlower(c));
  auto twoDigits = [&](wchar_t letter, int lo) {
    if (ext.size() != 3 || ext[0] != letter || !DigitsOnly(ext.substr(1))) return false;
    const int n = std::stoi(ext.substr(1));
    return n >= lo && n <= 99;
  };
  if (twoDigits(L'z', 1) && Exists(stem + L".zip")) return stem + L".zip";
  if (twoDigits(L'r', 0) && Exists(stem + L".rar")) return stem + L".rar";
  auto numbered = [&](const wchar_t* marker, const wchar_t* first) -> std::wstring {
    const size_t at = lowerStem.rfind(marker);
    if (at == std::wstring::npos) return {};
    const std::wstring digits = lowerStem.substr(at + std::wcslen(marker));
    if (!DigitsOnly(digits) || digits.size() > 9 || std::stoul(digits) <= 1) return {};
    std::wstring candidate = path.substr(0, at) + first;
    return Exists(candidate) ? candidate : std::wstring();
  };
  if (ext == L"rar") {
    std::wstring c = numbered(L".part", L".part1.rar");
    if (!c.empty()) return c;
  }
  if (ext == L"egg") {
    std::wstring c = numbered(L".vol", L".vol1.egg");
    if (!c.empty()) return c;
  }
  if (twoDigits(L'a', 1) && Exists(stem + L".alz")) return stem + L".alz";
  if (twoDigits(L'v', 1) && Exists(stem + L".vz")) return stem + L".vz";
  if (ext.size() == 3 && DigitsOnly(ext)) {
    const int n = std::stoi(ext);
    if (n >= 2 && Exists(stem + L".001")) return stem + L".001";
  }
  return path;
}

}  // namespace VrellZip
