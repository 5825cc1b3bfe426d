/*
 * Sets metadata tags from command-line settings, either into a new file or over the file itself.
 * Both routes parse every setting first, so a malformed one ends the run with status 2 before a
 * file is opened. The settings are encoded after the source is loaded, because the byte order
 * comes from its existing EXIF block. The copying route then builds the image in memory and writes
 * it followed by the rest of the source; the in-place route hands the same encoding step to
 * RunEdit as a callback.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pellavo-metaedit/modes.h"
#include "bench/pellavo-metaedit/tag_setting.h"
#include "platform/text/text.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace metaedit_tool {

namespace {

// Creates OUT new (never over an existing file) and writes the image whole.
// The new image, then the part of IN that was never loaded (a JPEG's scan).
bool WriteNew(const char* path, const metadata::Bytes& image, const metadata::FileRest& rest) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  // A write may take only part of the buffer, so done advances by what was accepted. An
  // interrupted call is retried; a return of zero counts as failure, which keeps the loop from
  // spinning.
  while (ok && done < image.size()) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && metadata::CopyRest(fd, rest);
  // The close comes first in the expression so that the descriptor is released even after a failed
  // write, and its own error also fails the call.
  ok = ::close(fd) == 0 && ok;
  // O_EXCL proved that this call created the file, so removing the partial result can't delete an
  // older one.
  if (!ok) ::unlink(path);
  return ok;
}

bool ParseSettings(int argc, char** argv, int first, std::vector<TagSetting>& tagSettings) {
  for (int i = first; i < argc; ++i) {
    TagSetting s;
    std::string error;
    if (!ParseTagSetting(argv[i], s, &error)) {
      std::fprintf(stderr, "pellavo-metaedit: %s\n", error.c_str());
      return false;
    }
    tagSettings.push_back(std::move(s));
  }
  return true;
}

// The tags set through the edit pipeline over the file itself: verified, backed up when
// backups are on, and replaced keeping its side information.
int SettagInPlace(const char* file, const std::vector<TagSetting>& tagSettings) {
  const std::wstring path = plat::PathFromOs(file);
  const metadata::EditResult r = metadata::RunEdit(
      path, "settag", nullptr, [&](const metadata::EditSource& src, metadata::EditPlan& plan, const char** why) {
        const bool le = src.location.hasExif ? src.tiff.littleEndian : true;
        metadata::TagChanges changes;
        for (const TagSetting& s : tagSettings) AddTagSetting(s, le, changes);
        return metadata::RecordTagChanges(src, changes, plan, why);
      });
  std::printf("code=%d word=%s %s\n", r.code, r.detail, file);
  return r.code == 0 || r.code == 1 ? 0 : 1;
}

}  // namespace

int ModeSettag(int argc, char** argv) {
  std::vector<TagSetting> tagSettings;
  if (argc >= 3 && std::string(argv[0]) == "--in-place") {
    if (!ParseSettings(argc, argv, 2, tagSettings)) return 2;
    return SettagInPlace(argv[1], tagSettings);
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: pellavo-metaedit settag IN OUT IFD.TAG=TYPE:VALUE...\n"
                 "       pellavo-metaedit settag --in-place FILE IFD.TAG=TYPE:VALUE...\n");
    return 2;
  }
  if (!ParseSettings(argc, argv, 2, tagSettings)) return 2;
  metadata::EditSource src;
  const char* why = "ok";
  metadata::Bytes image;
  int code = metadata::LoadForEdit(plat::PathFromOs(argv[0]), src, &why);
  if (code == 0) {
    // A new block is little-endian; an existing one keeps its byte order.
    const bool le = src.location.hasExif ? src.tiff.littleEndian : true;
    metadata::TagChanges changes;
    for (const TagSetting& s : tagSettings) AddTagSetting(s, le, changes);
    code = metadata::RunTagEdit(src, changes, image, &why);
  }
  const metadata::FileRest rest = metadata::RestOf(src);
  // OUT is created only for code 0. Code 1 also exits with status 0 but leaves no OUT behind.
  if (code == 0 && !WriteNew(argv[1], image, rest)) {
    code = 5;
    why = "write-failed";
    image.clear();
  }
  // Both sizes count the unloaded rest: 1000 bytes loaded, 5000 left and a 1040-byte image print
  // 6000->6040. Without a written image the two are equal.
  const std::uint64_t before = src.bytes.size() + rest.length, after = code == 0 ? image.size() + rest.length : before;
  std::printf("code=%d word=%s size=%llu->%llu\n", code, why, static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(after));
  return code == 0 || code == 1 ? 0 : 1;
}

}  // namespace metaedit_tool
