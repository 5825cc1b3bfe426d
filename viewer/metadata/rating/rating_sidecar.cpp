// Star ratings and labels kept in an XMP sidecar beside the image, never inside it.
#include <sys/stat.h>

#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/xmptext/xmp_text.h"

namespace metadata {

namespace {

// The attribute form is tried first, the element form only when that fails. The value gets the
// characters from b up to e as they stand, and keeps its old content on false.
bool FindValue(const std::string& xmp, const char* name, std::string& value) {
  std::size_t b = 0, e = 0;
  if (!metadata::FindAttributeValue(xmp, name, b, e) && !metadata::FindElementValue(xmp, name, b, e)) return false;
  value = xmp.substr(b, e - b);
  return true;
}

// A signed decimal: leading white space and a sign, up to the first non-digit; none gives 0.
long DecimalOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long v = 0;
  // The bound on v stops a long run of digits before it overflows: 1234567 ends as 123456, still
  // outside 0..5 and so ignored by Read. A fraction is cut: 4.5 gives 4.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i) v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

}  // namespace

const char* NewSidecarPacket() {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Pellavo\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>\n";
}

bool Read(const std::wstring& imagePath, int* rating, std::wstring& label) {
  if (rating) *rating = -1;
  label.clear();
  std::string xmp;
  if (ReadSidecar(SidecarPath(imagePath), xmp) != SidecarState::Loaded) return false;
  std::string value;
  if (FindValue(xmp, "xmp:Rating", value)) {
    const long r = DecimalOf(value);
    // A number outside 0..5 leaves the -1 set above, while a value with no digits counts as 0.
    if (rating && r >= 0 && r <= 5) *rating = static_cast<int>(r);
  }
  if (FindValue(xmp, "xmp:Label", value)) label = plat::Utf8ToWide(value);
  return true;
}

bool Write(const std::wstring& imagePath, int rating, const std::wstring* label) {
  // Comes before the picture check, so a call with nothing to write succeeds even when the image
  // is missing.
  if (rating < 0 && !label) return true;
  // A sidecar belongs to a picture: never to a FIFO, a device, a folder or an empty file.
  struct stat st {};
  if (::stat(plat::PathToOs(imagePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    perf::Log("meta", "rating write REFUSED (not a picture file)");
    return false;
  }
  const std::wstring sidecar = SidecarPath(imagePath);
  std::string xmp;
  const SidecarState state = ReadSidecar(sidecar, xmp);
  // Only an absent sidecar may start from the new packet; doing so for one that could not be read
  // would lose the properties it holds.
  if (state == SidecarState::Unreadable) {
    perf::Log("meta", "rating write REFUSED (sidecar unreadable)");
    return false;
  }
  if (state == SidecarState::Absent) xmp = NewSidecarPacket();
  // Both upserts change the text in memory, so a failure in either returns before the sidecar on
  // disk is touched. A rating of 7 is stored as 5, though the log line below prints 7.
  if (rating >= 0 && !metadata::UpsertProperty(xmp, "xmp:Rating", std::to_string(rating > 5 ? 5 : rating))) {
    perf::Log("meta", "rating upsert FAIL (no rdf:Description)");
    return false;
  }
  if (label && !metadata::UpsertProperty(xmp, "xmp:Label", plat::WideToUtf8(*label))) return false;
  const bool ok = WriteSidecar(sidecar, xmp);
  perf::Log("meta", "rating write r=%d label=%d existed=%d ok=%d", rating, label ? 1 : 0,
            state == SidecarState::Loaded ? 1 : 0, ok ? 1 : 0);
  return ok;
}

}  // namespace metadata
