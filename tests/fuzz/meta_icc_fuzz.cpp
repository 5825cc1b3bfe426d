// libFuzzer target: any bytes as an ICC profile for the dialog's summary rows.
#include <cstddef>
#include <cstdint>

#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/icc_summary.h"

using metadata::MetaDump;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MetaDump dump;
  metadata::ParseIccProfile(data, size, dump);
  if (dump.iccRows.size() > 5) __builtin_trap();
  return 0;
}
