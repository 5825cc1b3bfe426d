/*
 * Decodes EGG data blocks of methods 0 to 4: stored, raw deflate, bzip2, AZO and LZMA.
 * EggRunStream is the streaming path: it pulls compressed bytes from a source, decrypts them in
 * place, feeds them to a codec and passes the output on while it keeps the CRC and the running
 * size. Thin wrappers fill in a job for it from memory, a volume set or a file.
 * EggDecompressBuffer handles whole blocks in memory and decodes deflate and LZMA with loops of
 * their own, straight into the result. On both paths a block succeeds only when its output has
 * exactly the expected size.
 */
#include "archive/readers/egg_codecs.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

extern "C" {
#include <lzma/LzmaDec.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "archive/common/file_reader.h"
#include "archive/common/staged_file.h"
#include "archive/readers/azo_stream.h"
#include "archive/readers/egg_cipher.h"
#include "archive/readers/egg_volume_set.h"

namespace VrellZip {

namespace {

// Keeps a length within the 32-bit counters of zlib and bzip2. A longer span is not an error: the
// step reports what it used and the rest follows in later steps.
constexpr size_t kMaxPiece = 0x7FFFFFFF;
constexpr size_t kGrowStep = 1 << 20;
constexpr unsigned kLzmaHeader = 9;

// Does not throw, because the caller is C code that expects null on failure and cannot let an
// exception pass through it.
void* LzmaAlloc(void*, size_t size) { return size == 0 ? nullptr : ::operator new(size, std::nothrow); }
void LzmaFree(void*, void* address) { ::operator delete(address); }
ISzAlloc gLzmaAlloc = {LzmaAlloc, LzmaFree};

// One codec step. kStepMore goes on, kStepEnd is the end of the stream; any other value
// is the negated ExtractResult of a failure.
constexpr int kStepMore = 0;
constexpr int kStepEnd = 1;
// Not for a result whose value is 0: negated it would still be 0 and read as kStepMore.
int Fail(ExtractResult r) { return -static_cast<int>(r); }

// A Step moves in and out forward and lowers inLen and outLen by what it used and made. It may do
// neither; whether that is a stall or the end is decided in EggRunStream, which sees both the
// input left and the size expected.
class Codec {
 public:
  virtual ~Codec() = default;
  // remaining: output still expected before the limit.
  virtual int Step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, uint64_t remaining) = 0;
};

class InflateCodec final : public Codec {
 public:
  // The negative window size selects raw deflate, without zlib header or trailer. on_ is set only
  // after a successful init, so the destructor never ends a stream that was not begun.
  bool Init() { return inflateInit2(&z_, -15) == Z_OK && (on_ = true); }
  ~InflateCodec() override {
    if (on_) inflateEnd(&z_);
  }
  int Step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, uint64_t) override {
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = static_cast<uInt>(std::min(inLen, kMaxPiece));
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(std::min(outLen, kMaxPiece));
    const uInt availIn = z_.avail_in, availOut = z_.avail_out;
    const int r = inflate(&z_, Z_NO_FLUSH);
    in += availIn - z_.avail_in;
    inLen -= availIn - z_.avail_in;
    out += availOut - z_.avail_out;
    outLen -= availOut - z_.avail_out;
    if (r == Z_STREAM_END) return kStepEnd;
    if (r == Z_OK || r == Z_BUF_ERROR) return kStepMore;  // a step without progress is judged by the loop
    return Fail(ExtractResult::DataError);
  }

 private:
  z_stream z_ {};
  bool on_ = false;
};

class Bzip2Codec final : public Codec {
 public:
  bool Init() { return BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK && (on_ = true); }
  ~Bzip2Codec() override {
    if (on_) BZ2_bzDecompressEnd(&s_);
  }
  int Step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, uint64_t) override {
    s_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
    s_.avail_in = static_cast<unsigned>(std::min(inLen, kMaxPiece));
    s_.next_out = reinterpret_cast<char*>(out);
    s_.avail_out = static_cast<unsigned>(std::min(outLen, kMaxPiece));
    const unsigned availIn = s_.avail_in, availOut = s_.avail_out;
    const int r = BZ2_bzDecompress(&s_);
    in += availIn - s_.avail_in;
    inLen -= availIn - s_.avail_in;
    out += availOut - s_.avail_out;
    outLen -= availOut - s_.avail_out;
    // bzip2 also answers BZ_OK when it runs out of input, so a cut stream shows up as a step
    // without progress and not as an error here.
    if (r == BZ_OK) return kStepMore;
    if (r == BZ_STREAM_END) return kStepEnd;
    if (r == BZ_MEM_ERROR) return Fail(ExtractResult::OutOfMemory);
    return Fail(ExtractResult::DataError);
  }

 private:
  bz_stream s_ {};
  bool on_ = false;
};

class AzoCodec final : public Codec {
 public:
  int Step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, uint64_t) override {
    uint32_t availIn = static_cast<uint32_t>(std::min(inLen, kMaxPiece));
    uint32_t availOut = static_cast<uint32_t>(std::min(outLen, kMaxPiece));
    // The 32-bit counts are clamped copies, so what the call used of them has to be subtracted
    // from the real lengths afterwards.
    const uint32_t inBefore = availIn, outBefore = availOut;
    const int r = stream_.Decompress(in, availIn, out, availOut);
    inLen -= inBefore - availIn;
    outLen -= outBefore - availOut;
    if (r == AzoStream::kMore) return kStepMore;
    if (r == AzoStream::kEnd) return kStepEnd;
    return Fail(ExtractResult::DataError);
  }

 private:
  AzoStream stream_;
};

// The streaming LZMA decoder over its own dictionary. The dictionary grows with the
// output up to the smaller of the stream's dictionary size and the expected size; only a
// dictionary of the stream's full size wraps, so no match can reach outside it.
class LzmaCodec final : public Codec {
 public:
  ~LzmaCodec() override {
    if (probs_) LzmaDec_FreeProbs(&dec_, &gLzmaAlloc);
  }
  bool Init(const uint8_t* props, uint64_t expected) {
    LzmaDec_Construct(&dec_);
    // Allocates only the probability tables. The dictionary stays in dic_, which this class grows
    // itself, so the destructor frees nothing but the tables.
    if (LzmaDec_AllocateProbs(&dec_, props, LZMA_PROPS_SIZE, &gLzmaAlloc) != SZ_OK) return false;
    probs_ = true;
    const uint64_t dictSize = std::max<uint64_t>(dec_.prop.dicSize, 4096);
    // With a 4 MiB dictionary and 10 MiB expected, cap_ is 4 MiB and the buffer wraps; with a 64
    // MiB dictionary it is 10 MiB and never does. The lower bound of 1 gives an entry of no bytes
    // a buffer too.
    wraps_ = expected >= dictSize;
    cap_ = static_cast<size_t>(std::max<uint64_t>(std::min(dictSize, expected), 1));
    LzmaDec_Init(&dec_);
    dec_.dicPos = 0;
    return true;
  }
  int Step(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, uint64_t remaining) override {
    // Growth comes before any wrap, so the history is still one unbroken run when resize moves it.
    // Starting from nothing the buffer goes 1 MiB, 2 MiB, 4 MiB up to cap_. When it is full and
    // does not wrap, room becomes 0 and the decoder can still read an end mark.
    if (dec_.dicPos == dic_.size()) {
      if (dic_.size() < cap_) {
        const size_t size = std::min(cap_, std::max(dic_.size() * 2, kGrowStep));
        dic_.reserve(size);
        dic_.resize(size);
      } else if (wraps_) {
        dec_.dicPos = 0;
      }
      // Set again after each growth, since resize may have moved the bytes the decoder points to.
      dec_.dic = dic_.data();
      dec_.dicBufSize = dic_.size();
    }
    // One step stays within an unbroken stretch of the dictionary, because its output is copied
    // from there. With 1 MiB of output space, 300 bytes left in a 1 MiB dictionary and 5000
    // expected, this step decodes 300 and last is false. The next one starts at 0, has room for
    // the other 4700 and demands the end.
    const uint64_t room = std::min<uint64_t>(outLen, dic_.size() - dec_.dicPos);
    const size_t span = static_cast<size_t>(std::min(room, remaining));
    // The end is demanded only of the call whose room holds all that is still expected.
    const bool last = remaining <= room;
    const size_t from = dec_.dicPos;
    SizeT inProcessed = inLen;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes res = LzmaDec_DecodeToDic(&dec_, from + span, in, &inProcessed, last ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                         &status);
    const size_t produced = dec_.dicPos - from;
    std::memcpy(out, dic_.data() + from, produced);
    out += produced;
    outLen -= produced;
    in += inProcessed;
    inLen -= inProcessed;
    if (res != SZ_OK) return Fail(ExtractResult::DataError);
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) return kStepEnd;
    // A stream without an end mark gives only a hint that it may be over, so the hint counts only
    // once the expected size is reached.
    if (status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK && produced == remaining) return kStepEnd;
    return kStepMore;
  }

 private:
  CLzmaDec dec_ {};
  bool probs_ = false;
  bool wraps_ = false;
  size_t cap_ = 0;
  std::vector<uint8_t> dic_;
};

void Count(const EggProgressCounters* progress, uint64_t n) {
  // Without a total, or with a total of 0, nothing is counted. The two other counters may each be
  // missing.
  if (!progress || !progress->total || progress->total->load() == 0) return;
  if (progress->done) progress->done->fetch_add(n);
  if (progress->entryDone) progress->entryDone->fetch_add(n);
}

}  // namespace

// The result of one call is the crc argument of the next, which is how EggRunStream checks a block
// piece by piece; the first call starts from 0.
uint32_t EggCrc32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const size_t piece = std::min(size, kMaxPiece);
    crc = libdeflate_crc32(crc, p, piece);
    p += piece;
    size -= piece;
  }
  return crc;
}

bool EggMemorySource::Fetch(uint8_t* buffer, size_t length) {
  // Compared by subtraction, as position_ + length could overflow; position_ never passes length_.
  // A request that does not fit copies nothing and leaves the position alone.
  if (length > length_ - position_) return false;
  std::memcpy(buffer, base_ + position_, length);
  position_ += length;
  return true;
}

// Joins short reads until the request is filled. A failure can leave the buffer partly written and
// the volume set moved on, so the block cannot be resumed from there.
bool EggVolumeSource::Fetch(uint8_t* buffer, size_t length) {
  while (length > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(length, 1u << 30));
    uint32_t got = 0;
    if (!set_.Read(buffer, piece, got)) return false;
    buffer += got;
    length -= got;
  }
  return true;
}

bool EggHandleSource::Fetch(uint8_t* buffer, size_t length) {
  while (length > 0) {
    size_t got = 0;
    // A read of 0 bytes is the end of the file. It fails, because callers ask only for bytes the
    // entry says it has.
    if (!file_.ReadAt(offset_, buffer, length, &got) || got == 0) return false;
    offset_ += got;
    buffer += got;
    length -= got;
  }
  return true;
}

ExtractResult EggMemorySink::Put(const uint8_t* data, size_t length) {
  // The inner minimum keeps the subtraction from wrapping if out_ already holds more than the
  // capacity. With a capacity of 100 and 90 bytes held, 10 more are taken and 11 refused whole.
  if (length > capacity_ - std::min<uint64_t>(capacity_, out_.size())) return ExtractResult::DataError;
  // For 3 MiB fed in small pieces the allocations are 1, 2 and then 3 MiB, not 4. Reserving first
  // keeps insert from choosing a larger size itself.
  if (out_.size() + length > out_.capacity())  // doubled, but never past the capacity
    out_.reserve(static_cast<size_t>(std::min<uint64_t>(capacity_, std::max({out_.capacity() * 2, out_.size() + length, kGrowStep}))));
  out_.insert(out_.end(), data, data + length);
  return ExtractResult::Ok;
}

// Stops at the first failed piece; the pieces before it have already been written to the file.
ExtractResult WriteAllToFile(StagedFile& file, const uint8_t* data, uint64_t length) {
  while (length > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, 1 << 20));
    if (!file.Write(data, piece)) return ExtractResult::IoError;
    data += piece;
    length -= piece;
  }
  return ExtractResult::Ok;
}

ExtractResult EggFileSink::Put(const uint8_t* data, size_t length) { return WriteAllToFile(file_, data, length); }

// Runs one block from source to output. Bytes handed to output before a failure are not taken
// back, so a caller must discard them unless the result is Ok. The cipher comes from the caller
// and is left where the block ended, ready for the entry's next block.
ExtractResult EggRunStream(const EggStreamJob& job, EggSource& source, EggOutput& output) {
  if (job.method > 4) return ExtractResult::Unsupported;
  uint64_t remainingIn = job.compressed;
  std::unique_ptr<Codec> codec;
  switch (job.method) {
    case 1: {
      auto c = std::make_unique<InflateCodec>();
      if (!c->Init()) return ExtractResult::DataError;
      codec = std::move(c);
      break;
    }
    case 2: {
      auto c = std::make_unique<Bzip2Codec>();
      if (!c->Init()) return ExtractResult::OutOfMemory;
      codec = std::move(c);
      break;
    }
    case 3:
      codec = std::make_unique<AzoCodec>();
      break;
    case 4: {
      // The 9 bytes are four that are not used here and then the 5 LZMA property bytes, hence
      // header + 4 below. They count as compressed data and belong to the cipher stream: without
      // decrypting all of them, the keystream would be out of step for everything after.
      if (remainingIn < kLzmaHeader) return ExtractResult::DataError;
      uint8_t header[kLzmaHeader];
      if (!source.Fetch(header, sizeof header)) return ExtractResult::IoError;
      if (job.cipher) job.cipher->Decrypt(header, sizeof header);
      remainingIn -= kLzmaHeader;
      auto c = std::make_unique<LzmaCodec>();
      if (!c->Init(header + 4, job.expected)) return ExtractResult::DataError;
      codec = std::move(c);
      break;
    }
    default:
      break;
  }
  // A block of 5000 bytes gets a 5000-byte buffer even if the job allows 1 MiB, and an empty block
  // gets 1 byte. The output buffer is left empty for stored data, which is delivered straight from
  // the input buffer.
  const size_t inSize = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(remainingIn, job.inBuffer)));
  std::vector<uint8_t> in(inSize);
  std::vector<uint8_t> out(codec ? job.outBuffer : 0);
  uint32_t crc = 0;
  uint64_t total = 0;
  const uint8_t* pending = nullptr;
  size_t pendingLen = 0;
  // Hands a decoded span on, unless it would pass the expected size.
  auto deliver = [&](const uint8_t* data, size_t n) -> ExtractResult {
    if (n == 0) return ExtractResult::Ok;
    // total never exceeds expected, so the difference cannot wrap. The check comes before Put, so
    // no byte past the expected size reaches the output.
    if (n > job.expected - total) return ExtractResult::DataError;
    crc = EggCrc32(crc, data, n);
    const ExtractResult r = output.Put(data, n);
    if (r != ExtractResult::Ok) return r;
    total += n;
    Count(job.progress, n);
    return ExtractResult::Ok;
  };
  for (;;) {
    // Refills only when the codec has used everything, because pending points into this same
    // buffer. It also means each byte is decrypted once and in order.
    if (pendingLen == 0 && remainingIn > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(remainingIn, in.size()));
      if (!source.Fetch(in.data(), want)) return ExtractResult::IoError;
      if (job.cipher) job.cipher->Decrypt(in.data(), want);
      remainingIn -= want;
      pending = in.data();
      pendingLen = want;
    }
    if (!codec) {  // store: the bytes themselves
      if (pendingLen == 0) break;
      const ExtractResult r = deliver(pending, pendingLen);
      if (r != ExtractResult::Ok) return r;
      pendingLen = 0;
      continue;
    }
    // Each step starts at the front of the buffer again, since deliver has already passed on all
    // that the previous one made.
    uint8_t* o = out.data();
    size_t oLen = out.size();
    const size_t before = pendingLen;
    const int step = codec->Step(pending, pendingLen, o, oLen, job.expected - total);
    // What a failing step still produced is dropped, not delivered.
    if (step < 0) return static_cast<ExtractResult>(-step);
    const size_t produced = out.size() - oLen;
    const ExtractResult r = deliver(out.data(), produced);
    if (r != ExtractResult::Ok) return r;
    // Compressed bytes left after the codec's end are not looked at; the size and CRC below
    // decide.
    if (step == kStepEnd) break;
    // Neither input used nor output made. With input still pending the codec is stuck and the data
    // is bad. With none left the loop just ends, and the size check tells a complete stream
    // without an end mark from a cut one.
    if (produced == 0 && pendingLen == before) {
      if (pendingLen == 0 && remainingIn == 0) break;  // the compressed bytes are used up
      return ExtractResult::DataError;                  // a stalled stream
    }
  }
  // Tested before the CRC, so a short block is reported as DataError and CrcError means the right
  // number of wrong bytes.
  if (total != job.expected) return ExtractResult::DataError;
  if (job.checkCrc && crc != job.crc) return ExtractResult::CrcError;
  return ExtractResult::Ok;
}

namespace {

ExtractResult MemoryRoutine(uint8_t method, EggMemorySource& source, uint64_t compressed, uint64_t expected,
                            std::vector<uint8_t>& out) {
  EggStreamJob job;
  job.method = method;
  job.compressed = compressed;
  job.expected = expected;
  // No CRC is compared on this path, so Ok says only that the block decoded to the expected size.
  // That size is also the sink's capacity.
  job.checkCrc = false;
  EggMemorySink sink(out, expected);
  return EggRunStream(job, source, sink);
}

ExtractResult VolumeRoutine(uint8_t method, EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                            EggCipher* cipher, EggOutput& output, size_t buffers) {
  EggStreamJob job;
  job.method = method;
  job.compressed = compressed;
  job.expected = expected;
  job.crc = crc;
  job.cipher = cipher;
  job.inBuffer = job.outBuffer = buffers;
  // No offset is given: reading goes on from where the volume set stands, so the caller must have
  // placed it at the block's first compressed byte. Afterwards it stands behind the last byte
  // fetched, which can be short of the block's end if the codec finished early.
  EggVolumeSource source(set);
  return EggRunStream(job, source, output);
}

}  // namespace

ExtractResult EggBzip2ToMemory(EggMemorySource& source, uint64_t compressed, uint64_t expected,
                               std::vector<uint8_t>& out) {
  return MemoryRoutine(2, source, compressed, expected, out);
}

ExtractResult EggAzoToMemory(EggMemorySource& source, uint64_t compressed, uint64_t expected,
                             std::vector<uint8_t>& out) {
  return MemoryRoutine(3, source, compressed, expected, out);
}

// Reads at a given offset of one file instead of a volume set's current position, and is the
// wrapper that passes progress counters on. For LZMA the offset is that of the 9-byte header,
// which compressed includes.
ExtractResult EggHandleToFile(uint8_t method, const ReadOnlyFile& file, uint64_t offset, uint64_t compressed,
                              uint64_t expected, uint32_t crc, EggCipher* cipher, EggOutput& output,
                              const EggProgressCounters& progress) {
  EggStreamJob job;
  job.method = method;
  job.compressed = compressed;
  job.expected = expected;
  job.crc = crc;
  job.cipher = cipher;
  job.progress = &progress;
  EggHandleSource source(file, offset);
  return EggRunStream(job, source, output);
}

ExtractResult EggBzip2ToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                             EggCipher* cipher, EggOutput& output) {
  return VolumeRoutine(2, set, compressed, expected, crc, cipher, output, 1 << 20);
}

ExtractResult EggAzoToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                           EggCipher* cipher, EggOutput& output) {
  return VolumeRoutine(3, set, compressed, expected, crc, cipher, output, 1 << 20);
}

// Passes no cipher, so the bytes reach the codec just as they are read from the set.
ExtractResult EggBzip2ToSolidSink(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                  EggOutput& sink) {
  return VolumeRoutine(2, set, compressed, expected, crc, nullptr, sink, 1 << 20);
}

ExtractResult EggAzoToSolidSink(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                EggOutput& sink) {
  return VolumeRoutine(3, set, compressed, expected, crc, nullptr, sink, 1 << 20);
}

ExtractResult EggInflateBlockToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                    EggCipher* cipher, EggOutput& output) {
  return VolumeRoutine(1, set, compressed, expected, crc, cipher, output, 1 << 20);
}

ExtractResult EggLzmaBlockToFile(EggVolumeSet& set, uint64_t compressed, uint64_t expected, uint32_t crc,
                                 EggCipher* cipher, EggOutput& output) {
  return VolumeRoutine(4, set, compressed, expected, crc, cipher, output, 1 << 20);
}

namespace {

// Doubles out (at least by 1 MiB), never past limit: the allocation is exactly the new size.
void GrowTo(std::vector<uint8_t>& out, uint64_t limit) {
  // With a limit of 2.5 MiB the sizes are 1, 2 and 2.5 MiB. Reserving first matters, as resize
  // alone may allocate more than it was asked for.
  const size_t size = static_cast<size_t>(std::min<uint64_t>(limit, std::max<size_t>(out.size() * 2, kGrowStep)));
  out.reserve(size);
  out.resize(size);
}

// Raw inflate straight into out, which grows with the output up to expected; a byte
// beyond it fails.
bool InflateToMemory(const uint8_t* source, size_t length, std::vector<uint8_t>& out, uint64_t expected) {
  z_stream z {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  uint64_t produced = 0;
  size_t consumed = 0;
  uint8_t probe = 0;
  int r = Z_OK;
  for (;;) {
    if (produced == out.size() && out.size() < expected) GrowTo(out, expected);
    // Once all expected bytes are there, inflate may still have to read the end code, and it needs
    // output space to go on. It gets a single spare byte: if the stream ends without touching it
    // the size was right, and if it is filled the data is too long. An expected size of 0 starts
    // out in this state, so the empty buffer is never written.
    const bool atCap = produced == expected;
    z.next_in = const_cast<Bytef*>(source + consumed);
    z.avail_in = static_cast<uInt>(std::min(length - consumed, kMaxPiece));
    z.next_out = atCap ? &probe : out.data() + produced;
    z.avail_out = atCap ? 1u : static_cast<uInt>(std::min<uint64_t>(out.size() - produced, kMaxPiece));
    const uInt inBefore = z.avail_in, outBefore = z.avail_out;
    r = inflate(&z, Z_NO_FLUSH);
    consumed += inBefore - z.avail_in;
    const size_t made = outBefore - z.avail_out;
    if (atCap && made > 0) {
      r = Z_DATA_ERROR;  // more than expected
      break;
    }
    produced += made;
    if (r == Z_STREAM_END) break;
    // Cut input ends here: inflate answers Z_BUF_ERROR when it can do nothing more. r is then not
    // Z_STREAM_END, so the function returns false.
    if (r != Z_OK || (made == 0 && inBefore == z.avail_in)) break;
  }
  inflateEnd(&z);
  // Cuts off the grown but unfilled tail. After a failure the partial output stays in out, and
  // EggDecompressBuffer clears it.
  out.resize(static_cast<size_t>(produced));
  return r == Z_STREAM_END && produced == expected;
}

// LZMA with the 9-byte header, decoded into out as its own dictionary (never wrapped),
// grown with the output up to expected.
bool LzmaToMemory(const uint8_t* source, size_t length, std::vector<uint8_t>& out, uint64_t expected) {
  if (length < kLzmaHeader) return false;
  CLzmaDec dec;
  LzmaDec_Construct(&dec);
  if (LzmaDec_AllocateProbs(&dec, source + 4, LZMA_PROPS_SIZE, &gLzmaAlloc) != SZ_OK) return false;
  LzmaDec_Init(&dec);
  dec.dicPos = 0;
  const uint8_t* in = source + kLzmaHeader;
  size_t inLeft = length - kLzmaHeader;
  bool ok = false;
  for (;;) {
    if (dec.dicPos == out.size() && out.size() < expected) GrowTo(out, expected);
    // out serves as both result and dictionary, so its address and size must be given again after
    // each growth. It never wraps: when it is full at the expected size the loop ends.
    dec.dic = out.data();
    dec.dicBufSize = out.size();
    const bool last = out.size() == expected;
    SizeT inProcessed = inLeft;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const size_t before = dec.dicPos;
    const SRes res = LzmaDec_DecodeToDic(&dec, out.size(), in, &inProcessed, last ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                         &status);
    in += inProcessed;
    inLeft -= inProcessed;
    if (res != SZ_OK) break;
    // The whole input was on offer and the buffer has its final size, so another round could add
    // nothing and this one decides.
    if (last) {
      ok = dec.dicPos == expected &&
           (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
      break;
    }
    // An end mark before the buffer reached its final size means too little data, and a call for
    // more input means a cut stream. Both leave ok false.
    if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT) break;
    if (dec.dicPos == before && inProcessed == 0) break;
  }
  const size_t produced = dec.dicPos;
  // Reached from every exit of the loop, so the tables are freed on failure too. dicPos is read
  // before that, as the count of valid bytes in out.
  LzmaDec_FreeProbs(&dec, &gLzmaAlloc);
  out.resize(produced);
  return ok;
}

}  // namespace

// Decodes a whole block or nothing: out is emptied at the start and again on failure. Success with
// an expected size of 0 also leaves it empty, so only the return value tells the two apart. There
// is no decryption or CRC check here, so source must hold plain compressed bytes.
bool EggDecompressBuffer(uint8_t method, const uint8_t* source, size_t sourceLength, std::vector<uint8_t>& out,
                         uint64_t expected) {
  out.clear();
  bool ok = false;
  switch (method) {
    case 0:
      // Stored data has no end of its own to check, so its length must match exactly.
      ok = sourceLength == expected;
      if (ok) out.assign(source, source + sourceLength);
      break;
    case 1:
      ok = InflateToMemory(source, sourceLength, out, expected);
      break;
    case 2:
    case 3: {
      EggMemorySource cursor(source, sourceLength);
      const ExtractResult r = method == 2 ? EggBzip2ToMemory(cursor, sourceLength, expected, out)
                                          : EggAzoToMemory(cursor, sourceLength, expected, out);
      ok = r == ExtractResult::Ok && out.size() == expected;
      break;
    }
    case 4:
      ok = LzmaToMemory(source, sourceLength, out, expected);
      break;
    default:
      break;
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace VrellZip
