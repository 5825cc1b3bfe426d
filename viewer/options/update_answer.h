#pragma once
// The update service's answer: a JSON document whose "data" object fills an UpdateAnswer.
#include <string>

#include "viewer/options/update_checker.h"

namespace options {

// Deepest nesting of arrays and objects an answer may have.
constexpr int kMaxDepth = 64;

// True when the body is an accepted answer, stored in `out`; `out` is untouched otherwise.
// Refused: not JSON, nesting over kMaxDepth, root not an object, "result" not exactly
// "success", "data" not an object, a key of the wrong type, a "files" element that is not an
// object, a negative number or one that does not fit its field. "files" that is not an array
// leaves the list empty.
bool Parse(const std::string& body, UpdateAnswer& out);

}  // namespace options
