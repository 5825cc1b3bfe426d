#pragma once
// The line forms of pellavo-meta and meta_bench: the record's non-empty members and the
// dump's rows, one per line, values escaped (\\ \n \r \t).
#include <cstdio>
#include <string>

namespace metadata {
struct ExifInfo;
struct MetaDump;
}  // namespace metadata

namespace metaprint {

// UTF-8 of a wide text with backslash, line feed, carriage return and tab escaped.
std::string Escaped(const std::wstring& text);

// "info.NAME=VALUE" per non-empty member, in the record's order.
void PrintInfo(std::FILE* out, const metadata::ExifInfo& info);

// "tag KIND 0xTTTT TYPE COUNT NAME|-\tVALUE", "xmp|icc|text NAME\tVALUE" and the closing
// "dump ..." line.
void PrintDump(std::FILE* out, const metadata::MetaDump& dump);

}  // namespace metaprint
