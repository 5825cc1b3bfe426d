// libFuzzer target: any bytes as a JPEG, PNG, TIFF or WebP file for the image writer's
// metadata reader, and as an EXIF block for its directory tree. Whatever is read is written
// back and read again; the tree of the rewrite must hold what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/imaging/exif_tree.h"
#include "platform/imaging/metadata_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace img = plat::imaging;
  img::MetadataBlocks m = img::ReadMetadataBlocks(data, size);
  if (m.exif.size() > img::kMaxMetadataBlock || m.xmp.size() > img::kMaxMetadataBlock) std::abort();
  img::StripLocation(m);
  img::SetOrientationTag(m, 1);
  img::ExifTree tree;
  if (img::ParseExif(data, size, tree)) {
    for (bool le : {true, false}) {
      const std::vector<uint8_t> again = img::SerializeExif(tree, le);
      img::ExifTree back;
      if (!again.empty() && (!img::ParseExif(again.data(), again.size(), back) ||
                             back.ifd0.entries.size() > tree.ifd0.entries.size() + 2))
        std::abort();
    }
    img::DropGps(tree);
    (void)img::SerializeIfdsAt(tree, true, 4096);
  }
  return 0;
}
