// pellavo-pep-viewer: a stand-in viewer for the editor's session tests. It writes the sealed
// PEH1 memory file and the editor's command line with the viewer's own builders, starts
// EDITOR with the section at fd 3 and its end of the session link at fd 4, answers every
// PEPE record on its reply window and prints it, and ends with the editor's exit code.
//
//   pellavo-pep-viewer [--image F] [--source P] [--outdir D] [--leaf L] [--display N] [--pep N]
//       [--session HEX] [--no-section] [--no-reply] [--no-seal] [--memfd-size N]
//       [--poke OFF:u32|u64:V]... [--hang-ms N] [--term-after-opened] [--peph KIND:PATH]...
//       [--arg A]... -- EDITOR
//
// Without --image the picture is a 64 x 48 opaque gradient. --poke writes a value into the
// section before it is sealed (numbers may be hexadecimal), --memfd-size cuts or extends the
// memory file, --no-seal leaves it unsealed. --hang-ms holds each record that long before
// answering it. --peph sends the notification after OPENED and after every SAVED.
// Printed lines:
//   start pid=N argv=...
//   reply KIND flag= w= h= saves= ms= error= window= sender= text=
//       (window: the record's editor window; sender: the sending window, 0x0 without one)
//   refused session KIND error=N   another session's record (answered 0, as the viewer does)
//   refused sender KIND            a record without a sending window that is no ERROR
//   refused record bytes=N         a malformed record
//   peph kind=K sent=0|1 result=R
//   exit=N                         the editor's exit code (128 + n after a signal n)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/integration/editor_protocol.h"
#include "viewer/integration/editor_spawn.h"

namespace {

constexpr UINT kMsgEditorEnded = WM_APP + 1;
constexpr UINT kMsgSendNotices = WM_APP + 2;

struct Poke {
  std::uint64_t offset = 0;
  int bytes = 4;
  unsigned long long value = 0;
};

struct Notice {
  std::uint32_t kind = 1;
  std::wstring path;
};

struct Options {
  std::string image, source, outdir, leaf, display, pep = "1", session, editor;
  bool haveOutdir = false, haveLeaf = false, noSection = false, noReply = false, noSeal = false, termAfterOpened = false;
  long long memfdSize = -1;
  std::vector<Poke> pokes;
  int hangMs = 0;
  std::vector<Notice> notices;
  std::vector<std::string> extra;
};

Options g_opt;
std::uint8_t g_id[16] = {};
pid_t g_child = -1;
std::uint32_t g_link = 0;
std::uint64_t g_editorWindow = 0;
int g_exitCode = -1;

int Usage(const char* why) {
  std::fprintf(stderr, "pellavo-pep-viewer: %s\n", why);
  return 64;
}

bool Number(const std::string& text, unsigned long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && end && *end == 0;
}

// Leaves id as it was unless hex is 32 hexadecimal digits.
bool ParseHexId(const std::string& hex, std::uint8_t id[16]) {
  if (hex.size() != 32) return false;
  std::uint8_t parsed[16];
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = hex[2 * i + k];
      const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    parsed[i] = static_cast<std::uint8_t>(v);
  }
  std::memcpy(id, parsed, 16);
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The picture as the viewer hands it over: premultiplied BGRA, rows packed.
bool LoadPicture(integration::PixelBuffer* out, bool* hasAlpha) {
  *hasAlpha = false;
  if (g_opt.image.empty()) {
    out->width = 64;
    out->height = 48;
    out->bytes.resize(4ull * out->width * out->height);
    for (std::uint32_t y = 0; y < out->height; ++y)
      for (std::uint32_t x = 0; x < out->width; ++x) {
        std::uint8_t* p = out->bytes.data() + 4ull * (y * out->width + x);
        p[0] = static_cast<std::uint8_t>(x * 4), p[1] = static_cast<std::uint8_t>(y * 5), p[2] = 128, p[3] = 255;
      }
    return true;
  }
  plat::imaging::Factory* factory = plat::imaging::CreateFactory();
  if (!factory) return false;
  bool ok = false;
  if (auto decoder = factory->CreateDecoderFromFilename(plat::Utf8ToWide(g_opt.image))) {
    if (auto frame = decoder->GetFrame(0)) {
      out->width = frame->Width();
      out->height = frame->Height();
      if (static_cast<std::uint64_t>(out->width) * out->height <= (1ull << 28)) {
        out->bytes.resize(4ull * out->width * out->height);
        ok = plat::imaging::ConvertToPbgra(*frame, out->bytes.data(), 4ull * out->width);
        for (std::size_t i = 3; ok && i < out->bytes.size(); i += 4)
          if (out->bytes[i] != 255) *hasAlpha = true;
      }
    }
  }
  factory->Release();
  return ok;
}

// The section the viewer writes, then the changes a case asks for, copied into a fresh memory
// file that is sealed like the viewer's unless --no-seal.
int MakeSection() {
  integration::PixelBuffer pixels;
  bool hasAlpha = false;
  if (!LoadPicture(&pixels, &hasAlpha)) {
    std::fprintf(stderr, "pellavo-pep-viewer: cannot read %s\n", g_opt.image.c_str());
    return -1;
  }
  integration::SectionInput in;
  in.pixels = &pixels;
  in.hasAlpha = hasAlpha;
  in.flags = hasAlpha ? 1u : 0u;
  in.srcWidth = pixels.width;
  in.srcHeight = pixels.height;
  in.strings[0] = plat::Utf8ToWide(g_opt.source);
  in.strings[1] = plat::Utf8ToWide(g_opt.outdir);
  in.strings[2] = plat::Utf8ToWide(g_opt.leaf);
  in.strings[3] = plat::Utf8ToWide(g_opt.display);
  std::uint64_t total = 0;
  const char* reason = nullptr;
  const int sealed = integration::CreateSection(in, &total, &reason);
  if (sealed < 0) {
    std::fprintf(stderr, "pellavo-pep-viewer: section failed: %s\n", reason);
    return -1;
  }
  if (g_opt.pokes.empty() && !g_opt.noSeal && g_opt.memfdSize < 0) return sealed;
  const std::uint64_t size = g_opt.memfdSize >= 0 ? static_cast<std::uint64_t>(g_opt.memfdSize) : total;
  const int fd = ::memfd_create("pellavo-editor-section", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* view = ::mmap(nullptr, total, PROT_READ, MAP_SHARED, sealed, 0);
  bool ok = fd >= 0 && view != MAP_FAILED && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const std::uint64_t keep = total < size ? total : size;
  if (ok && keep) ok = ::pwrite(fd, view, keep, 0) == static_cast<ssize_t>(keep);
  if (view != MAP_FAILED) ::munmap(view, total);
  ::close(sealed);
  for (const Poke& p : g_opt.pokes) {
    if (!ok) break;
    if (p.offset + p.bytes > size) {
      std::fprintf(stderr, "pellavo-pep-viewer: poke at %llu beyond %llu bytes\n", static_cast<unsigned long long>(p.offset),
                   static_cast<unsigned long long>(size));
      ok = false;
      break;
    }
    const std::uint32_t v32 = static_cast<std::uint32_t>(p.value);
    ok = ::pwrite(fd, p.bytes == 4 ? static_cast<const void*>(&v32) : static_cast<const void*>(&p.value), p.bytes,
                  static_cast<off_t>(p.offset)) == p.bytes;
  }
  if (ok && !g_opt.noSeal) ok = ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

const char* KindName(std::uint32_t kind) {
  static const char* const kNames[5] = {"?", "OPENED", "SAVED", "CLOSED", "ERROR"};
  return kind <= 4 ? kNames[kind] : "?";
}

// The viewer's acceptance of a record: well formed, of this session, and from a window of
// the editor unless it is an ERROR (the link admits the editor's process only).
bool OnRecord(HWND window, HWND sender, const COPYDATASTRUCT* cds) {
  integration::ReplyCopy r;
  if (!cds || !integration::ParseReply(static_cast<std::uintptr_t>(cds->dwData), cds->lpData, cds->cbData, &r)) {
    std::printf("refused record bytes=%u\n", cds ? static_cast<unsigned>(cds->cbData) : 0u);
    std::fflush(stdout);
    return false;
  }
  if (std::memcmp(r.sessionId, g_id, 16) != 0) {
    std::printf("refused session %s error=%u\n", KindName(r.type), r.errorCode);
    std::fflush(stdout);
    return false;
  }
  if (plat::ipc::SessionPeerWindowId(sender) == 0 && r.type != 4) {
    std::printf("refused sender %s\n", KindName(r.type));
    std::fflush(stdout);
    return false;
  }
  std::printf("reply %s flag=%u w=%u h=%u saves=%u ms=%u error=%u window=0x%llX sender=0x%llX text=%s\n",
              KindName(r.type), r.flags, r.w, r.h, r.saveCount, r.elapsedMs, r.errorCode,
              static_cast<unsigned long long>(r.hwnd), static_cast<unsigned long long>(plat::ipc::SessionPeerWindowId(sender)),
              plat::WideToUtf8(r.text).c_str());
  std::fflush(stdout);
  if (r.type == 1 && r.hwnd) g_editorWindow = r.hwnd;
  const bool term = r.type == 1 && g_opt.termAfterOpened;
  // The notices go first, so that the editor still has its window for them.
  if ((r.type == 1 || r.type == 2) && !g_opt.notices.empty())
    PostMessageW(window, kMsgSendNotices, term ? 1 : 0, 0);
  else if (term && g_child > 0)
    ::kill(g_child, SIGTERM);
  return true;
}

void SendNotices(HWND window) {
  const HWND target = plat::ipc::SessionPeerWindow(g_link, g_editorWindow);
  for (const Notice& n : g_opt.notices) {
    std::vector<std::uint8_t> record = integration::BuildCopyRewrittenRecord(g_id, n.path);
    if (record.size() >= 28) std::memcpy(record.data() + 24, &n.kind, 4);
    COPYDATASTRUCT cds{integration::kPephMagic, static_cast<DWORD>(record.size()), record.data()};
    // As the viewer sends it: 1500 ms, once more after a time-out while the window exists.
    DWORD_PTR result = 0;
    bool sent = false;
    for (int attempt = 0; attempt < 2 && target && !record.empty() && !sent; ++attempt) {
      sent = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&cds),
                                 SMTO_ABORTIFHUNG | SMTO_BLOCK, 1500, &result);
      if (!sent && (GetLastError() != ERROR_TIMEOUT || !IsWindow(target))) break;
    }
    std::printf("peph kind=%u sent=%d result=%llu\n", n.kind, sent ? 1 : 0, static_cast<unsigned long long>(result));
    std::fflush(stdout);
  }
}

LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COPYDATA: {
      const bool accepted =
          OnRecord(hwnd, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      if (g_opt.hangMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_opt.hangMs));
      return accepted ? 1 : 0;
    }
    case kMsgSendNotices:
      SendNotices(hwnd);
      if (wParam && g_child > 0) ::kill(g_child, SIGTERM);
      return 0;
    case kMsgEditorEnded:
      g_exitCode = static_cast<int>(wParam);
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

int ParseOptions(int argc, char** argv) {
  int i = 1;
  auto value = [&](std::string* out) {
    if (i + 1 >= argc) return false;
    *out = argv[++i];
    return true;
  };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    unsigned long long n = 0;
    if (a == "--") {
      if (i + 1 >= argc) return Usage("no EDITOR after --");
      g_opt.editor = argv[i + 1];
      return i + 2 == argc ? 0 : Usage("one EDITOR after --");
    } else if (a == "--image") {
      if (!value(&g_opt.image)) return Usage("--image needs a file");
    } else if (a == "--source") {
      if (!value(&g_opt.source)) return Usage("--source needs a path");
    } else if (a == "--outdir") {
      if (!value(&g_opt.outdir)) return Usage("--outdir needs a folder");
      g_opt.haveOutdir = true;
    } else if (a == "--leaf") {
      if (!value(&g_opt.leaf)) return Usage("--leaf needs a name");
      g_opt.haveLeaf = true;
    } else if (a == "--display") {
      if (!value(&g_opt.display)) return Usage("--display needs a name");
    } else if (a == "--pep") {
      if (!value(&g_opt.pep)) return Usage("--pep needs a version");
    } else if (a == "--session") {
      if (!value(&g_opt.session)) return Usage("--session needs an id");
    } else if (a == "--no-section") {
      g_opt.noSection = true;
    } else if (a == "--no-reply") {
      g_opt.noReply = true;
    } else if (a == "--no-seal") {
      g_opt.noSeal = true;
    } else if (a == "--memfd-size") {
      if (!value(&v) || !Number(v, &n) || n > (1ull << 40)) return Usage("--memfd-size needs a size");
      g_opt.memfdSize = static_cast<long long>(n);
    } else if (a == "--poke") {
      if (!value(&v)) return Usage("--poke needs OFF:u32|u64:V");
      const std::size_t c1 = v.find(':'), c2 = v.find(':', c1 == std::string::npos ? 0 : c1 + 1);
      Poke p;
      unsigned long long off = 0;
      if (c1 == std::string::npos || c2 == std::string::npos || !Number(v.substr(0, c1), &off) ||
          !Number(v.substr(c2 + 1), &p.value))
        return Usage("--poke needs OFF:u32|u64:V");
      const std::string width = v.substr(c1 + 1, c2 - c1 - 1);
      if (width == "u32") {
        if (p.value > 0xFFFFFFFFull) return Usage("--poke u32 value too large");
        p.bytes = 4;
      } else if (width == "u64") {
        p.bytes = 8;
      } else {
        return Usage("--poke width is u32 or u64");
      }
      p.offset = off;
      g_opt.pokes.push_back(p);
    } else if (a == "--hang-ms") {
      if (!value(&v) || !Number(v, &n) || n > 600000) return Usage("--hang-ms needs milliseconds");
      g_opt.hangMs = static_cast<int>(n);
    } else if (a == "--term-after-opened") {
      g_opt.termAfterOpened = true;
    } else if (a == "--peph") {
      if (!value(&v)) return Usage("--peph needs KIND:PATH");
      const std::size_t colon = v.find(':');
      Notice notice;
      if (colon == std::string::npos || !Number(v.substr(0, colon), &n) || n > 0xFFFFFFFFull)
        return Usage("--peph needs KIND:PATH");
      notice.kind = static_cast<std::uint32_t>(n);
      notice.path = plat::Utf8ToWide(v.substr(colon + 1));
      g_opt.notices.push_back(notice);
    } else if (a == "--arg") {
      if (!value(&v)) return Usage("--arg needs an argument");
      g_opt.extra.push_back(v);
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  return Usage("no -- EDITOR");
}

// The viewer's command line, then the changes a case asks for.
std::vector<std::string> EditorArgv(HWND window) {
  integration::EditorArgs a;
  a.exe = g_opt.editor;
  std::memcpy(a.id, g_id, 16);
  a.replyWindow = reinterpret_cast<std::uint64_t>(window);
  a.replyPid = static_cast<std::uint32_t>(::getpid());
  std::vector<std::string> built = integration::BuildEditorArgv(a);
  std::vector<std::string> argv{built[0]};
  for (std::size_t i = 1; i + 1 < built.size(); i += 2) {
    const std::string& name = built[i];
    std::string value = built[i + 1];
    if (name == "--pep") value = g_opt.pep;
    if (name == "--session" && !g_opt.session.empty()) value = g_opt.session;
    if (name == "--section" && g_opt.noSection) continue;
    if ((name == "--reply-hwnd" || name == "--reply-pid") && g_opt.noReply) continue;
    argv.push_back(name);
    argv.push_back(value);
  }
  if (built.size() % 2 == 0) argv.push_back(built.back());
  argv.insert(argv.end(), g_opt.extra.begin(), g_opt.extra.end());
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int bad = ParseOptions(argc, argv)) return bad;
  // The session's own id; a --session text that is no id only spoils the command line.
  if (::getrandom(g_id, 16, 0) != 16) return 70;
  if (!g_opt.session.empty()) ParseHexId(g_opt.session, g_id);
  if (!g_opt.haveOutdir) {
    g_opt.outdir = FolderOf(g_opt.source);
    if (g_opt.outdir.empty()) {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd)) g_opt.outdir = cwd;
    }
  }
  if (!g_opt.haveLeaf) g_opt.leaf = g_opt.source.empty() ? std::string("image.png") : NameOf(g_opt.source);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  plat::InitializeUi(argc, argv);
  const int section = MakeSection();
  if (section < 0) return 70;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &ViewerProc;
  wc.lpszClassName = L"PellavoPepViewer";
  RegisterClassExW(&wc);
  const HWND window =
      CreateWindowExW(0, L"PellavoPepViewer", L"pep viewer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  plat::ipc::SessionPair pair;
  if (!window || !plat::ipc::CreateSessionPair(&pair)) return 70;
  const std::vector<std::string> editorArgv = EditorArgv(window);
  int error = 0;
  g_child = integration::SpawnEditor(editorArgv, section, pair.give, &error);
  ::close(pair.give);
  ::close(section);
  if (g_child < 0) {
    std::fprintf(stderr, "pellavo-pep-viewer: cannot start %s: %s\n", g_opt.editor.c_str(), std::strerror(error));
    return 70;
  }
  std::string line;
  for (const std::string& a : editorArgv) line += (line.empty() ? "" : " ") + a;
  std::printf("start pid=%d argv=%s\n", static_cast<int>(g_child), line.c_str());
  std::fflush(stdout);
  g_link = plat::ipc::OpenSessionLink(pair.keep, static_cast<DWORD>(g_child), window);
  if (!g_link) return 70;
  std::thread([window] {
    int status = 0;
    while (::waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    PostMessageW(window, kMsgEditorEnded, static_cast<WPARAM>(code), 0);
  }).detach();
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // Records the link read before the editor ended are still answered.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    plat::ServeSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("exit=%d\n", g_exitCode);
  std::fflush(stdout);
  plat::ipc::CloseSessionLink(g_link);
  return 0;
}
