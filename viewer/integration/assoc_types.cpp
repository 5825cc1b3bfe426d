/*
 * Turns a fixed list of extensions into a table with translated type names, and works out where
 * the viewer's program lies. The table is refilled under one mutex on each request, so its names
 * follow the current language. The program path starts from the running executable or a test
 * override, which a second mutex guards, and is cached until the override changes. The MIME
 * questions are passed on to shellreg with the extension converted to UTF-8.
 */
#include "viewer/integration/assoc_types.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/shellreg/mime_types.h"
#include "platform/sys/process.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

namespace integration {

namespace {

// The constant part of a table row; GetAssocTypes derives the translated name, the preset flag and
// the group from it.
struct Row {
  const wchar_t* ext;
  const char* key;
};

// The order carries meaning: GetAssocTypes puts each row from cr2 on into the camera RAW group and
// each row from cbr on into the comic group. A new image extension therefore goes before cr2, a
// RAW one between cr2 and cbr, and a comic one after cbr.
constexpr Row kRows[] = {
    {L"jpg", "Assoc.TypeJpeg"}, {L"jpeg", "Assoc.TypeJpeg"}, {L"jpe", "Assoc.TypeJpeg"}, {L"jfif", "Assoc.TypeJpeg"},
    {L"jif", "Assoc.TypeJpeg"}, {L"jfi", "Assoc.TypeJpeg"}, {L"jiff", "Assoc.TypeJpeg"}, {L"png", "Assoc.TypePng"},
    {L"apng", "Assoc.TypeApng"}, {L"gif", "Assoc.TypeGif"}, {L"bmp", "Assoc.TypeBmp"}, {L"dib", "Assoc.TypeDib"},
    {L"rle", "Assoc.TypeRle"}, {L"webp", "Assoc.TypeWebp"}, {L"ugoira", "Assoc.TypeUgoira"},
    {L"tif", "Assoc.TypeTiff"}, {L"tiff", "Assoc.TypeTiff"}, {L"cur", "Assoc.TypeCursor"},
    {L"heic", "Assoc.TypeHeic"}, {L"heics", "Assoc.TypeHeicSeq"}, {L"heif", "Assoc.TypeHeif"},
    {L"heifs", "Assoc.TypeHeifSeq"}, {L"hif", "Assoc.TypeHif"}, {L"avif", "Assoc.TypeAvif"},
    {L"avifs", "Assoc.TypeAvifSeq"}, {L"jxl", "Assoc.TypeJxl"}, {L"svg", "Assoc.TypeSvg"}, {L"svgz", "Assoc.TypeSvgz"},
    {L"psd", "Assoc.TypePsd"}, {L"psb", "Assoc.TypePsb"}, {L"clip", "Assoc.TypeClip"}, {L"exr", "Assoc.TypeExr"},
    {L"bpg", "Assoc.TypeBpg"}, {L"qoi", "Assoc.TypeQoi"}, {L"tga", "Assoc.TypeTga"}, {L"dds", "Assoc.TypeDds"},
    {L"pcx", "Assoc.TypePcx"}, {L"pnm", "Assoc.TypePnm"}, {L"ppm", "Assoc.TypePpm"}, {L"pgm", "Assoc.TypePgm"},
    {L"pbm", "Assoc.TypePbm"}, {L"hdr", "Assoc.TypeHdr"}, {L"wdp", "Assoc.TypeJxr"}, {L"jxr", "Assoc.TypeJxr"},
    {L"hdp", "Assoc.TypeJxr"}, {L"j2k", "Assoc.TypeJp2"}, {L"jp2", "Assoc.TypeJp2"}, {L"j2c", "Assoc.TypeJ2c"},
    {L"jpc", "Assoc.TypeJ2c"}, {L"jpf", "Assoc.TypeJp2"}, {L"jpx", "Assoc.TypeJp2"}, {L"jpm", "Assoc.TypeJp2"},
    {L"cr2", "Assoc.TypeRawCanon"}, {L"cr3", "Assoc.TypeRawCanon"}, {L"crw", "Assoc.TypeRawCanon"},
    {L"nef", "Assoc.TypeRawNikon"}, {L"nrw", "Assoc.TypeRawNikon"}, {L"arw", "Assoc.TypeRawSony"},
    {L"srf", "Assoc.TypeRawSony"}, {L"sr2", "Assoc.TypeRawSony"}, {L"orf", "Assoc.TypeRawOlympus"},
    {L"rw2", "Assoc.TypeRawPanasonic"}, {L"rwl", "Assoc.TypeRawLeica"}, {L"dng", "Assoc.TypeRawDng"},
    {L"raf", "Assoc.TypeRawFujifilm"}, {L"pef", "Assoc.TypeRawPentax"}, {L"ptx", "Assoc.TypeRawPentax"},
    {L"srw", "Assoc.TypeRawSamsung"}, {L"raw", "Assoc.TypeRawGeneric"}, {L"3fr", "Assoc.TypeRawHasselblad"},
    {L"fff", "Assoc.TypeRawHasselblad"}, {L"dcr", "Assoc.TypeRawKodak"}, {L"kdc", "Assoc.TypeRawKodak"},
    {L"k25", "Assoc.TypeRawKodak"}, {L"mrw", "Assoc.TypeRawMinolta"}, {L"erf", "Assoc.TypeRawEpson"},
    {L"mef", "Assoc.TypeRawMamiya"}, {L"mdc", "Assoc.TypeRawMinolta"}, {L"mos", "Assoc.TypeRawLeaf"},
    {L"iiq", "Assoc.TypeRawPhaseOne"}, {L"x3f", "Assoc.TypeRawSigma"}, {L"bay", "Assoc.TypeRawCasio"},
    {L"eip", "Assoc.TypeRawPhaseOne"}, {L"cap", "Assoc.TypeRawPhaseOne"}, {L"rwz", "Assoc.TypeRawRawzor"},
    {L"r3d", "Assoc.TypeRawRed"}, {L"drf", "Assoc.TypeRawKodak"}, {L"kc2", "Assoc.TypeRawKodak"},
    {L"cs1", "Assoc.TypeRawSinar"}, {L"ia", "Assoc.TypeRawSinar"}, {L"cri", "Assoc.TypeRawCintel"},
    {L"cbr", "Assoc.TypeCbr"}, {L"cbz", "Assoc.TypeCbz"}, {L"cbt", "Assoc.TypeCbt"}, {L"cb7", "Assoc.TypeCb7"},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
// Adding or removing a row stops the build here until the number is changed on purpose.
static_assert(kRowCount == 95, "the association table has 95 rows");

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

// Separate from TableMutex because ViewerExePath calls ModulePath while it holds TableMutex; a
// single non-recursive mutex would deadlock there.
std::mutex& PathMutex() {
  static std::mutex m;
  return m;
}
std::wstring& ModulePathOverride() {
  static std::wstring path;
  return path;
}

std::wstring ModulePath() {
  {
    std::lock_guard<std::mutex> lock(PathMutex());
    if (!ModulePathOverride().empty()) return ModulePathOverride();
  }
  return plat::Utf8ToWide(plat::StartExecutable());
}

// The name must match exactly, case included. For a program /opt/p/tests the answer is
// /opt/p/Pellavo if that exists and is no directory, else empty.
std::wstring ComputeViewerPath() {
  const std::wstring module = ModulePath();
  const size_t slash = module.rfind(L'/');
  const std::wstring name = slash == std::wstring::npos ? module : module.substr(slash + 1);
  if (name == L"Pellavo") return module;
  if (slash == std::wstring::npos) return {};
  const std::wstring beside = module.substr(0, slash) + L"/Pellavo";
  struct stat st {};
  if (stat(plat::WideToUtf8(beside).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return beside;
  return {};
}

// A flag of its own, so that an empty path also counts as computed and the stat is not repeated.
bool& PathComputed() {
  static bool computed = false;
  return computed;
}

}  // namespace

const AssocType* GetAssocTypes(size_t* count) {
  static AssocType table[kRowCount];
  // Lang's texts stay valid for the process, so a row's pointer is swapped, never freed; the
  // lock keeps concurrent refreshes from interleaving.
  std::lock_guard<std::mutex> lock(TableMutex());
  // kRowCount stands for "not found": without a cr2 or cbr row no index reaches the bound and no
  // row gets that group.
  size_t cr2 = kRowCount, cbr = kRowCount;
  for (size_t i = 0; i < kRowCount; ++i) {
    if (std::wstring(kRows[i].ext) == L"cr2" && cr2 == kRowCount) cr2 = i;
    if (std::wstring(kRows[i].ext) == L"cbr" && cbr == kRowCount) cbr = i;
  }
  for (size_t i = 0; i < kRowCount; ++i) {
    const std::wstring ext = kRows[i].ext;
    table[i].extension = kRows[i].ext;
    table[i].typeName = Lang(kRows[i].key);
    table[i].common = (ext == L"cur" || ext == L"svg" || ext == L"svgz" || ext == L"cri") ? 0 : 1;
    // The comic bound is tested first because those rows lie beyond cr2 too. With cr2 at index 52
    // and cbr at 91, rows 0 to 51 get group 0, 52 to 90 group 1 and 91 to 94 group 2.
    table[i].group = i >= cbr ? 2 : (i >= cr2 ? 1 : 0);
  }
  if (count) *count = kRowCount;
  return table;
}

const std::wstring& ViewerExePath() {
  static std::wstring path;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (!PathComputed()) {
    path = ComputeViewerPath();
    PathComputed() = true;
  }
  return path;
}

std::wstring ModuleFolder() {
  const std::wstring module = ModulePath();
  const size_t slash = module.rfind(L'/');
  // A path without a slash comes back whole.
  return slash == std::wstring::npos ? module : module.substr(0, slash);
}

void SetModulePathForTesting(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(PathMutex());
    ModulePathOverride() = path;
  }
  // The override is stored before the flag is cleared, otherwise a concurrent ViewerExePath could
  // cache the old path again. PathMutex is already released here, so the two mutexes are never
  // taken in the opposite order to ViewerExePath.
  std::lock_guard<std::mutex> lock(TableMutex());
  PathComputed() = false;
}

bool OwnGlob(const std::wstring& ext, std::string& type, bool& newType) {
  return shellreg::OwnGlobType(plat::WideToUtf8(ext), type, newType);
}

std::string TypeOf(const std::wstring& ext) { return shellreg::ExtensionType(plat::WideToUtf8(ext)); }

}  // namespace integration
