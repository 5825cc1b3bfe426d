#pragma once
// One record of the navigation trace: what became of one request, from the key press to
// the picture. The engine fills the request facts and carries the rest as its producers
// set them; the record belongs to the trace ring of the program's foundation.
#include "viewer/foundation/navtrace.h"
