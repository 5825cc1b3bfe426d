/*
 * Starts the editor process and reports its end to a window. SpawnEditor gives the child fixed
 * descriptors, fresh signal settings and a session of its own. WatchEditorExit registers the pid
 * with one detached thread, which polls and posts the message registered for that process. The
 * thread leaves the ended child unreaped, so that ReapEditor can still collect its status
 * afterwards.
 */
#include "viewer/integration/editor_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace integration {

namespace {

struct Watch {
  int pidfd = -1;  // -1: looked at every 500 ms
  UINT message = 0;
};

// m guards the map and the window. The thread reads wake without the lock, which works because the
// pipe is made before the thread starts.
struct Watcher {
  std::mutex m;
  std::map<int, Watch> processes;
  HWND window = nullptr;
  int wake[2] = {-1, -1};
  bool running = false;
};

Watcher& W() {
  static Watcher* w = new Watcher;  // the thread may outlive static destruction
  return *w;
}

// WNOWAIT leaves the status for ReapEditor. ECHILD means there is no such child to wait for and
// counts as ended; a child still running leaves si_pid at 0.
bool Ended(int pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// fds and pids run in parallel, with slot 0 for the wake pipe. They are copied under the lock and
// polled without it, so WatchEditorExit isn't blocked during the wait.
void Loop() {
  for (;;) {
    std::vector<pollfd> fds{{W().wake[0], POLLIN, 0}};
    std::vector<int> pids{0};
    bool polling = false;
    {
      std::lock_guard<std::mutex> lock(W().m);
      for (auto& [pid, w] : W().processes) {
        if (w.pidfd >= 0) {
          fds.push_back({w.pidfd, POLLIN, 0});
          pids.push_back(pid);
        } else {
          polling = true;
        }
      }
    }
    ::poll(fds.data(), fds.size(), polling ? 500 : -1);
    if (fds[0].revents) {
      char buf[32];
      while (::read(W().wake[0], buf, sizeof buf) > 0) {
      }
    }
    std::lock_guard<std::mutex> lock(W().m);
    // The map may have grown since the copy was made. A new pidfd isn't in fds yet, so it counts
    // as running until the next round.
    for (auto it = W().processes.begin(); it != W().processes.end();) {
      bool ended = false;
      if (it->second.pidfd >= 0) {
        for (std::size_t i = 1; i < fds.size(); ++i)
          if (pids[i] == it->first && fds[i].revents) ended = true;
      } else {
        ended = Ended(it->first);
      }
      if (!ended) {
        ++it;
        continue;
      }
      if (it->second.pidfd >= 0) ::close(it->second.pidfd);
      if (W().window) PostMessageW(W().window, it->second.message, static_cast<WPARAM>(it->first), 0);
      it = W().processes.erase(it);
    }
  }
}

}  // namespace

int SpawnEditor(const std::vector<std::string>& argv, int sectionFd, int sessionFd, int* error) {
  // Copies above 10 keep close-on-exec off the final descriptors: dup2 onto 3 and 4 clears it.
  const int section = ::fcntl(sectionFd, F_DUPFD_CLOEXEC, 10);
  // If the caller's session descriptor were 3, the first dup2 would overwrite it; copying both
  // upward first rules that out.
  const int session = ::fcntl(sessionFd, F_DUPFD_CLOEXEC, 10);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, section, 3);
  posix_spawn_file_actions_adddup2(&actions, session, 4);
  // Has to follow the dup2 actions, since it also closes the copies they read from.
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
  // A blocked mask and ignored signals would otherwise pass through exec into the editor.
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns its error number directly, so rc is used rather than errno.
  int rc = (section < 0 || session < 0) ? EMFILE
                                        : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (section >= 0) ::close(section);
  if (session >= 0) ::close(session);
  if (rc != 0) {
    *error = rc;
    return -1;
  }
  return pid;
}

void SetExitWindow(HWND window) {
  std::lock_guard<std::mutex> lock(W().m);
  W().window = window;
}

void WatchEditorExit(int pid, HWND window, UINT message) {
  std::lock_guard<std::mutex> lock(W().m);
  W().window = window;
  Watch w;
  w.message = message;
  // The pid can't be reused before the child is reaped, so this refers to the editor even if it
  // has already ended. On failure the -1 selects the 500 ms check.
  w.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (w.pidfd >= 0) ::fcntl(w.pidfd, F_SETFD, FD_CLOEXEC);
  W().processes[pid] = w;
  if (!W().running) {
    if (::pipe2(W().wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    W().running = true;
    std::thread(&Loop).detach();
  } else {
    // The thread may be waiting without a timeout on a set that lacks this process; the byte makes
    // it rebuild the set.
    const char b = 1;
    ssize_t n = ::write(W().wake[1], &b, 1);
    (void)n;
  }
}

bool EditorEnded(int pid) { return Ended(pid); }

// Exit status 3 gives 3, and death by signal 9 gives 137. The status is consumed, so a second call
// returns -1, as does a call while the process still runs.
int ReapEditor(int pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid) return -1;
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;
}

}  // namespace integration
