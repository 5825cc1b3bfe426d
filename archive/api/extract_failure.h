#pragma once
// The last error of a failed extraction: which entry (its listed path and index) and
// why, in words, from the reader's own report where it has one.
#include <cstdint>
#include <string>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/failure_report.h"

namespace VrellZip::api {

// "entry 'a/b.txt' (index 3)"; "entry index 9" when the index is not in the listing.
std::wstring EntryLabel(const IArchiveDecoder* lister, uint32_t index);

// Sets the last error of a failed extraction and returns code. index is the entry the
// caller asked for (kNoEntry for several); a reader's own report of the entry and cause
// takes precedence. scope names a multi-entry call ("extraction to '/x'") and stands in
// for the entry when none is known.
int32_t ExtractionFailed(int32_t code, ExtractResult result, const IArchiveDecoder* reader,
                         const IArchiveDecoder* lister, uint32_t index, const std::wstring& scope = {});

// Sets the last error of a failure this layer found itself (entry and cause) and returns code.
int32_t EntryFailed(int32_t code, const IArchiveDecoder* lister, uint32_t index, const std::wstring& cause);

// The cause a result stands for when the reader gives none.
const wchar_t* ResultText(ExtractResult result);

}  // namespace VrellZip::api
