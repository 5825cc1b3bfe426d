// pellavo-fake-editor: checks its arguments and the sealed section like the editor does (exit
// 2 arguments, 3 version, 4 section, 5 memory), opens the viewer's session link at fd 4 and
// runs the ';'-separated steps of the first line of PELLAVO_FAKE_EDITOR_SCRIPT:
//   open          a visible "PellavoEditor_Editor" window, then OPENED
//   save[:invert] the pixels to outDir/suggestedLeaf (JPEG), then SAVED
//   wait-peph:MS  waits for a PEPH record
//   close         CLOSED;  error:N  ERROR with code N (no sender window)
//   exit:N        ends with code N;  crash  dies by SIGSEGV;  hold:MS  keeps running
//   foreign-open  a forked child sends OPENED over the link (its pid is not the editor's)
// Each event is one compact JSON line in PELLAVO_FAKE_EDITOR_LOG.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ipc/session_wire.h"
#include "platform/text/text.h"
#include "platform/window/window.h"

namespace {

// Outgoing records carry kPepe both as dwData and as their first word, while kPeph is the only
// dwData WindowProc accepts.
constexpr std::uint32_t kPepe = 0x50455045;
constexpr std::uint32_t kPeph = 0x50455048;

std::string g_logPath;
// The session id as bytes, parsed from --session and copied to offset 8 of every record.
std::uint8_t g_id[16];
std::uint64_t g_replyWindow = 0;
std::uint32_t g_link = 0;
HWND g_window = nullptr;
// Successful saves so far. Each record carries it, so CLOSED reports the total.
std::uint32_t g_saves = 0;
std::wstring g_lastSaved;
// Set by WindowProc and never cleared, so a second wait-peph after one record returns at once.
bool g_peph = false;

// Quotes a UTF-8 string for the log. The loop variable is unsigned so that bytes from 0x80 up pass
// through unchanged instead of comparing below 0x20.
std::string Json(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') o += '\\', o += static_cast<char>(c);
    else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else o += static_cast<char>(c);
  }
  return o + "\"";
}

// Appends one line and closes the file again on return, so the event is written out even if the
// next step is a crash or _Exit. The body comes without its outer braces.
void Log(const std::string& body) {
  if (g_logPath.empty()) return;
  std::ofstream out(g_logPath, std::ios::app);
  out << "{" << body << "}\n";
}

// Logs first because _Exit runs no destructors and no atexit handlers.
[[noreturn]] void Exit(int code) {
  Log("\"event\":\"exit\",\"code\":" + std::to_string(code));
  std::_Exit(code);
}

// The header as read, its four strings decoded, and a pointer into the mapping. ReadSection never
// unmaps the view, so pixels stays valid until the process ends.
struct Section {
  std::uint32_t magic = 0, headerBytes = 0, version = 0, pixelFormat = 0;
  std::uint32_t flags = 0, width = 0, height = 0, stride = 0, srcWidth = 0, srcHeight = 0;
  std::uint64_t pixelOffset = 0, pixelBytes = 0, totalBytes = 0;
  std::uint32_t refs[4][2] = {};  // {offset, chars} of each string
  std::wstring strings[4];
  const std::uint8_t* pixels = nullptr;  // in the mapped section
};
Section g_section;

// memcpy reads the value in host byte order whatever the alignment of p.
std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint64_t U64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Returns 0 or the exit code for the refusal. The checks run from seals to size, header, geometry
// and strings, since each one reads only what the earlier ones have admitted. g_section is filled
// before the header is judged, so the ERROR record for a wrong version still carries the width and
// height.
int ReadSection(int fd) {
  const int seals = fcntl(fd, F_GET_SEALS);
  std::string names;
  // fcntl gives -1 on a descriptor that has no seals interface and 0 when none are set; both leave
  // the list empty.
  if (seals > 0) {
    if (seals & F_SEAL_SHRINK) names += "\"SHRINK\",";
    if (seals & F_SEAL_GROW) names += "\"GROW\",";
    if (seals & F_SEAL_WRITE) names += "\"WRITE\",";
    if (seals & F_SEAL_SEAL) names += "\"SEAL\",";
    if (!names.empty()) names.pop_back();
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return 4;
  // Without the shrink seal a later truncation could make reads of the mapping fault, and without
  // the write seal the pixels could change between saves. F_SEAL_SEAL is logged but not demanded.
  const int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  if (seals < 0 || (seals & needed) != needed) {
    Log("\"event\":\"refused\",\"what\":\"seals\",\"seals\":[" + names + "]");
    return 4;
  }
  // The fixed reads below end at byte 96, the end of the fourth string reference, so 128 bytes
  // cover them.
  if (st.st_size < 128) return 4;
  void* view = mmap(nullptr, st.st_size, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return 4;
  const auto* b = static_cast<const std::uint8_t*>(view);
  Section& s = g_section;
  s.magic = U32(b);
  s.headerBytes = U32(b + 4);
  s.version = U32(b + 8);
  s.flags = U32(b + 12);
  s.width = U32(b + 16);
  s.height = U32(b + 20);
  s.stride = U32(b + 24);
  s.pixelFormat = U32(b + 28);
  s.pixelOffset = U64(b + 32);
  s.pixelBytes = U64(b + 40);
  s.totalBytes = U64(b + 48);
  s.srcWidth = U32(b + 56);
  s.srcHeight = U32(b + 60);
  // The order fixes the index of each string: Save uses 1 for the folder and 2 for the file name.
  static const char* const kNames[4] = {"sourcePath", "outDir", "suggestedLeaf", "displayName"};
  for (int i = 0; i < 4; ++i) {
    s.refs[i][0] = U32(b + 64 + 8 * i);
    s.refs[i][1] = U32(b + 68 + 8 * i);
  }
  // Every field as the viewer wrote it, logged before it is judged so a refused header shows too.
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"magic\":%u,\"headerBytes\":%u,\"version\":%u,\"flags\":%u,\"width\":%u,\"height\":%u,\"stride\":%u,"
                "\"pixelFormat\":%u,\"pixelOffset\":%llu,\"pixelBytes\":%llu,\"totalBytes\":%llu,\"srcWidth\":%u,"
                "\"srcHeight\":%u",
                s.magic, s.headerBytes, s.version, s.flags, s.width, s.height, s.stride, s.pixelFormat,
                static_cast<unsigned long long>(s.pixelOffset), static_cast<unsigned long long>(s.pixelBytes),
                static_cast<unsigned long long>(s.totalBytes), s.srcWidth, s.srcHeight);
  std::string header = fields;
  for (int i = 0; i < 4; ++i)
    header += std::string(",\"") + kNames[i] + "Ref\":{\"offset\":" + std::to_string(s.refs[i][0]) +
              ",\"chars\":" + std::to_string(s.refs[i][1]) + "}";
  // A wrong magic wins over a wrong version: both wrong gives 4, and only a good magic with
  // another version gives 3.
  if (s.magic != 0x50454831 || s.version != 1) {
    Log("\"event\":\"refused\",\"what\":\"header\",\"header\":{" + header + "}");
    return s.magic != 0x50454831 ? 4 : 3;
  }
  // Rows must be packed at four bytes a pixel. A 100 by 50 image needs stride 400, and its 20000
  // bytes counted from pixelOffset must end within totalBytes, which itself must equal the file
  // size.
  if (s.width == 0 || s.height == 0 || s.stride != 4 * s.width || s.totalBytes != static_cast<std::uint64_t>(st.st_size) ||
      s.pixelOffset + static_cast<std::uint64_t>(s.stride) * s.height > s.totalBytes)
    return 4;
  std::string strings;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t off = s.refs[i][0], len = s.refs[i][1];
    // Two bytes per UTF-16 unit and two for the terminator: 10 units at offset 128 need 150 bytes.
    // The 2ull makes the sum 64-bit, so a huge length cannot wrap past the check.
    if (off + 2ull * len + 2 > s.totalBytes) return 4;
    std::u16string u(len, u'\0');
    std::memcpy(u.data(), b + off, 2ull * len);
    s.strings[i] = plat::Utf16ToWide(u);
    strings += std::string(i ? "," : "") + "\"" + kNames[i] + "\":" + Json(plat::WideToUtf8(s.strings[i]));
  }
  // The pixels are read where they lie: the sealed section cannot change under the mapping,
  // which stays for the saves.
  s.pixels = b + s.pixelOffset;
  // Mean B,G,R,A of each quadrant.
  std::string quads;
  const char* const kQuad[4] = {"TL", "TR", "BL", "BR"};
  // Bit 0 of q picks the right half and bit 1 the bottom half. An odd size gives the extra column
  // or row to the right or bottom: width 5 splits into columns 0-1 and 2-4.
  for (int q = 0; q < 4; ++q) {
    const std::uint32_t x0 = (q & 1) ? s.width / 2 : 0, x1 = (q & 1) ? s.width : s.width / 2;
    const std::uint32_t y0 = (q & 2) ? s.height / 2 : 0, y1 = (q & 2) ? s.height : s.height / 2;
    std::uint64_t sum[4] = {};
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* p = s.pixels + static_cast<std::size_t>(y) * s.stride + 4ull * x0;
      for (std::uint32_t x = x0; x < x1; ++x, p += 4) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
      }
    }
    // A quadrant is empty when the image is one pixel wide or high; n is then 0 and the means are
    // printed as 0 instead of dividing by it.
    const double n = static_cast<double>(x1 - x0) * (y1 - y0);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s\"%s\":[%.0f,%.0f,%.0f,%.0f]", q ? "," : "", kQuad[q], n ? sum[0] / n : 0,
                  n ? sum[1] / n : 0, n ? sum[2] / n : 0, n ? sum[3] / n : 0);
    quads += buf;
  }
  Log("\"event\":\"section\",\"seals\":[" + names + "],\"size\":" + std::to_string(st.st_size) + ",\"header\":{" + header +
      "},\"strings\":{" + strings + "},\"quadrants\":{" + quads + "}");
  return 0;
}

// Builds a 72-byte header followed by the text in UTF-16 and a terminator that comes from the zero
// fill. Three characters give 72 + 6 + 2 = 80 bytes, with 3 stored at offset 52. Fields not put
// here stay zero.
std::vector<std::uint8_t> Record(std::uint32_t type, std::uint32_t error, const std::wstring& text) {
  const std::u16string u = plat::WideToUtf16(text);
  std::vector<std::uint8_t> r(72 + 2 * u.size() + 2, 0);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
  put(0, kPepe);
  put(4, 1);
  std::memcpy(r.data() + 8, g_id, 16);
  put(24, type);
  put(32, g_section.width);
  put(36, g_section.height);
  put(40, g_saves);
  put(48, error);
  put(52, static_cast<std::uint32_t>(u.size()));
  // Null until the open step has run, so an earlier record carries 0 here.
  const std::uint64_t hwnd = reinterpret_cast<std::uint64_t>(g_window);
  std::memcpy(r.data() + 56, &hwnd, 8);
  std::memcpy(r.data() + 72, u.data(), 2 * u.size());
  return r;
}

// Sends one record and logs the outcome. type indexes kKinds, so it must be 1 to 4. The viewer's
// window is looked up on every call, and without one the reply is logged as not delivered.
void Reply(std::uint32_t type, std::uint32_t error, const std::wstring& text, bool withSender) {
  static const char* const kKinds[5] = {"?", "OPENED", "SAVED", "CLOSED", "ERROR"};
  std::vector<std::uint8_t> r = Record(type, error, text);
  COPYDATASTRUCT cds{kPepe, static_cast<DWORD>(r.size()), r.data()};
  const HWND viewer = plat::ipc::SessionPeerWindow(g_link, g_replyWindow);
  DWORD_PTR result = 0;
  // The send waits for the viewer's answer, at most three seconds, so a stuck viewer cannot hold
  // the script forever. Delivered needs both a completed send and a nonzero answer.
  const bool ok = viewer && SendMessageTimeoutW(viewer, WM_COPYDATA, reinterpret_cast<WPARAM>(withSender ? g_window : nullptr),
                                                reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 3000, &result);
  Log(std::string("\"event\":\"reply\",\"kind\":\"") + kKinds[type] + "\",\"delivered\":" + (ok && result ? "true" : "false"));
}

// Answers 1 for a well-formed PEPH record and 0 for a rejected one.
LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // 50 bytes is the smallest record: 48 of header and the terminator of an empty path. The check
    // comes before the length at offset 32 is read.
    if (!cds || cds->dwData != kPeph || cds->cbData < 50) return 0;
    const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
    const std::uint32_t len = U32(p + 32);
    // The size must match exactly, so five characters need 60 bytes. This also bounds the copy
    // below.
    if (50ull + 2ull * len != cds->cbData) return 0;
    std::u16string u(len, u'\0');
    std::memcpy(u.data(), p + 48, 2ull * len);
    DWORD sender = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &sender);
    Log("\"event\":\"peph\",\"senderPid\":" + std::to_string(sender) + ",\"kind\":" + std::to_string(U32(p + 24)) +
        ",\"path\":" + Json(plat::WideToUtf8(plat::Utf16ToWide(u))));
    g_peph = true;
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Dispatches messages for ms milliseconds, or until a PEPH record has arrived if untilPeph is set.
// Zero, which atoi also gives for a missing value, returns without a single round.
void Pump(int ms, bool untilPeph) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(untilPeph && g_peph)) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    plat::ServeSentMessages();
    // Keeps the wait from spinning; a Pump(1) may therefore last a little over 5 ms.
    usleep(5000);
  }
}

// The window has to exist before the last two calls: the link is given its handle, and the OPENED
// record and the sender parameter both contain it.
void Open() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowProc;
  wc.lpszClassName = L"PellavoEditor_Editor";
  RegisterClassExW(&wc);
  g_window = CreateWindowExW(0, L"PellavoEditor_Editor", L"fake editor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
  ShowWindow(g_window, SW_SHOW);
  plat::ipc::SetSessionLocalWindow(g_link, g_window);
  Reply(1, 0, std::wstring(), true);
}

// Works on a copy because the mapping is read-only. Each save starts again from the section's
// pixels, so two inverted saves give the same picture rather than undoing each other.
bool Save(bool invert) {
  std::vector<std::uint8_t> px(g_section.pixels,
                               g_section.pixels + static_cast<std::size_t>(g_section.stride) * g_section.height);
  // Inverts blue, green and red and leaves alpha: 10 becomes 245.
  if (invert)
    for (std::size_t i = 0; i < px.size(); i += 4)
      for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint8_t>(255 - px[i + c]);
  const std::wstring path = g_section.strings[1] + L"/" + g_section.strings[2];
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // jpeg starts as null so that the library allocates the buffer, which is why tjFree releases it.
  // A failed compression returns false and sends no SAVED.
  const int rc = tjCompress2(tj, px.data(), static_cast<int>(g_section.width), static_cast<int>(g_section.stride),
                             static_cast<int>(g_section.height), TJPF_BGRA, &jpeg, &size, TJSAMP_420, 90, 0);
  tjDestroy(tj);
  if (rc != 0) return false;
  std::ofstream out(plat::WideToUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
  tjFree(jpeg);
  // Closed before the reply, so the data has left the stream's buffer when the viewer hears of the
  // file. The counter also goes up first, so the record includes this save.
  out.close();
  ++g_saves;
  g_lastSaved = path;
  Reply(2, 0, path, true);
  return true;
}

// OPENED from a forked child, written straight onto the link.
void ForeignOpen() {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<std::uint8_t> r = Record(1, 0, std::wstring());
    // The frame header is 48 bytes: two 32-bit fields, three 64-bit ones and four 32-bit ones. The
    // record follows it as payload.
    struct {
      std::uint32_t magic = 0x31515750, op = 2;
      std::uint64_t window = 0, sender = 0, dwData = kPepe;
      std::uint32_t size = 0, flags = 0, timeout = 1000, seq = 99;
    } __attribute__((packed)) head;
    head.window = g_replyWindow;
    head.sender = 1;
    head.size = static_cast<std::uint32_t>(r.size());
    // Both parts go out in one sendmsg call, header first.
    iovec iov[2] = {{&head, sizeof head}, {r.data(), r.size()}};
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = 2;
    const bool sent = sendmsg(4, &m, MSG_NOSIGNAL) > 0;
    Log("\"event\":\"foreign\",\"pid\":" + std::to_string(getpid()) + ",\"sent\":" + (sent ? "true" : "false"));
    // Leaves without the exit event and without returning into the parent's script.
    std::_Exit(0);
  }
  int status = 0;
  // Reaps the child, so its log line comes before those of the next step.
  waitpid(child, &status, 0);
}

// Gives the argument after the first match. A missing name, a name in last place and an empty
// value all give an empty string.
std::string Arg(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = std::getenv("PELLAVO_FAKE_EDITOR_LOG");
  if (log) g_logPath = log;
  std::string args, fds;
  for (int i = 0; i < argc; ++i) args += std::string(i ? "," : "") + Json(argv[i]);
  // Lists the descriptors before the UI or the link is set up, so the log shows what the process
  // was started with. The descriptor of the listing itself is left out.
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
      fds += std::string(fds.empty() ? "" : ",") + e->d_name;
    }
    closedir(d);
  }
  const std::string sid = Arg(argc, argv, "--session");
  Log("\"event\":\"start\",\"argv\":[" + args + "],\"pid\":" + std::to_string(getpid()) + ",\"sid\":" + Json(sid) +
      ",\"fds\":[" + fds + "]");
  // A missing --pep is an argument error, any value but 1 a version error.
  if (Arg(argc, argv, "--pep") != "1") Exit(Arg(argc, argv, "--pep").empty() ? 2 : 3);
  if (sid.size() != 32) Exit(2);
  // Two hex digits make one byte: for "0a1f..." the second round reads "1f" and stores 31.
  for (int i = 0; i < 16; ++i) g_id[i] = static_cast<std::uint8_t>(std::stoul(sid.substr(2 * i, 2), nullptr, 16));
  const std::string section = Arg(argc, argv, "--section"), hwnd = Arg(argc, argv, "--reply-hwnd"),
                    pid = Arg(argc, argv, "--reply-pid");
  if (section.empty() || hwnd.empty() || pid.empty()) Exit(2);
  // The window handle and the section descriptor are hexadecimal, the process id is decimal.
  g_replyWindow = std::strtoull(hwnd.c_str(), nullptr, 16);
  plat::InitializeUi(argc, argv);
  // Opened before the section is read, so that a refused section can be reported as ERROR. When
  // the link itself fails there is nobody to tell, and only the log and the exit code show it.
  g_link = plat::ipc::OpenInheritedSessionLink(4, static_cast<DWORD>(std::strtoul(pid.c_str(), nullptr, 10)), nullptr);
  if (!g_link) {
    Log("\"event\":\"refused\",\"what\":\"session-link\"");
    Exit(2);
  }
  const int sectionCode = ReadSection(static_cast<int>(std::strtol(section.c_str(), nullptr, 16)));
  if (sectionCode) {
    Reply(4, static_cast<std::uint32_t>(sectionCode), std::wstring(), false);
    Exit(sectionCode);
  }
  const char* script = std::getenv("PELLAVO_FAKE_EDITOR_SCRIPT");
  std::string steps = script ? script : "";
  steps = steps.substr(0, steps.find('\n'));
  std::size_t at = 0;
  // Walks the steps: for "open;close" the position goes 0, 5, 11 and the loop ends past size 10.
  // The <= lets an empty script through once as an empty step, which matches no name; unknown
  // names are passed over the same way.
  while (at <= steps.size()) {
    std::size_t end = steps.find(';', at);
    if (end == std::string::npos) end = steps.size();
    const std::string step = steps.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = step.find(':');
    const std::string name = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (name == "open") Open();
    else if (name == "save") Save(value == "invert");
    else if (name == "wait-peph") Pump(std::atoi(value.c_str()), true);
    else if (name == "close") Reply(3, 0, g_lastSaved, true);
    else if (name == "error") Reply(4, static_cast<std::uint32_t>(std::atoi(value.c_str())), std::wstring(), false);
    else if (name == "exit") Exit(std::atoi(value.c_str()));
    else if (name == "crash") raise(SIGSEGV);
    else if (name == "hold") Pump(std::atoi(value.c_str()), false);
    else if (name == "foreign-open") ForeignOpen();
    // Gives messages that arrived during the step a chance to be handled before the next one.
    Pump(1, false);
  }
  Exit(0);
}
