// ICU's case mapping for the ugoira reader's frame names, loaded at the first zipped
// animation instead of at the start of the process: libicuuc and its 30 MB data library are
// otherwise mapped for every file a file manager's host is handed. Without the library a character is its own lower case,
// as ICU answers for one without a mapping.
#include <unicode/uchar.h>

#include "platform/sys/lazy_entry.h"

LAZY_LIBRARY(Icu, "libicuuc.so." U_ICU_VERSION_SHORT)

extern "C" {

FORWARD_ENTRY(Icu, UChar32, u_tolower, (UChar32 c), (c), c)

}  // extern "C"
