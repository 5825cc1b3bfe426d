#pragma once
// The inner tar of a compressed single tar as a seekable stream for 7-Zip's tar
// handler, without a copy of it anywhere: reads of header blocks are answered from
// the header map made by the checked pass of the open; any other read decompresses
// from where the decoder stands, starting again from the first byte when the read
// lies behind it. So a walk of the headers costs nothing, and entries read in
// archive order cost one pass together.
#include <memory>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/readers/checked_decompressor.h"
#include "archive/readers/tar_header_map.h"
#include "archive/sevenzip/com_object.h"

namespace SevenZipDirect {

// What the checked pass found: the inner tar's length and its header blocks, and the
// compressed file itself, held open so that every later pass reads the file the open
// checked even when another has since been put in its place.
struct InnerTarIndex {
  InnerTarIndex() = default;
  ~InnerTarIndex();
  InnerTarIndex(const InnerTarIndex&) = delete;
  InnerTarIndex& operator=(const InnerTarIndex&) = delete;
  // Holds path open; false when it is no regular file that can be read.
  bool Hold(const std::wstring& path);
  // A path that opens the held file anew (a descriptor of its own for each pass).
  const std::wstring& HeldPath() const { return heldPath; }

  VrellZip::FormatKind kind = VrellZip::FormatKind::Unknown;
  uint64_t size = 0;
  VrellZip::TarHeaderMap headers;

 private:
  int held = -1;
  std::wstring heldPath;
};

class CInnerTarStream final : public ComObject<CInnerTarStream, sevenzip::IInStream, sevenzip::IStreamGetSize> {
 public:
  explicit CInnerTarStream(std::shared_ptr<const InnerTarIndex> index);

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes Read(void* data, uint32_t size, uint32_t* processed) override;
  sevenzip::HRes Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  sevenzip::HRes GetSize(uint64_t* size) override;

 private:
  friend ComObject;
  ~CInnerTarStream() = default;
  bool DecoderAt(uint64_t position);

  std::shared_ptr<const InnerTarIndex> index_;
  VrellZip::CheckedDecompressor decoder_;
  bool started_ = false;
  uint64_t position_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace SevenZipDirect
