// The steps around an edit's own recording: loading, the XMP check, the commit and the log line.
#include <string_view>

#include "core/base/perf_log.h"
#include "viewer/metadata/edit/tag_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"
#include "viewer/metadata/pipeline/kept_buffer.h"

namespace metadata {

const char* CodeWord(int code) {
  static const char* const kWords[] = {"ok", "nochange", "unsupported", "parse", "toolarge", "io"};
  return code >= 0 && code <= 5 ? kWords[code] : "?";
}

EditResult LogEditResult(const char* operation, const std::wstring& path, int code, const char* detail) {
  if (!detail) detail = "";
  perf::Log("editmeta", "%s %s (%s) %ls", operation, CodeWord(code), detail, path.c_str());
  EditResult r;
  r.code = code;
  r.detail = detail;
  return r;
}

EditResult RunEdit(const std::wstring& path, const char* operation, const std::int64_t* fileTime,
                   const RecordEdit& record, const CheckLoaded& check) {
  static thread_local Bytes keptSource;
  EditSource source;
  const BufferLease lease(keptSource, source.bytes);
  const char* why = "";
  int code = LoadForEdit(path, source, &why);
  if (code == 0 && check) code = check(source, &why);
  if (code == 0) code = CheckXmpPieces(source, &why);
  if (code == 0) {
    EditPlan plan(source.bytes.data(), source.bytes.size());
    code = record(source, plan, &why);
    if (code == 0) code = CommitEdit(path, source, plan, fileTime, operation, &why);
  }
  EditResult result = LogEditResult(operation, path, code, why);
  // The new file took this name only; every other name still holds the old file.
  if (code == 0 && std::string_view(why) == "ok" && source.identity.links > 1) {
    result.otherNames = static_cast<unsigned>(source.identity.links - 1);
    perf::Log("editmeta", "%s links-split others=%u %ls", operation, result.otherNames, path.c_str());
  }
  return result;
}

}  // namespace metadata
