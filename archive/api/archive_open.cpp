#include "archive/api/archive_open.h"

#include "archive/readers/zip_listing_decoder.h"

namespace VrellZip::api {

ExtractResult OpenDecoderForPath(const std::wstring& path, const OpenOptions& options,
                                 std::unique_ptr<IArchiveDecoder>& decoder, FormatKind& kind) {
  decoder.reset();
  kind = DetectFormatKind(path);
  if (kind != FormatKind::Zip) return ExtractResult::Unsupported;
  auto zip = std::make_unique<ZipListingDecoder>();
  if (!options.password.empty()) zip->SetPassword(options.password);
  if (options.codePage != -1) zip->SetCodepage(options.codePage);
  ExtractResult result = zip->Open(path);
  if (result != ExtractResult::Ok) return result;
  decoder = std::move(zip);
  return ExtractResult::Ok;
}

}  // namespace VrellZip::api
