#pragma once
// ComfyUI's two documents: the executed node graph ("prompt", nodes keyed by id with their
// inputs, an input either a value or a link ["id", output]) and the editor's workflow
// (an array of nodes with their widget values).
#include <cstddef>
#include <string>

#include "viewer/metadata/read/sd_json.h"

namespace metadata {

// A trace follows at most this many links in a chain, and visits at most kComfyTraceVisits
// nodes in all: a node may link to itself or to many others, and each such link is followed.
inline constexpr int kComfyTraceDepth = 5;
inline constexpr int kComfyTraceVisits = 256;

// The node's "class_type" when it is a string, else empty.
std::string ComfyClassType(const json& node);

// The text a value of the graph stands for: a string itself, a link the text of the node it
// points to (its text keys first, then its conditioning links in key order). Empty past the
// depth or the visit budget, for missing nodes and numeric ids.
std::wstring TraceComfyText(const json& graph, const json& value, int depth);

}  // namespace metadata
