// pellavo-thumbnailer: the freedesktop thumbnailer host. A file manager's thumbnail service
// runs it as its .thumbnailer file says, `-i IN -o OUT -s SIZE`; it writes an RGBA PNG of
// straight alpha to OUT and exits 0, or exits 1 leaving no OUT. It needs no display, no bus
// and no network, and writes nothing but OUT (the consumer files it into the cache).
// `--register` and `--unregister` claim and release the thumbnailer file for the user.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/help_version.h"
#include "shell/include/pellavoshell.h"
#include "shell/thumbnail/host_io.h"
#include "shell/thumbnail/host_png.h"
#include "shell/thumbnail/host_register.h"

namespace {

constexpr const char kUsage[] =
    "usage: pellavo-thumbnailer -i INPUT -o OUTPUT.png -s SIZE\n"
    "       pellavo-thumbnailer --register | --unregister\n"
    "       pellavo-thumbnailer --help | --version\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

bool ParseSize(const char* text, uint32_t& size) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  size = static_cast<uint32_t>(v);
  return true;
}

int Fail(const std::string& input, const char* what, int32_t hr) {
  std::fprintf(stderr, "pellavo-thumbnailer: %s: %s (0x%08X)\n", input.c_str(), what, static_cast<unsigned>(hr));
  return 1;
}

int Thumbnail(const std::string& input, const std::string& output, uint32_t size) {
  vrellshell::InputFile file;
  std::string why;
  if (!file.Open(input, &why)) {
    std::fprintf(stderr, "pellavo-thumbnailer: %s: %s\n", input.c_str(), why.c_str());
    return 1;
  }
  PellavoShellProvider* provider = nullptr;
  int32_t hr = PellavoShell_CreateProvider(&provider);
  if (hr < 0) return Fail(input, "no provider", hr);
  const PellavoShellStream stream = file.Stream();
  hr = PellavoShell_Initialize(provider, &stream);
  PellavoShellBitmap* bitmap = nullptr;
  int32_t alpha = 0;
  if (hr >= 0) hr = PellavoShell_GetThumbnail(provider, size, &bitmap, &alpha);
  PellavoShell_Release(provider);
  if (hr < 0) return Fail(input, "no thumbnail", hr);
  std::string png;
  const bool encoded =
      vrellshell::EncodeThumbnailPng(bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride, png);
  PellavoShell_FreeBitmap(bitmap);
  if (!encoded) return Fail(input, "PNG encoding failed", PELLAVOSHELL_E_FAIL);
  if (!vrellshell::WriteOutput(output, png, &why)) {
    std::fprintf(stderr, "pellavo-thumbnailer: %s: %s\n", output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AnswerHelpOrVersion(argc, argv, "pellavo-thumbnailer", kUsage)) return 0;
  if (argc == 2 && std::strcmp(argv[1], "--register") == 0) return vrellshell::RegisterHost() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "--unregister") == 0) return vrellshell::UnregisterHost() ? 0 : 1;
  std::string input, output;
  const char* sizeText = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "-i") == 0 && hasValue) input = argv[++i];
    else if (std::strcmp(argv[i], "-o") == 0 && hasValue) output = argv[++i];
    else if (std::strcmp(argv[i], "-s") == 0 && hasValue) sizeText = argv[++i];
    else return Usage();
  }
  uint32_t size = 0;
  if (input.empty() || output.empty() || !ParseSize(sizeText, size)) return Usage();
  vrellshell::LimitHostResources();
  return Thumbnail(input, output, size);
}
