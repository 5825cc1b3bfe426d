#include "viewer/output/convert_options.h"

ConvertOptions& BatchConvertOptions() {
  static ConvertOptions options;
  return options;
}
