#pragma once
// The frame every in-place metadata edit runs in: load the file and locate its metadata,
// refuse XMP that holds NUL or 0xFF bytes, record the edit, then commit: build the new image,
// verify it by reading it back, back up the old bytes (when MetaEditBackup is on) and replace
// the file safely. One "editmeta" line per edit. Nothing touches the disk before the new image
// is verified; the backup is written before the file is replaced.
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/metadata/edit/edit_plan.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/meta_edit.h"

namespace metadata {

// The code word a log line prints: "ok", "nochange", "unsupported", "parse", "toolarge",
// "io", or "?" for any other value.
const char* CodeWord(int code);

// The commit of a recorded plan. An empty plan: 1 "no-change" without fileTime; with it only
// the last-write time is set: 0 "time-only", or 5 "settime-open-failed" / "settime-failed".
// Otherwise the new image is built and verified (3 with the verification word), backed up
// under `operation` when backups are on (5 with the backup word, nothing written) and written
// through SafeWriteFile, which refuses a file changed since `source` was loaded. fileTime is a
// FILETIME count for the last-write time, or null to keep the old one.
int CommitEdit(const std::wstring& path, const EditSource& source, EditPlan& plan, const std::int64_t* fileTime,
               const char* operation, const char** why);

// Writes "<operation> <code word> (<detail>) <path>" under "editmeta" and returns the result.
EditResult LogEditResult(const char* operation, const std::wstring& path, int code, const char* detail);

// Records an edit into the plan over the loaded source: the changes and their expected tags,
// the container agreeing with them. 0, or a refusal code with its word in *why.
using RecordEdit = std::function<int(const EditSource& source, EditPlan& plan, const char** why)>;
// What an edit may check of the loaded file before the XMP check (0 to go on).
using CheckLoaded = std::function<int(const EditSource& source, const char** why)>;

// The whole edit after its argument checks: load, optional check, the XMP check, record,
// commit, log. The source, plan and writer live only during the call.
EditResult RunEdit(const std::wstring& path, const char* operation, const std::int64_t* fileTime,
                   const RecordEdit& record, const CheckLoaded& check = nullptr);

// The FILETIME count of the fields as local time; false for a day past the month's end.
bool LocalFileTime(const DateTimeFields& when, std::int64_t& fileTime);
// A size tag the IFD holds with count 1 gets the value: SHORT when the entry is SHORT and the
// value fits, else LONG. A missing tag or another count is left alone.
void SetDimensionTag(const IfdRecord& ifd, std::uint16_t tag, std::uint32_t value, bool littleEndian,
                     std::vector<TagValue>& changes);

// The GPS properties in the XMP text at `piece` of the loaded file: how many, or -1 when the
// text cannot be scanned (a NUL or 0xFF byte once a GPS name is seen, an unclosed value or
// element). With a plan each one is overwritten by spaces of its length.
int FindXmpGpsProperties(const std::uint8_t* file, std::size_t fileSize, const XmpPiece& piece, EditPlan* plan);
// Every GPS property of the source's XMP pieces blanked into the plan: 3 "xmp-unresolved" for
// XMP that cannot be edited in place, "xmp-gps-unparsable", or "xmp-compressed-gps" when a
// compressed packet (never rewritten) mentions GPS.
int BlankXmpGps(const EditSource& source, EditPlan& plan, const char** why);

}  // namespace metadata
