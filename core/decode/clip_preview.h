#pragma once
// Previews of drawing-application documents ("clip"): the SQLite database the file carries
// is opened read-only and hardened, and its largest CanvasPreview PNG is decoded through
// the dispatcher.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

struct sqlite3;

namespace vrellcore {

bool DecodeClipPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode,
                       ImageData& out, const CancelToken* cancel);
// Where the database lies in the file; false when the file carries none.
bool FindClipDatabase(const uint8_t* data, uint64_t size, uint64_t* offset, uint64_t* length);
// The PNG of the largest preview; false when there is none or it is not a PNG.
bool ReadLargestCanvasPreview(sqlite3* db, std::vector<uint8_t>& png);
// Writes the database to a new private temporary file (named in path) and opens it
// read-only; null on failure (path then names the file to delete, or is empty).
sqlite3* OpenDatabaseViaTempFile(const uint8_t* data, uint64_t length, std::wstring& path);
std::string WideToUtf8(const std::wstring& text);

// Test hook: with true, the in-memory open is skipped and the temporary file is used.
void SetClipDeserializeDisabledForTesting(bool disabled);

}  // namespace vrellcore
