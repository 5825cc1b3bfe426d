// setdate FILE... DATE [--filetime], setdims FILE W H and setgps FILE LAT LON: the date,
// dimension and GPS edits over files, one "code=C word=W FILE" line each; removegps FILE and
// gpsstate FILE ("position=P gps=G lat=... lon=... FILE").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pellavo-metaedit/modes.h"
#include "platform/text/text.h"
#include "viewer/metadata/meta_edit.h"

namespace metaedit_tool {

namespace {

// "YYYY:MM:DD HH:MM:SS" (any single separators): six numbers, nothing else.
bool ParseDate(const char* text, metadata::DateTimeFields& out) {
  // In the order of the text, so the loop can store number i through pointer i. A refused text may
  // leave the first fields already set; the caller then drops them.
  int* fields[6] = {&out.year, &out.month, &out.day, &out.hour, &out.minute, &out.second};
  const char* p = text;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      // Refusing the terminator here keeps the step below inside the string. A second separator in
      // a row fails the digit test that follows.
      if (*p == '\0' || (*p >= '0' && *p <= '9')) return false;
      ++p;
    }
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    // Five digits at most keep v at 99999 or less; a sixth stays unread and is refused by the next
    // test.
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 5) v = v * 10 + (*p++ - '0'), ++digits;
    if (*p >= '0' && *p <= '9') return false;
    *fields[i] = static_cast<int>(v);
  }
  return *p == '\0';
}

bool ParseSize(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // end == text catches an empty or non-numeric argument, *end a tail as in "640px". Zero passes.
  if (!end || *end != '\0' || end == text || v < 0 || v > 0x7FFFFFFF) return false;
  out = static_cast<int>(v);
  return true;
}

// Codes 0 and 1 both count as success for the exit status; the printed line still tells them
// apart.
int Report(const metadata::EditResult& r, const char* file) {
  std::printf("code=%d word=%s %s\n", r.code, r.detail, file);
  return r.code == 0 || r.code == 1 ? 0 : 1;
}

}  // namespace

// The option may stand anywhere, so it is taken out first and the last remaining argument is the
// date. With a.jpg b.jpg DATE --filetime, args holds three entries and the loop edits two files.
int ModeSetdate(int argc, char** argv) {
  bool fileTime = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--filetime") == 0) fileTime = true;
    else args.push_back(argv[i]);
  }
  metadata::DateTimeFields when;
  // The size test must come first: back() on an empty vector is undefined.
  if (args.size() < 2 || !ParseDate(args.back(), when)) {
    std::fprintf(stderr, "usage: pellavo-metaedit setdate FILE... 'YYYY:MM:DD HH:MM:SS' [--filetime]\n");
    return 2;
  }
  int status = 0;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    // A failed file sets the status but does not stop the ones after it.
    if (Report(metadata::SetDateTaken(plat::PathFromOs(args[i]), when, fileTime), args[i]) != 0) status = 1;
  }
  return status;
}

int ModeSetdims(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc != 3 || !ParseSize(argv[1], width) || !ParseSize(argv[2], height)) {
    std::fprintf(stderr, "usage: pellavo-metaedit setdims FILE WIDTH HEIGHT\n");
    return 2;
  }
  return Report(metadata::SetDimensions(plat::PathFromOs(argv[0]), width, height), argv[0]);
}

// Coordinates are read in the C locale whatever the environment says.
bool ParseCoordinate(const char* text, double& out) {
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> out;
  // fail() has to be asked before peek(), which itself sets the fail bit once the number has run
  // to the end of the text. "12.5" passes, "12.5x" does not.
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

int ModeSetgps(int argc, char** argv) {
  double latitude = 0, longitude = 0;
  if (argc != 3 || !ParseCoordinate(argv[1], latitude) || !ParseCoordinate(argv[2], longitude)) {
    std::fprintf(stderr, "usage: pellavo-metaedit setgps FILE LATITUDE LONGITUDE\n");
    return 2;
  }
  return Report(metadata::SetGps(plat::PathFromOs(argv[0]), latitude, longitude), argv[0]);
}

int ModeRemovegps(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: pellavo-metaedit removegps FILE\n");
    return 2;
  }
  return Report(metadata::RemoveGps(plat::PathFromOs(argv[0])), argv[0]);
}

int ModeGpsstate(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: pellavo-metaedit gpsstate FILE\n");
    return 2;
  }
  const metadata::GpsState s = metadata::ReadGpsState(plat::PathFromOs(argv[0]));
  std::printf("position=%d gps=%d lat=%.6f lon=%.6f %s\n", s.hasPosition ? 1 : 0, s.gpsPresent ? 1 : 0, s.latitude,
              s.longitude, argv[0]);
  // Zero whatever was found, so a script must read the position and gps flags, not the exit
  // status.
  return 0;
}

}  // namespace metaedit_tool
