/*
 * Keeps each unsaved picture as a pair in one folder: a PNG and a small UTF-8 file beside it with
 * the document's name. Keep writes the name and then the picture, List finds the pictures by their
 * ending and reads the names back, and Remove takes both away. The file names carry the link
 * between the two and the order in time, so the folder itself is the only state that passes from
 * one process to the next.
 */
#include "editor/document/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "editor/base/editor_log.h"
#include "editor/document/image_writer.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"

namespace editorrecovery {
namespace {

constexpr char kNameSuffix[] = ".name";

std::atomic<int> g_counter{0};

std::string NameFileOf(const std::string& picture) { return picture + kNameSuffix; }

// The bytes are synced before the rename, so path shows either its former state or the full text.
// O_TRUNC clears what an interrupted run left in the .part file.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".part";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Empty for a file that is missing, not regular, or 1 MiB and larger; List then passes on an empty
// name. O_NONBLOCK keeps the open from waiting on a pipe of that name.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return bytes;
  struct stat st {};
  char buffer[4096];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 1 << 20)
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

}  // namespace

std::wstring Folder() {
  const std::wstring editor = editorlog::LogFolder();
  if (editor.empty()) return std::wstring();
  const std::string folder = plat::PathToOs(editor) + "/Recovered";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::wstring();
  struct stat st {};
  // lstat does not follow links, so a link or a plain file called Recovered is refused although
  // mkdir answered EEXIST.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::wstring();
  return plat::PathFromOs(folder);
}

bool Keep(const SBgraImage& image, const std::wstring& name) {
  const std::wstring folder = Folder();
  if (folder.empty() || !image.Valid()) {
    editorlog::Log(L"[Editor] 수정분 보관 실패 — 보관 폴더 없음 (%s)", name.c_str());
    return false;
  }
  // The stamp orders the kept documents by the time they were kept.
  char leaf[96];
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  // Zero-padded fields make the text order the time order, 090702 before 101500; the process id
  // and the counter tell apart pictures kept within one second.
  std::snprintf(leaf, sizeof leaf, "/%04d%02d%02d-%02d%02d%02d-%ld-%d.png", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(getpid()), ++g_counter);
  const std::string picture = plat::PathToOs(folder) + leaf;
  // The name goes first: a picture without it would be offered as untitled.
  if (!WriteWhole(NameFileOf(picture), plat::WideToUtf8(name)) ||
      !ImageWriter::SaveImage(image, ImageWriter::kPng, 100, plat::PathFromOs(picture), true)) {
    unlink(NameFileOf(picture).c_str());
    editorlog::Log(L"[Editor] 수정분 보관 실패 err=%lu %s", static_cast<unsigned long>(ImageWriter::LastError()),
                   name.c_str());
    return false;
  }
  editorlog::Log(L"[Editor] 수정분 보관 %s → %s", name.c_str(), plat::PathFromOs(picture).c_str());
  return true;
}

std::vector<KeptDocument> List() {
  std::vector<KeptDocument> kept;
  const std::wstring folder = Folder();
  if (folder.empty()) return kept;
  const std::string os = plat::PathToOs(folder);
  DIR* d = opendir(os.c_str());
  if (!d) return kept;
  std::vector<std::string> pictures;
  while (dirent* e = readdir(d)) {
    const std::string leaf = e->d_name;
    // Name files end in .png.name and so drop out here.
    if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".png") == 0 && leaf[0] != '~' && leaf[0] != '.')
      pictures.push_back(os + "/" + leaf);
  }
  closedir(d);
  std::sort(pictures.begin(), pictures.end());
  for (const std::string& p : pictures) kept.push_back({plat::PathFromOs(p), plat::Utf8ToWide(ReadWhole(NameFileOf(p)))});
  return kept;
}

void Remove(const KeptDocument& kept, bool toTrash) {
  const std::string picture = plat::PathToOs(kept.picture);
  int error = 0;
  // A picture the Trash does not take is deleted; its name file is deleted in both cases.
  if (!toTrash || !plat::TrashFile(kept.picture, nullptr, &error)) unlink(picture.c_str());
  unlink(NameFileOf(picture).c_str());
}

}  // namespace editorrecovery
