/*
 * Holds the batch conversion's one shared options object, created on first use.
 */
#include "viewer/output/convert_options.h"

namespace output {

ConvertOptions& BatchConvertOptions() {
  static ConvertOptions options;
  return options;
}

}  // namespace output
