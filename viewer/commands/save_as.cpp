// Save as (40159): a byte copy of the command target's source file to a path chosen in the save
// dialog, written through a temporary sibling that replaces the chosen file in one step; a name
// of another format the image writer knows is converted into that format instead.
#include "viewer/commands/save_as.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/fs/file_api.h"
#include "platform/sys/file_dialog.h"
#include "platform/win/last_error.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/safe_save.h"
#include "viewer/commands/save_type.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/side_info.h"
#include "viewer/output/convert_file.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using output::BatchConvertOptions;
using output::ConvertOptions;
using output::kDupOverwrite;
using output::OutputFormat;

namespace {

std::wstring ProposedName(const std::wstring& path) {
  const auto sep = path.find(L"::");
  const std::wstring inner = sep == std::wstring::npos ? path : path.substr(sep + 2);
  const auto slash = inner.find_last_of(L"\\/");
  return slash == std::wstring::npos ? inner : inner.substr(slash + 1);
}

void AppendPair(std::wstring& filter, const std::wstring& text, const std::wstring& pattern) {
  filter += text;
  filter.push_back(L'\0');
  filter += pattern;
  filter.push_back(L'\0');
}

using Outcome = SaveCopyOutcome;

// The source's bytes: a plain file stays open and is copied inside the kernel; an archive
// entry (or a plain file the direct fallback needs in memory) is read whole.
struct Source {
  std::wstring path;
  int index = -1;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  vrellcore::SharedBytes bytes;
  DWORD openError = 0;  // why the plain file could not be opened
  ~Source() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  bool Open() {
    if (!archivepath::IsEntryPath(path)) {
      file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
      LARGE_INTEGER_VALUE n = 0;
      if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &n)) {
        openError = GetLastError();
        return false;
      }
      size = static_cast<std::uint64_t>(n);
      return size > 0;
    }
    return ReadWhole();
  }
  bool ReadWhole() {
    if (bytes.data) return true;
    if (!vrellcore::ReadSourceBytes(path, index, bytes, nullptr, nullptr, nullptr, nullptr) || !bytes.data ||
        bytes.size == 0)
      return false;
    size = bytes.size;
    return true;
  }
};

// Step 7: the temp route, or the direct write when the preparation refused.
Outcome WriteCopy(const std::wstring& chosen, Source& source) {
  Outcome o;
  std::wstring temp;
  SafeSaveTemp prep = PrepareUnnamedSafeSave(chosen, temp);
  if (prep.refusal) {
    o.why = prep.refusal;
    // An existing file is never written in place: a kill or a failure halfway would leave new
    // bytes followed by old ones under its name. Only a new file is written directly.
    if (prep.targetExists) {
      o.stage = "refused";
      o.error = prep.error ? prep.error : ERROR_ACCESS_DENIED;
      return o;
    }
    o.stage = "direct";
    if (!source.ReadWhole()) {
      o.error = ERROR_READ_FAULT;
      return o;
    }
    o.ok = WriteFileDirect(chosen, false, source.bytes.data.get(), source.bytes.size, &o.error);
    if (o.ok) o.error = 0;
    return o;
  }
  if (prep.file == INVALID_HANDLE_VALUE) {
    o.error = prep.error;
    return o;
  }
  const bool written = source.file != INVALID_HANDLE_VALUE ? plat::CopyFileData(source.file, prep.file, source.size)
                                                           : WriteAll(prep.file, source.bytes.data.get(), source.size);
  if (!written) {
    o.error = GetLastError();
    if (prep.unnamed) CloseHandle(prep.file);
    else if (const DWORD left = DeleteOpenedFile(prep.file, temp))
      perf::Log("file", "save-as tmp left err=%lu %ls", static_cast<unsigned long>(left), temp.c_str());
    return o;
  }
  if (prep.unnamed) {
    temp = NameUnnamedTemp(prep.file, chosen);
    if (temp.empty()) {
      o.error = GetLastError();
      return o;
    }
  } else {
    CloseHandle(prep.file);
  }
  o.stage = "replace";
  bool replaced;
  if (metadata::LoadConfig().enabled) {
    replaced = metadata::ReplaceKeepingSideInfo(temp, chosen, 0);
  } else {
    // The replaced file's mode is given to the copy before it takes the name.
    replaced = ReplaceFlushed(temp, chosen, plat::FileModeOf(chosen));
  }
  if (replaced) {
    o.ok = true;
    return o;
  }
  o.error = GetLastError();
  if (!DeleteFileW(temp.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    perf::Log("file", "save-as tmp left err=%lu %ls", static_cast<unsigned long>(GetLastError()), temp.c_str());
  return o;
}

// The target decoded and written by the image writer into the chosen path, overwriting it, with
// the batch conversion's quality, alpha and metadata choices.
void SaveConverted(AppContext& ctx, const std::wstring& source, const std::wstring& chosen, OutputFormat format) {
  ConvertOptions options;
  const ConvertOptions& batch = BatchConvertOptions();
  options.format = format;
  options.quality = batch.quality;
  options.keepAlpha = batch.keepAlpha;
  options.metadataMode = batch.metadataMode;
  options.duplicateMode = kDupOverwrite;
  std::wstring out, error;
  const bool ok = output::ConvertFile(source, options, out, error, nullptr, &chosen);
  perf::Log("file", "save-as ok=%d stage=convert fmt=%d err=%ls %ls <- %ls", ok ? 1 : 0, static_cast<int>(format),
            error.c_str(), chosen.c_str(), source.c_str());
  if (ok)
    commands::Toast(ctx, "Cmd.SaveDone", 1500);
  else
    commands::ToastText(ctx, std::wstring(Lang("Cmd.SaveFailed")) + L": " + error, 2500);
}

}  // namespace

SaveCopyOutcome SaveSourceCopy(const std::wstring& sourcePath, int listIndex, const std::wstring& chosenPath) {
  Source source;
  source.path = sourcePath;
  source.index = listIndex;
  if (!source.Open()) {
    SaveCopyOutcome failed;
    failed.error = source.openError;
    return failed;
  }
  SaveCopyOutcome o = WriteCopy(chosenPath, source);
  o.sourceRead = true;
  o.bytes = source.size;
  return o;
}

void SaveAs(AppContext& ctx) {
  bool& runningFlag = commands::host::DispatchOf(ctx).running.saveAs;
  if (runningFlag) return;
  RunningScope running(runningFlag);
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) {
    commands::Toast(ctx, "Cmd.NoImageToSave", 1500);
    return;
  }
  const std::wstring name = ProposedName(target.path);
  if (name.empty()) return;
  const std::wstring ext = vrellcore::LowerExtension(name);
  std::wstring filter;
  if (!ext.empty()) AppendPair(filter, std::wstring(Lang("Cmd.SaveFilterOriginal")) + L" (*." + ext + L")", L"*." + ext);
  AppendPair(filter, std::wstring(Lang("Cmd.FilterAllFiles")) + L" (*.*)", L"*.*");
  filter.push_back(L'\0');
  // A Linux path may be PATH_MAX bytes long, each at least one wide unit.
  std::vector<wchar_t> file(PATH_MAX + 1, L'\0');
  name.copy(file.data(), std::min<std::size_t>(name.size(), PATH_MAX));
  // The dialog starts in the folder of the picture it copies (an archive entry: the archive's).
  const std::wstring folder = ContainingFolder(target.path);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = views::host::Hwnd(ctx);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
  if (!GetSaveFileNameW(&ofn)) {
    if (const DWORD e = CommDlgExtendedError()) {
      perf::Log("file", "save-as dialog FAIL err=%lu", static_cast<unsigned long>(e));
      commands::ToastText(ctx, std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseNameTooLong"), 2500);
    }
    return;
  }
  const std::wstring chosen = file.data();
  // A name of another format the image writer knows is written in that format, to exactly that
  // name (the one the dialog asked about replacing); another picture format it cannot write
  // is refused, and everything else is the byte copy.
  const SaveDecision route = DecideSaveRoute(ext, chosen);
  if (route.route == SaveRoute::Refuse) {
    perf::Log("file", "save-as ok=0 stage=format type=%ls source-type=%ls %ls", vrellcore::LowerExtension(chosen).c_str(),
              ext.c_str(), chosen.c_str());
    commands::ToastText(ctx,
                        std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseUnwritableFormat") + L" (." +
                            vrellcore::LowerExtension(chosen) + L")",
                        2500);
    return;
  }
  if (route.route == SaveRoute::Convert) {
    SaveConverted(ctx, target.path, chosen, route.format);
    return;
  }

  int index = target.index;
  if (!IsTargetStillCurrent(ctx, target)) {
    index = views::host::FileListOf(ctx).IndexOf(target.path);
    perf::Log("file", "save-as target moved during modal: path-idx=%d cur=%d", index, views::host::CurrentIndex(ctx));
  }
  const SaveCopyOutcome o = SaveSourceCopy(target.path, index, chosen);
  if (!o.sourceRead) {
    commands::ToastText(ctx, FailureText("Cmd.SaveFailed", o.error), 2500);
    return;
  }
  perf::Log("file", "save-as ok=%d stage=%s%s%s err=%lu bytes=%zu %ls <- %ls", o.ok ? 1 : 0, o.stage,
            o.why ? " why=" : "", o.why ? o.why : "", static_cast<unsigned long>(o.ok ? 0 : o.error),
            static_cast<size_t>(o.bytes), chosen.c_str(), target.path.c_str());
  if (o.ok)
    commands::Toast(ctx, "Cmd.SaveDone", 1500);
  else if (o.why && std::string(o.why) == "nocreate" && std::string(o.stage) == "refused")
    commands::ToastText(ctx, std::wstring(Lang("Cmd.SaveFailed")) + L": " + Lang("Cmd.CauseNoTempSibling"), 2500);
  else
    commands::ToastText(ctx, FailureText("Cmd.SaveFailed", o.error), 2500);
}

}  // namespace commands
