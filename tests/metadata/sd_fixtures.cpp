/*
 * Builds the data part of PNG text chunks byte by byte and runs a set of texts through the
 * sources' resolver. Each builder starts from the keyword with its zero byte and adds the fields
 * of its form, deflating the text where the form asks for it. Flag and method bytes are stored
 * unchecked, so tests can make invalid chunks.
 */
#include "tests/metadata/sd_fixtures.h"

#include <zlib.h>

#include "viewer/metadata/read/sd_sources.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace sdfix {
namespace {

Bytes Head(const std::string& keyword) {
  Bytes b(keyword.begin(), keyword.end());
  b.push_back(0);
  return b;
}

void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

// compressBound gives the worst-case size, so one call is enough; compress2 then sets size to the
// real length.
std::string Deflate(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 9);
  out.resize(size);
  return out;
}

Bytes TextChunk(const std::string& keyword, const std::string& text) {
  Bytes b = Head(keyword);
  Append(b, text);
  return b;
}

Bytes ZtxtChunk(const std::string& keyword, const std::string& text, std::uint8_t method) {
  Bytes b = Head(keyword);
  b.push_back(method);
  Append(b, Deflate(text));
  return b;
}

Bytes ItxtChunk(const std::string& keyword, const std::string& text, std::uint8_t flag, std::uint8_t method) {
  Bytes b = Head(keyword);
  b.push_back(flag);
  b.push_back(method);
  // The explicit length keeps the zero that ends the language; the next append ends an empty
  // translated keyword.
  Append(b, std::string("en\0", 3));
  Append(b, std::string("\0", 1));
  Append(b, flag ? Deflate(text) : text);
  return b;
}

ExifInfo ResolveTexts(const Texts& texts, MetaDump* dump) {
  static const std::uint8_t kText[4] = {'t', 'E', 'X', 't'};
  metadata::SdSources sources;
  for (const auto& t : texts) {
    const Bytes b = TextChunk(t.first, t.second);
    sources.TakePngText(kText, b.data(), b.size());
  }
  ExifInfo info;
  sources.Resolve(info, dump);
  return info;
}

}  // namespace sdfix
