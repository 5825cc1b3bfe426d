/*
 * Converts one picture into another format in two stages that hand over through
 * PreparedConversion. LoadForConversion decodes, turns and scales the picture and gathers its
 * colour profile and metadata; WriteConversion encodes the result into a temporary file beside the
 * target and then puts it in place. ConvertFile runs both in turn. Both stages must get the same
 * source and options, since the pixels are prepared for one output format. A source is a plain
 * path or an archive path joined to an entry by "::".
 */
#include "viewer/output/convert_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/fs/file_api.h"
#include "platform/imaging/exif_tree.h"
#include "platform/text/text.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/output/convert_transform.h"
#include "viewer/output/output_replace.h"
#include "viewer/output/platform_encoder.h"
#include "viewer/output/safe_output.h"

namespace output {
namespace {

namespace img = plat::imaging;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Accepts both kinds of slash. npos is the largest size_t, so std::max alone would return it
// whenever one kind is absent; hence the two tests first.
size_t LastSeparator(const std::wstring& s) {
  const size_t a = s.rfind(L'/'), b = s.rfind(L'\\');
  if (a == std::wstring::npos) return b;
  if (b == std::wstring::npos) return a;
  return std::max(a, b);
}

// The box a shrinking fit (width, height or both) needs at most; false for the other modes.
bool ShrinkBox(const ConvertOptions& o, std::uint32_t& w, std::uint32_t& h) {
  if (o.width <= 0 || o.height <= 0) return false;
  switch (o.resizeMode) {
    // The side of 1 leaves the other direction free: a decode that covers W x 1 is bound by the
    // width alone.
    case kResizeFitWidth: w = std::uint32_t(o.width), h = 1; return true;
    case kResizeFitHeight: w = 1, h = std::uint32_t(o.height); return true;
    case kResizeFitBoth: w = std::uint32_t(o.width), h = std::uint32_t(o.height); return true;
    default: return false;
  }
}

// The output size of a shrinking fit from the source's size, as ApplyResize computes it.
std::pair<std::uint64_t, std::uint64_t> ShrinkTarget(const ConvertOptions& o, std::uint64_t w, std::uint64_t h) {
  // Relies on ShrinkBox having returned true for the same options: a negative size would turn into
  // a huge unsigned one here.
  const std::uint64_t W = unsigned(o.width), H = unsigned(o.height);
  switch (o.resizeMode) {
    case kResizeFitWidth:
      if (w > W) return {W, std::max<std::uint64_t>(1, h * W / w)};
      break;
    case kResizeFitHeight:
      if (h > H) return {std::max<std::uint64_t>(1, w * H / h), H};
      break;
    case kResizeFitBoth: {
      const double s = std::min(double(H) / double(h), double(W) / double(w));
      if (s < 1.0)
        return {std::uint64_t(std::max(1.0, std::trunc(double(w) * s))),
                std::uint64_t(std::max(1.0, std::trunc(double(h) * s)))};
      break;
    }
    default: break;
  }
  return {w, h};
}

// True when the file's first bytes are a JPEG's start of image.
bool StartsAsJpeg(const std::wstring& path) {
  const int fd = ::open(plat::PathToOs(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  // Goes by content, not by extension. A file too short or unreadable counts as no JPEG, which
  // just means a decode at full size.
  const bool jpeg = ::read(fd, head, 3) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  ::close(fd);
  return jpeg;
}

// lstat doesn't follow links, so a link whose target is gone still counts as a taken name.
bool OnDisk(const std::wstring& path) {
  struct stat st{};
  return ::lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

// Compares the spelling exactly; a null list means nothing is planned.
bool Planned(const std::wstring& path, const std::vector<std::wstring>* planned) {
  if (!planned) return false;
  for (const std::wstring& p : *planned)
    if (p == path) return true;
  return false;
}

// The EXIF orientation a re-encode's copied metadata says (0: it carries none).
int OrientationTagOf(const img::MetadataBlocks& m) {
  img::ExifTree tree;
  if (m.exif.empty() || !img::ParseExif(m.exif.data(), m.exif.size(), tree)) return 0;
  return img::ExifOrientation(tree);
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

const wchar_t* OutputExtension(OutputFormat format) {
  switch (format) {
    case kOutJpeg: return L"jpg";
    case kOutPng: return L"png";
    case kOutWebp: return L"webp";
    case kOutAvif: return L"avif";
    case kOutJxl: return L"jxl";
    case kOutBmp: return L"bmp";
    case kOutTiff: return L"tif";
    default: return L"png";
  }
}

bool BuildOutputPath(const std::wstring& source, const ConvertOptions& o, std::wstring& outputPath,
                     const std::vector<std::wstring>* planned) {
  // The archive decides the folder and the entry decides the name: "/p/b.zip::x/c.png" converted
  // to JPEG beside its source gives "/p/c.jpg".
  const size_t entry = source.find(L"::");
  const std::wstring host = entry == std::wstring::npos ? source : source.substr(0, entry);
  const size_t hostSep = LastSeparator(host);
  const std::wstring sourceFolder = hostSep == std::wstring::npos ? L"." : host.substr(0, hostSep);
  std::wstring folder;
  // Location 1 is the chosen folder and 2 a subfolder of the source's folder, with a fixed name
  // when none is given; other values mean the source's folder.
  if (o.outputLocation == 1) folder = o.otherFolder;
  else if (o.outputLocation == 2) folder = sourceFolder + L"/" + (o.subFolderName.empty() ? L"Pellavo" : o.subFolderName);
  else folder = sourceFolder;
  // Covers a chosen folder left blank. For a source directly under the root both are empty, and
  // the slash added below makes the path right again.
  if (folder.empty()) folder = sourceFolder;
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  std::wstring name = entry == std::wstring::npos ? source : source.substr(entry + 2);
  const size_t nameSep = LastSeparator(name);
  if (nameSep != std::wstring::npos) name = name.substr(nameSep + 1);
  // A dot in first place starts a hidden file's name, not an extension: ".scan" keeps its whole
  // name as the stem.
  const size_t dot = name.rfind(L'.');
  const std::wstring stem = o.namePrefix + (dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot));
  const std::wstring ext = OutputExtension(o.format);
  const std::wstring base = (folder == L"/" ? std::wstring() : folder) + L"/" + stem;
  outputPath = base + L"." + ext;
  // The other modes return the name even if it is taken; WriteConversion then replaces that file,
  // with or without a backup.
  if (o.duplicateMode != kDupAutoRename) return true;
  if (!OnDisk(outputPath) && !Planned(outputPath, planned)) return true;
  // Numbering starts at 2: with "a.jpg" taken, "a_2.jpg" is tried next, up to "a_9999.jpg". On
  // failure the path is cleared, so the last name tried can't be used by mistake.
  for (int n = 2; n <= 9999; ++n) {
    outputPath = base + L"_" + std::to_wstring(n) + L"." + ext;
    if (!OnDisk(outputPath) && !Planned(outputPath, planned)) return true;
  }
  outputPath.clear();
  return false;
}

bool LoadForConversion(const std::wstring& source, const ConvertOptions& o, PreparedConversion& prepared,
                       std::wstring& error) {
  prepared = PreparedConversion{};
  prepared.started = std::chrono::steady_clock::now();
  const bool inArchive = source.find(L"::") != std::wstring::npos;
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  // The decode context belongs to the thread and outlives this call. The destructor resets its
  // colour setting on each way out, so the next decode on this thread doesn't inherit it.
  struct Restore {
    ~Restore() { vrellcore::ResetThreadColorDeferral(); }
  } restore;
  // A shrinking fit of a JPEG needs no more pixels than its box: the decoder reduces while it
  // decodes (the scaled IDCT, by the smallest eighth that covers the box, since the output is
  // scaled here anyway), and the output size still follows from the source size. A box that a
  // turn leaves too small falls back to the whole picture.
  std::uint32_t boxW = 0, boxH = 0;
  // Archive entries are left out because StartsAsJpeg opens the path as a file.
  bool reduce = !inArchive && ShrinkBox(o, boxW, boxH) && StartsAsJpeg(source);
  vrellcore::ImageData& image = prepared.image;
  vrellcore::DecodeStats& stats = prepared.stats;
  std::vector<std::uint8_t>& icc = prepared.icc;
  img::MetadataBlocks& metadata = prepared.metadata;
  int angle = 0;
  // Runs at most twice: the one continue first clears reduce, and with it cleared the second pass
  // can't reach that branch.
  for (;;) {
    dc.colorMode = o.format == kOutBmp ? vrellcore::SrgbArtifact : vrellcore::StashIcc;
    // Drops a profile left by an earlier decode on this thread, which would otherwise be attached
    // to this picture.
    dc.stashedIcc.clear();
    image = vrellcore::ImageData{};
    stats = vrellcore::DecodeStats{};
    stats.decoder = "wic";
    if (!vrellcore::LoadImageFromPath(source, reduce ? boxW : 0, reduce ? boxH : 0,
                                      vrellcore::ScaleMode::CoverSmallest, image, &stats, nullptr, -1, nullptr) ||
        !image.IsValid()) {
      vrellcore::ResetThreadColorDeferral();
      error = L"이미지 로드 실패";
      return false;
    }
    // Taken before the context is reset, as the encoder needs the profile later.
    icc = std::move(dc.stashedIcc);
    vrellcore::ResetThreadColorDeferral();

    // What the output will carry from the source decides how the pixels must stand: an output
    // without an orientation tag gets upright pixels, whatever the rotation asked.
    const bool wicFamily = o.format == kOutJpeg || o.format == kOutPng || o.format == kOutBmp || o.format == kOutTiff;
    const bool copiesMetadata = o.metadataMode != kExifRemoveAll && wicFamily && !inArchive;
    metadata = img::MetadataBlocks{};
    // Metadata stays empty for BMP and for quantized PNG, and copiesMetadata already rules out
    // WebP, AVIF, JXL and archive entries. All of these therefore take the untagged path below and
    // get upright pixels.
    if (copiesMetadata && o.format != kOutBmp && !(o.format == kOutPng && o.pngQuantize))
      metadata = ReadSourceMetadata(source, o.metadataMode == kExifRemoveGps);
    const bool tagged = OrientationTagOf(metadata) != 0;
    angle = 0;
    const std::uint32_t decodedW = image.width, decodedH = image.height;
    std::uint64_t sourceW = image.srcWidth ? image.srcWidth : image.width;
    std::uint64_t sourceH = image.srcHeight ? image.srcHeight : image.height;
    if (!tagged) {
      if (image.orientation != 1) image.ApplyOrientation();
      // A rotation of 2 gives 180 degrees, applied after the picture has been set upright.
      if (o.rotation >= 1 && o.rotation <= 3) angle = o.rotation * 90;
    } else if (o.rotation == 4) {
      // Orientation 3, 6 and 8 are the plain turns. The mirrored values give angle 0, so pixels
      // and tag both stay as they are and a reader still shows them correctly.
      const uint32_t exif = image.orientation;
      angle = exif == 3 ? 180 : exif == 6 ? 90 : exif == 8 ? 270 : 0;
      // The pixels now stand as the tag said: the tag must say so too, or a reader turns them again.
      if (angle) img::SetOrientationTag(metadata, 1);
    } else if (o.rotation >= 1 && o.rotation <= 3) {
      angle = o.rotation * 90;
    }
    if (angle && !RotateImage(image, angle)) {
      error = L"회전 처리 실패";
      return false;
    }
    // Asking for a reduced decode doesn't ensure one: a picture already near its box comes back
    // whole and takes the ordinary resize below.
    const bool reduced = reduce && (decodedW < sourceW || decodedH < sourceH);
    if (reduced) {
      // The source's sides as the picture now stands.
      if (image.width == decodedH && image.height == decodedW && decodedW != decodedH) std::swap(sourceW, sourceH);
      // Computed from the source's size, not the reduced one, so rounding in the decoder doesn't
      // shift the result by a pixel.
      const auto [targetW, targetH] = ShrinkTarget(o, sourceW, sourceH);
      perf::Log("convert", "reduced decode %ux%u of %llux%llu", decodedW, decodedH,
                static_cast<unsigned long long>(sourceW), static_cast<unsigned long long>(sourceH));
      // A 4000x3000 JPEG fitted to width 1000 may decode to 1000x750. Turned by 90 degrees it is
      // 750x1000, but the target is now 1000x1333, so scaling would enlarge it and lose detail.
      if (targetW > image.width || targetH > image.height) {
        reduce = false;  // turned against its box: the whole picture is decoded instead
        continue;
      }
      // When the decoder already hit the target, no second scaling softens the picture.
      if (targetW != image.width || targetH != image.height) {
        if (plat::imaging::Factory* factory = plat::imaging::CreateFactory()) {
          ScaleWithWic(factory, image, unsigned(targetW), unsigned(targetH));
          factory->Release();
        }
      }
    } else if (o.resizeMode != kResizeNone) {
      if (plat::imaging::Factory* factory = plat::imaging::CreateFactory()) {
        ApplyResize(factory, image, o);
        factory->Release();
      }
    }
    break;
  }
  return true;
}

bool WriteConversion(const std::wstring& source, const ConvertOptions& o, PreparedConversion& prepared,
                     std::wstring& outputPath, std::wstring& error, std::wstring* backup, const std::wstring* planned) {
  // Cleared at once, so after any return a filled value means a backup was really kept.
  if (backup) backup->clear();
  const bool inArchive = source.find(L"::") != std::wstring::npos;
  const vrellcore::ImageData& image = prepared.image;
  const img::MetadataBlocks& metadata = prepared.metadata;
  const std::vector<std::uint8_t>& icc = prepared.icc;
  // A planned name is taken without checking the disk again; the placing step below deals with a
  // name taken since.
  if (planned && !planned->empty()) {
    outputPath = *planned;
  } else if (!BuildOutputPath(source, o, outputPath, nullptr)) {
    error = L"출력 파일명 중복 회피 실패";
    return false;
  }
  const size_t sep = LastSeparator(outputPath);
  // Makes one folder level, enough for the subfolder option. If the folder exists the call merely
  // fails, so its result is ignored. The test for sep > 0 skips a file directly under the root.
  if (sep != std::wstring::npos && sep > 0) CreateDirectoryW(outputPath.substr(0, sep).c_str(), nullptr);
  foundation::UserWriteGuard guard;
  perf::Log("convert", "write begin %ls", outputPath.c_str());
  const bool samePath = !inArchive && source == outputPath;
  const bool existed = GetFileAttributesW(outputPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Beside the target, so the last step can be a rename within one file system, and no
  // half-written file appears under the final name.
  const std::wstring temp = ReserveTempSibling(outputPath);
  if (temp.empty()) {
    error = L"출력 파일을 만들 수 없습니다";
    return false;
  }
  bool encoded;
  switch (o.format) {
    case kOutWebp: encoded = EncodeWebP(image, temp, o.quality, o.keepAlpha, icc, error); break;
    case kOutAvif: encoded = EncodeAvif(image, temp, o.quality, o.keepAlpha, icc, error); break;
    case kOutJxl: encoded = EncodeJxl(image, temp, o.quality, o.keepAlpha, icc, error); break;
    default:
      encoded = EncodeWithBlocks(image, temp, o.format, o.quality, o.keepAlpha, o.pngQuantize,
                                 metadata.Empty() ? nullptr : &metadata, icc, error);
      break;
  }
  if (!encoded) {
    // From here on each failure must delete the temporary file, or it stays in the user's folder.
    DeleteFileW(temp.c_str());
    return false;
  }
  std::wstring backupPath;
  bool linked = false;
  // Made after encoding, so a failed encode leaves the existing file and its folder without a
  // needless backup.
  if (o.duplicateMode == kDupBackupOverwrite && existed) {
    backupPath = BackupPathFor(outputPath);
    if (!MakeBackup(outputPath, backupPath, &linked)) {
      DeleteFileW(temp.c_str());
      error = L"기존 파일 백업 실패";
      return false;
    }
  }
  // Auto-rename never replaces: a file that took the planned name after planning (another
  // program, a second viewer converting into the same folder) keeps it, and the output takes
  // the next free name.
  if (o.duplicateMode == kDupAutoRename) {
    std::vector<std::wstring> taken;
    while (!PlaceNewTarget(temp, outputPath)) {
      // errno must be read before any other call can change it. Anything but a taken name ends the
      // loop, since another name wouldn't help.
      if (errno != EEXIST || taken.size() >= 9999) {
        DeleteFileW(temp.c_str());
        error = L"출력 파일 교체 실패";
        return false;
      }
      // Names that collided are passed on as taken, so each round moves to a new one even if the
      // disk check finds nothing there.
      taken.push_back(outputPath);
      if (!BuildOutputPath(source, o, outputPath, &taken)) {
        DeleteFileW(temp.c_str());
        error = L"출력 파일명 중복 회피 실패";
        return false;
      }
    }
  } else if (!ReplaceTarget(temp, outputPath)) {
    // Undoes the backup. With linked set the original is still under its own name and the extra
    // one is removed; otherwise it was moved away and is moved back.
    if (!backupPath.empty()) {
      if (linked) DeleteFileW(backupPath.c_str());
      else MoveFileExW(backupPath.c_str(), outputPath.c_str(), 0);
    }
    DeleteFileW(temp.c_str());
    error = L"출력 파일 교체 실패";
    return false;
  }
  if (backup && !backupPath.empty()) *backup = backupPath;
  // Reached only with the output in place, so a failed conversion never costs the source. An
  // archive entry is no file of its own, and deleting the archive would take its other entries
  // too.
  if (o.deleteSource && !inArchive && !samePath) {
    // Two different paths can lead to the same file, for example through a link. The source is
    // deleted only when the files are known to differ; an unknown answer keeps it.
    const FileIdentity id = CompareFileIdentity(source, outputPath);
    if (id == FileIdentity::Different) {
      // Must come before the deletion, while the source can still be read.
      CopyOriginMarks(source, outputPath);
      DeleteFileW(source.c_str());
    } else {
      perf::Log("convert", "deleteSource skip (%s) %ls == %ls", id == FileIdentity::Same ? "same-file" : "identity-unknown",
                source.c_str(), outputPath.c_str());
    }
  } else if (o.deleteSource && samePath) {
    perf::Log("convert", "deleteSource skip (same-file) %ls == %ls", source.c_str(), outputPath.c_str());
  }
  // The time runs from the start of loading, so it includes any wait between the two stages.
  perf::Log("convert", "ok %ls -> %ls %.0fms dup=%d exif=%d [%s]", source.c_str(), outputPath.c_str(),
            MsSince(prepared.started), int(o.duplicateMode), int(o.metadataMode),
            prepared.stats.decoder ? prepared.stats.decoder : "");
  return true;
}

bool ConvertFile(const std::wstring& source, const ConvertOptions& o, std::wstring& outputPath, std::wstring& error,
                 std::wstring* backup, const std::wstring* planned) {
  if (backup) backup->clear();
  PreparedConversion prepared;
  // The && stops after a failed load, so nothing is written and error keeps the loader's message.
  return LoadForConversion(source, o, prepared, error) &&
         WriteConversion(source, o, prepared, outputPath, error, backup, planned);
}

}  // namespace output
