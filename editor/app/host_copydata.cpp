// The viewer's notifications to the session window (PEPH over WM_COPYDATA): checked for the
// session, the record's size and the sender's process before anything changes.
#include <cstring>

#include "editor/app/host_app.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/ui/editor_window.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"

namespace {

constexpr std::uint32_t kNoticeMagic = 0x50455048;  // "PEPH"
constexpr std::uint32_t kCopyRewritten = 1;
constexpr std::uint32_t kMaxChars = 32767;

// Copies the bytes because b + at need not be aligned for a 32-bit read; the caller checks the
// bounds.
std::uint32_t U32At(const std::uint8_t* b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b + at, 4);
  return v;
}

}  // namespace

// The record has the magic at 0, the value 1 at 4, the session id at 8, the kind at 24, the
// character count at 32 and UTF-16 text from 48. False means the message was refused; true means
// it was accepted, even when nothing changed.
bool CEditorHostApp::OnCopyData(CEditorWindow* window, HWND sender, const COPYDATASTRUCT* data) {
  if (!link_.pep || !window || window != sessionWindow_ || !data || data->dwData != kNoticeMagic || !data->lpData ||
      data->cbData < 48 || data->cbData % 2 != 0)
    return false;
  const auto* b = static_cast<const std::uint8_t*>(data->lpData);
  if (U32At(b, 0) != kNoticeMagic || U32At(b, 4) != 1) return false;
  if (!link_.idValid || std::memcmp(b + 8, link_.id, 16) != 0) {
    editorlog::Log(L"[Host] PEP 통지 거부 — 세션 id 불일치");
    return false;
  }
  const std::uint32_t chars = U32At(b, 32);
  // The size must match the count exactly, terminator included: 3 characters need 48 + 2 x 4 = 56
  // bytes. The cap on chars also keeps chars + 1 below from wrapping.
  if (data->cbData < 50 || chars > kMaxChars || (data->cbData - 48) / 2 != static_cast<std::size_t>(chars) + 1) return false;
  std::u16string units(chars + 1, u'\0');
  std::memcpy(units.data(), b + 48, 2ull * (chars + 1));
  if (units[chars] != 0) return false;
  units.resize(chars);
  DWORD senderPid = 0;
  if (sender) GetWindowThreadProcessId(sender, &senderPid);
  if (!sender || senderPid != link_.replyPid) {
    editorlog::Log(L"[Host] PEP 통지 거부 — 발신 pid %lu ≠ reply pid %lu", static_cast<unsigned long>(senderPid),
                   static_cast<unsigned long>(link_.replyPid));
    return false;
  }
  const std::uint32_t kind = U32At(b, 24);
  if (kind != kCopyRewritten) {
    editorlog::Log(L"[Host] PEP 통지 모르는 종류 %u — 무시", kind);
    return true;
  }
  const std::wstring path = plat::Utf16ToWide(units);
  bool renewed = false;
  // Only a notice about the file in lastCopyPath renews the identity. It is read from the file
  // again, and an invalid result leaves the stored one as it was.
  if (!window->lastCopyPath.empty() && !path.empty() && editorpath::SameFile(window->lastCopyPath, path)) {
    const plat::FileIdentity identity = plat::ReadFileIdentity(window->lastCopyPath);
    if (identity.valid) {
      window->lastCopyIdentity = identity;
      renewed = true;
      editorlog::Log(L"[Editor] 사본 재기록 통지 — ID 갱신 %s (%llu 바이트)", window->lastCopyPath.c_str(),
                     static_cast<unsigned long long>(identity.size));
    }
  }
  editorlog::Log(L"[Host] PEP 통지 COPY_REWRITTEN 사본 ID 갱신=%d %s", renewed ? 1 : 0, path.c_str());
  return true;
}
