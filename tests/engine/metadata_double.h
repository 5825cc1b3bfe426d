#pragma once
// The metadata parsers as the engine tests see them: the file rows name the file and its
// size, a JPEG "parses" when it carries no "BROKEN" mark (its make is the text after
// "MAKE="), and the ISO-BMFF reader names itself in the model row. Calls are counted, and a
// hook runs inside every parse.
#include <atomic>
#include <functional>

namespace metadouble {
extern std::atomic<int> parseCalls;
extern std::atomic<int> isoCalls;
extern std::atomic<int> fileInfoCalls;
// Runs inside ParseImageMetadata (set before the engine reads, cleared after).
extern std::function<void()> parseHook;
void Reset();
}  // namespace metadouble
