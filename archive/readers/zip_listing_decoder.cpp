/*
 * Lists an archive by running a temporary ZipReader and moving its entries into items that outlive
 * it. Open drops the previous listing first, and a failed Open leaves the decoder closed and empty
 * with the reason in problem_. The extraction methods only check their arguments or state, then
 * report Unsupported.
 */
#include "archive/readers/zip_listing_decoder.h"

#include "archive/readers/zip_items.h"

namespace VrellZip {

ExtractResult ZipListingDecoder::Open(const std::wstring& path) {
  Close();
  ZipReader reader;
  reader.codePage = codePage_;
  if (!reader.Open(path)) {
    problem_ = reader.problem;
    return problem_ == ZipReadProblem::CannotOpen ? ExtractResult::NotFound : ExtractResult::BadArchive;
  }
  problem_ = ZipReadProblem::None;
  items_.reserve(reader.entries.size());
  // Read once, so items with equal DOS times get equal results.
  const int64_t utcOffset = CurrentUtcOffset();
  for (size_t i = 0; i < reader.entries.size(); ++i) {
    // One encrypted entry marks the whole archive; the flag is read before the entry is moved
    // from.
    encrypted_ = encrypted_ || reader.entries[i].encrypted;
    items_.push_back(ZipEntryToItem(std::move(reader.entries[i]), static_cast<uint32_t>(i), utcOffset));
  }
  open_ = true;
  return ExtractResult::Ok;
}

void ZipListingDecoder::Close() {
  items_.clear();
  items_.shrink_to_fit();
  open_ = false;
  encrypted_ = false;
}

ExtractResult ZipListingDecoder::ExtractToBuffer(uint32_t index, std::vector<uint8_t>&) {
  if (index >= items_.size()) return ExtractResult::NotFound;
  return ExtractResult::Unsupported;
}

ExtractResult ZipListingDecoder::ExtractToFile(uint32_t index, const std::wstring&) {
  if (index >= items_.size()) return ExtractResult::NotFound;
  return ExtractResult::Unsupported;
}

ExtractResult ZipListingDecoder::ExtractAll(const std::wstring&) {
  if (!open_) return ExtractResult::BadArchive;
  return ExtractResult::Unsupported;
}

}  // namespace VrellZip
