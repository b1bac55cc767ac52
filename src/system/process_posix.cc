// Child processes on posix_spawnp, shared by Linux and macOS.
//
// Children started without waiting are reaped by a thread of their own that waits for exactly
// that pid. A process-wide SIGCHLD handler or waitpid(-1) would be simpler, but either one would
// steal the exit status that RunProcess is waiting for in another thread.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "system/process.h"

extern char** environ;

namespace orvane {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

/// Owns the attributes every child is spawned with: an empty signal mask and the default
/// SIGPIPE action. Both are inherited through exec, and a caller that blocks signals on its
/// threads or ignores SIGPIPE (as servers do) must not pass that on to the tools it starts.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t reset;
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &reset);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    // macOS has no pipe2(O_CLOEXEC); this closes every descriptor not named in the file actions.
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

/// What the child's descriptors become: 0, 1 and 2 are inherited, 1 is replaced by
/// `stdoutFd` when one is given, and nothing else reaches the child.
class FileActions {
 public:
  explicit FileActions(int stdoutFd) {
    posix_spawn_file_actions_init(&actions_);
    // dup2 onto 1 clears close-on-exec for the copy; the original closes at exec.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions_, stdoutFd, STDOUT_FILENO);
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    posix_spawn_file_actions_addinherit_np(&actions_, STDIN_FILENO);
    if (stdoutFd < 0) posix_spawn_file_actions_addinherit_np(&actions_, STDOUT_FILENO);
    posix_spawn_file_actions_addinherit_np(&actions_, STDERR_FILENO);
#endif
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

/// Starts argv, its standard output on `stdoutFd` (or inherited when -1), and answers its pid.
Result<pid_t> spawn(const std::vector<std::string>& argv, int stdoutFd = -1) {
  if (argv.empty() || argv[0].empty()) return Error{"cannot start a process without a name"};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    // A C argument ends at the first NUL: a path holding one would silently name another file.
    if (a.find('\0') != std::string::npos)
      return Error{"cannot start " + argv[0] + ": an argument contains a NUL byte"};
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  SpawnAttributes attr;
  FileActions actions(stdoutFd);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], actions.get(), attr.get(), args.data(), environ);
  if (err != 0) return Error{"cannot start " + argv[0] + ": " + errnoText(err)};
  return pid;
}

/// Waits for exactly `pid` and turns its end into a result naming `tool`.
Result<void> waitFor(pid_t pid, const std::string& tool) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Error{"cannot wait for " + tool + ": " + errnoText(errno)};
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return Ok();
    return Error{tool + " exited with status " + std::to_string(WEXITSTATUS(status))};
  }
  if (WIFSIGNALED(status))
    return Error{tool + " was ended by signal " + std::to_string(WTERMSIG(status))};
  return Error{tool + " ended abnormally"};
}

// Children whose reaper thread could not be created; swept at the next start.
std::mutex orphansMu;
std::vector<pid_t> orphans;

void sweepOrphans() {
  std::lock_guard lock(orphansMu);
  std::erase_if(orphans, [](pid_t pid) {
    pid_t got = waitpid(pid, nullptr, WNOHANG);
    return got != 0;  // reaped, or no longer ours to reap
  });
}

void reapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(orphansMu);
    orphans.push_back(pid);
  }
}

/// A pipe whose ends are not inherited by children started at the same time in other threads
/// (a long-lived child holding our write end would keep RunProcessOutput from seeing the end).
Result<void> makePipe(int fds[2]) {
#if defined(__linux__)
  if (pipe2(fds, O_CLOEXEC) != 0) return Error{"cannot create a pipe: " + errnoText(errno)};
#else
  // Without pipe2 there is a window before FD_CLOEXEC is set; POSIX_SPAWN_CLOEXEC_DEFAULT on
  // every spawn closes it.
  if (pipe(fds) != 0) return Error{"cannot create a pipe: " + errnoText(errno)};
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  return Ok();
}

}  // namespace

Result<void> StartProcess(const std::vector<std::string>& argv) {
  sweepOrphans();
  auto pid = spawn(argv);
  if (!pid) return Error{pid.error()};
  reapInBackground(*pid);
  return Ok();
}

Result<void> RunProcess(const std::vector<std::string>& argv) {
  auto pid = spawn(argv);
  if (!pid) return Error{pid.error()};
  return waitFor(*pid, argv[0]);
}

Result<std::string> RunProcessOutput(const std::vector<std::string>& argv) {
  int fds[2];
  if (auto made = makePipe(fds); !made) return Error{made.error()};
  auto pid = spawn(argv, fds[1]);
  close(fds[1]);
  if (!pid) {
    close(fds[0]);
    return Error{pid.error()};
  }
  // Read to the end before waiting: a child writing more than the pipe holds would otherwise
  // block forever on a parent that is blocked in waitpid.
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  if (auto waited = waitFor(*pid, argv[0]); !waited) return Error{waited.error()};
  return out;
}

}  // namespace orvane
