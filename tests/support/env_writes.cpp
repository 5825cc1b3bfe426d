// The tests switch hooks, delays and message-box answers with setenv while the code under test
// has workers running, and those workers read the environment: libjpeg-turbo's first decode
// asks for its SIMD switches, the decoders and pools read their hooks. glibc's setenv grows its
// array with realloc and its unsetenv shifts the entries in place, so a getenv on another thread
// can walk freed memory. These two replace glibc's in every test program: each change builds a
// new array and publishes it in one store, and no array or string is ever freed, so a reader
// always walks a whole, valid list. A test process makes at most a few thousand changes; what
// they leave behind is small.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

std::mutex& WriterLock() {
  static std::mutex* lock = new std::mutex();  // still used by exit handlers after static destructors
  return *lock;
}

bool ValidName(const char* name) { return name && name[0] && !std::strchr(name, '='); }

bool Names(const char* entry, const char* name, size_t length) {
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// The current list without `name`; *found says whether it held it.
std::vector<char*> ListWithout(const char* name, size_t length, bool* found) {
  std::vector<char*> list;
  *found = false;
  for (char** e = environ; e && *e; ++e) {
    if (Names(*e, name, length)) {
      *found = true;
      continue;
    }
    list.push_back(*e);
  }
  return list;
}

void Publish(const std::vector<char*>& list) {
  char** array = new char*[list.size() + 1];
  std::memcpy(array, list.data(), list.size() * sizeof(char*));
  array[list.size()] = nullptr;
  __atomic_store_n(&environ, array, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  if (!ValidName(name)) {
    errno = EINVAL;
    return -1;
  }
  const std::lock_guard<std::mutex> hold(WriterLock());
  const size_t length = std::strlen(name);
  bool found = false;
  std::vector<char*> list = ListWithout(name, length, &found);
  if (found && !overwrite) return 0;
  const size_t valueLength = value ? std::strlen(value) : 0;
  char* entry = new char[length + valueLength + 2];
  std::memcpy(entry, name, length);
  entry[length] = '=';
  if (valueLength) std::memcpy(entry + length + 1, value, valueLength);
  entry[length + 1 + valueLength] = 0;
  list.push_back(entry);
  Publish(list);
  return 0;
}

extern "C" int unsetenv(const char* name) {
  if (!ValidName(name)) {
    errno = EINVAL;
    return -1;
  }
  const std::lock_guard<std::mutex> hold(WriterLock());
  bool found = false;
  const std::vector<char*> list = ListWithout(name, std::strlen(name), &found);
  if (found) Publish(list);
  return 0;
}
