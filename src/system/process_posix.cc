// Child processes on fork and exec, shared by Linux and macOS.
//
// Children started without waiting are reaped by a thread of their own that waits for exactly
// that pid. A process-wide SIGCHLD handler or waitpid(-1) would be simpler, but either one would
// steal the exit status that RunProcess is waiting for in another thread.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "system/process.h"

extern char** environ;

namespace orvane {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

/// A pipe whose ends are not inherited by children started at the same time in other threads
/// (a long-lived child holding our write end would keep RunProcessOutput from seeing the end).
Result<void> makePipe(int fds[2]) {
#if defined(__linux__)
  if (pipe2(fds, O_CLOEXEC) != 0) return Error{"cannot create a pipe: " + errnoText(errno)};
#else
  // Without pipe2 there is a window before FD_CLOEXEC is set; a child started meanwhile closes
  // every descriptor above 2 itself, so nothing leaks through it.
  if (pipe(fds) != 0) return Error{"cannot create a pipe: " + errnoText(errno)};
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  return Ok();
}

/// The descriptor limit the program had when it started. The scan engine raises its soft limit
/// to hold many folders open; a tool inherits limits through exec, and one that sizes tables
/// by the limit or closes every possible descriptor at start would pay for that, so children
/// get the limit the program was started with. Read before main, before any scan can raise it.
struct StartLimit {
  struct rlimit value;
  bool known;
};
const StartLimit kStartNoFile = [] {
  StartLimit s{};
  s.known = getrlimit(RLIMIT_NOFILE, &s.value) == 0;
  return s;
}();

/// Where argv[0] may be found, in the order the system's own search tries them: the name
/// itself when it holds a "/", else each PATH entry (an empty one is the current folder).
std::vector<std::string> candidatePaths(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* env = getenv("PATH");
  std::string_view path = env ? env : "/bin:/usr/bin";
  std::vector<std::string> out;
  for (;;) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    out.push_back(dir.empty() ? name : std::string(dir) + "/" + name);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return out;
}

/// Closes every descriptor from `first` up; close_range where the kernel has it, else one by
/// one up to `limit`. Async-signal-safe: it runs in the child between fork and exec.
void closeFrom(int first, int limit) {
#if defined(SYS_close_range)
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
  for (int fd = first; fd < limit; ++fd) close(fd);
}

/// The child's side of spawn, between fork and exec: only async-signal-safe calls. It gets the
/// default action for every signal the program catches (a handler of ours must never run in a
/// half-started tool: the browser program's wakes the server's quit), SIGPIPE back to default
/// (a server ignores it), an empty signal mask, the start-time descriptor limit, `stdoutFd` as
/// its standard output and `stderrFd` as its standard error when given, and no descriptor but 0, 1
/// and 2. When no candidate can be executed, the reason goes to `errorFd` (close-on-exec, so a
/// started tool closes it).
[[noreturn]] void childExec(const std::vector<std::string>& paths, char* const* args, int stdoutFd,
                            int stderrFd, int errorFd, int fdLimit) {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    bool caught = (old.sa_flags & SA_SIGINFO)
                      ? old.sa_sigaction != nullptr
                      : (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (caught || sig == SIGPIPE) {
      struct sigaction dfl = {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (kStartNoFile.known) setrlimit(RLIMIT_NOFILE, &kStartNoFile.value);

  if (stdoutFd >= 0 && stdoutFd != STDOUT_FILENO) dup2(stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0 && stderrFd != STDERR_FILENO) dup2(stderrFd, STDERR_FILENO);
  // The error pipe moves to 3 so that everything above it can go in one call.
  if (errorFd != 3) dup2(errorFd, 3);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  closeFrom(4, fdLimit);

  int err = ENOENT;
  bool denied = false;
  for (const std::string& p : paths) {
    execve(p.c_str(), args, environ);
    // As the system's own search does: keep looking past a missing or unusable entry, and
    // report a denial only when nothing later could be run.
    if (errno == EACCES) {
      denied = true;
    } else if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP) {
      err = errno;
      break;
    }
  }
  if (denied && err == ENOENT) err = EACCES;
  ssize_t ignored = write(3, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

/// Starts argv, its standard output on `stdoutFd` and its standard error on `stderrFd` (each
/// inherited when -1), and answers its pid.
/// fork and exec rather than posix_spawn: no spawn attribute can give the child its start-time
/// descriptor limit.
Result<pid_t> spawn(const std::vector<std::string>& argv, int stdoutFd = -1, int stderrFd = -1) {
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
  // Everything the child needs is made here: after fork it may not allocate.
  const std::vector<std::string> paths = candidatePaths(argv[0]);
  struct rlimit now;
  int fdLimit = getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur != RLIM_INFINITY
                    ? static_cast<int>(std::min<rlim_t>(now.rlim_cur, 1 << 20))
                    : 1 << 20;
  int errPipe[2];
  if (auto made = makePipe(errPipe); !made) return Error{made.error()};

  // No signal handler of ours may run in the child before it has reset them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) childExec(paths, args.data(), stdoutFd, stderrFd, errPipe[1], fdLimit);
  int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(errPipe[1]);
  if (pid < 0) {
    close(errPipe[0]);
    return Error{"cannot start " + argv[0] + ": " + errnoText(forkErr)};
  }
  // The pipe closes at a successful exec; an errno arrives when no exec succeeded.
  int childErr = 0;
  ssize_t n;
  do {
    n = read(errPipe[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Error{"cannot start " + argv[0] + ": " + errnoText(childErr)};
  }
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

namespace {

// Reads `fd` to its end and closes it. Read before waiting: a child writing more than the pipe
// holds would otherwise block forever on a parent that is blocked in waitpid.
std::string drain(int fd) {
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return out;
}

// The last line of `text` that holds more than white space, trimmed.
std::string lastLine(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  size_t start = text.rfind('\n');
  text.remove_prefix(start == std::string_view::npos ? 0 : start + 1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return std::string(text);
}

}  // namespace

Result<std::string> RunProcessOutput(const std::vector<std::string>& argv) {
  int fds[2];
  if (auto made = makePipe(fds); !made) return Error{made.error()};
  auto pid = spawn(argv, fds[1]);
  close(fds[1]);
  if (!pid) {
    close(fds[0]);
    return Error{pid.error()};
  }
  std::string out = drain(fds[0]);
  if (auto waited = waitFor(*pid, argv[0]); !waited) return Error{waited.error()};
  return out;
}

Result<void> RunProcessExplained(const std::vector<std::string>& argv) {
  int fds[2];
  if (auto made = makePipe(fds); !made) return Error{made.error()};
  auto pid = spawn(argv, -1, fds[1]);
  close(fds[1]);
  if (!pid) {
    close(fds[0]);
    return Error{pid.error()};
  }
  std::string said = lastLine(drain(fds[0]));
  auto waited = waitFor(*pid, argv[0]);
  if (!waited && !said.empty()) return Error{said};
  return waited;
}

}  // namespace orvane
