#pragma once
// The user's freedesktop thumbnailer file ($XDG_DATA_HOME/thumbnailers/pellavo.thumbnailer),
// which points the file managers' thumbnail service at the viewer's host program for a list
// of MIME types, and the other thumbnailers (user's and system's) that claim a type.
#include <string>
#include <vector>

namespace shellreg {

std::string UserThumbnailerPath();

struct ThumbnailerFile {
  std::string tryExec, exec;
  std::vector<std::string> types;
};
// False when the file is missing, too large or has no [Thumbnailer Entry].
bool ReadThumbnailer(const std::string& path, ThumbnailerFile& file);
// Whether the file runs `host` (its TryExec is exactly that path).
bool NamesHost(const ThumbnailerFile& file, const std::string& host);
std::string ThumbnailerText(const std::string& host, const std::vector<std::string>& types);
// The file names of the other thumbnailers that claim `type` (ours and broken ones left out),
// the user's first.
std::vector<std::string> OtherThumbnailers(const std::string& type);

}  // namespace shellreg
