// The process layer, checked through /proc (this process's children and their signal state).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/process.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::AwaitCondition;
using testing::StandinTools;

// Arguments a path can hold that a shell or an option parser would mangle.
const std::vector<std::string> kAwkwardArguments = {
    "/tmp/with space",    "it's",          "say \"hi\"", "back\\slash",
    "line\nbreak",        "-leading-dash", "--",         "",
    "\xff\xfe not utf-8", "$HOME `id` *",  "\ttab\t",    "trailing newline\n",
};

TEST(ProcessTest, ArgumentsArriveOneByOneAndUnchanged) {
  StandinTools tools({"recorder"});
  std::vector<std::string> argv = {"recorder"};
  argv.insert(argv.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());

  ASSERT_TRUE(RunProcess(argv).ok());
  auto records = tools.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], argv);

  auto out = RunProcessOutput(argv);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(StartProcess(argv).ok());
  records = tools.AwaitRecords(3);
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) EXPECT_EQ(r, argv);
}

TEST(ProcessTest, FailuresNameTheToolAndTheStatus) {
  StandinTools tools({"recorder"});

  // Not found on PATH: the start itself fails, for every way of starting.
  const std::string missing = "cannot start no-such-tool: No such file or directory";
  EXPECT_EQ(RunProcess({"no-such-tool"}).error(), missing);
  EXPECT_EQ(StartProcess({"no-such-tool"}).error(), missing);
  EXPECT_EQ(RunProcessOutput({"no-such-tool"}).error(), missing);

  tools.ExitWith(3);
  auto failed = RunProcess({"recorder", "x"});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "recorder exited with status 3");
  auto failedOutput = RunProcessOutput({"recorder"});
  ASSERT_FALSE(failedOutput.ok());
  EXPECT_EQ(failedOutput.error(), "recorder exited with status 3");

  auto killed = RunProcess({"/bin/sh", "-c", "kill -TERM $$"});
  ASSERT_FALSE(killed.ok());
  EXPECT_EQ(killed.error(), "/bin/sh was ended by signal 15");

  EXPECT_FALSE(RunProcess({}).ok());
}

// A tool's refusal reaches the user in the tool's own words: the last line it wrote to its
// standard error, however much it wrote (more than a pipe holds must not block it).
TEST(ProcessTest, ExplainedFailuresCarryTheToolsLastErrorLine) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;  // empty: success
  };
  const Case cases[] = {
      {"the reason on standard error",
       "echo 'gio: file:///x: Error trashing file /x: Operation not permitted' >&2; exit 1",
       "gio: file:///x: Error trashing file /x: Operation not permitted"},
      {"the last line that is not blank",
       "echo first >&2; printf 'second reason  \\n\\n  \\n' >&2; exit 2", "second reason"},
      {"a flood before it",
       "head -c 200000 /dev/zero | tr '\\0' 'x' >&2; echo >&2; echo last >&2; exit 1", "last"},
      {"nothing said: the exit status", "exit 4", "/bin/sh exited with status 4"},
      {"said but succeeded", "echo warning >&2; exit 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunProcessExplained({"/bin/sh", "-c", c.script});
    if (c.expected.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.expected);
    }
  }
  EXPECT_EQ(RunProcessExplained({"no-such-tool"}).error(),
            "cannot start no-such-tool: No such file or directory");
}

TEST(ProcessTest, ArgumentWithNulIsRefusedNotCut) {
  StandinTools tools({"recorder"});
  std::string path("/tmp/a\0/etc/passwd", 18);
  for (const auto& r : {RunProcess({"recorder", path}), StartProcess({"recorder", path})}) {
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("NUL"), std::string::npos) << r.error();
  }
  EXPECT_TRUE(tools.Records().empty());
}

TEST(ProcessTest, OutputIsCapturedWhole) {
  // More than a pipe holds, with NUL bytes: a reader that waited first or stopped at NUL fails.
  auto zeros = RunProcessOutput({"head", "-c", "300000", "/dev/zero"});
  ASSERT_TRUE(zeros.ok()) << zeros.error();
  EXPECT_EQ(*zeros, std::string(300000, '\0'));

  StandinTools tools({"defaults"});
  tools.Print("(\n    \"ro-RO\"\n)\n");
  auto printed = RunProcessOutput({"defaults", "read"});
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_EQ(*printed, "(\n    \"ro-RO\"\n)\n");
}

TEST(ProcessTest, StartReturnsWhileTheChildRunsAndRunWaits) {
  StandinTools tools({"recorder"});
  tools.Hold();
  ASSERT_TRUE(StartProcess({"recorder", "started"}).ok());
  tools.AwaitRecords(1);
  EXPECT_EQ(tools.Finished(), 0u);  // still held: StartProcess did not wait for it
  tools.Release();
  EXPECT_TRUE(tools.AwaitFinished(1));

  StandinTools waited({"recorder"});
  waited.Hold();
  std::thread releaser([&] {
    waited.AwaitRecords(1);
    waited.Release();
  });
  ASSERT_TRUE(RunProcess({"recorder", "run"}).ok());
  EXPECT_EQ(waited.Finished(), 1u);  // RunProcess came back only after the child's end
  releaser.join();
}

TEST(ProcessTest, ChildrenGetAPlainSignalState) {
  // A server ignores SIGPIPE and threads may block signals; neither must reach a started tool.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &oldMask);

  auto status = RunProcessOutput({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(status->find("SigBlk:\t0000000000000000"), std::string::npos) << *status;
  auto ign = status->find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos);
  unsigned long long ignored = std::stoull(status->substr(ign + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << *status;
}

// The soft descriptor limit this test program began with, read before main as the process
// layer reads its own.
const rlim_t kLimitAtStart = [] {
  struct rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  return rl.rlim_cur;
}();

/// A tool on a temporary PATH that records its soft descriptor limit and the descriptors it
/// holds, as "N -> target" lines of ls -l /proc/self/fd (ls inherits what the shell was given;
/// the shell's own script descriptor closes at exec, and ls's handle on the listed folder is told
/// apart by its target). Each record is renamed into place whole.
class DescriptorProbe {
 public:
  DescriptorProbe() : path_("PATH", dir_.path() + "/bin"), out_("PROBE_OUT", dir_.path() + "/out") {
    std::filesystem::create_directory(dir_.path() + "/bin");
    std::filesystem::create_directory(dir_.path() + "/out");
    std::string tool = dir_.path() + "/bin/fd-probe";
    std::ofstream(tool) << "#!/bin/sh\n"
                           "ulimit -n > \"$PROBE_OUT/limit.$$\"\n"
                           "/bin/ls -l /proc/self/fd > \"$PROBE_OUT/.fds.$$\"\n"
                           "/bin/mv \"$PROBE_OUT/.fds.$$\" \"$PROBE_OUT/fds.$$\"\n";
    chmod(tool.c_str(), 0755);
  }

  /// One record per finished run: the limit, and the descriptors other than ls's own.
  struct Record {
    std::string limit;
    std::vector<int> fds;
  };
  std::vector<Record> Records() const {
    std::vector<Record> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/out")) {
      std::string name = e.path().filename().string();
      if (name.rfind("fds.", 0) != 0) continue;
      std::string pid = name.substr(4);
      Record r;
      std::ifstream(dir_.path() + "/out/limit." + pid) >> r.limit;
      std::ifstream in(e.path());
      std::string line;
      while (std::getline(in, line)) {
        size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        std::string target = line.substr(arrow + 4);
        if (target.starts_with("/proc/") && target.ends_with("/fd")) continue;  // ls's own
        size_t space = line.rfind(' ', arrow - 1);
        r.fds.push_back(std::stoi(line.substr(space + 1, arrow - space - 1)));
      }
      std::sort(r.fds.begin(), r.fds.end());
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv path_;
  testing::ScopedEnv out_;
};

TEST(ProcessTest, ChildrenHoldOnlyStandardDescriptorsAndTheStartLimit) {
  struct rlimit start;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &start), 0);
  // The scan engine raises the soft limit once it runs; whatever this process holds now, the
  // child must get the limit the process began with, so move the current one away from that.
  DescriptorProbe probe;
  struct rlimit moved = start;
  moved.rlim_cur = kLimitAtStart > 64 ? kLimitAtStart - 7 : kLimitAtStart + 7;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &moved), 0);
  // Descriptors a careless caller might leave inheritable: a plain pipe and a plain open file.
  int leaky[2];
  ASSERT_EQ(pipe(leaky), 0);
  int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);

  EXPECT_TRUE(RunProcess({"fd-probe"}).ok());
  EXPECT_TRUE(RunProcessOutput({"fd-probe"}).ok());
  EXPECT_TRUE(StartProcess({"fd-probe"}).ok());
  EXPECT_TRUE(AwaitCondition([&] { return probe.Records().size() == 3; }));

  close(leaky[0]);
  close(leaky[1]);
  close(file);
  struct rlimit now;
  getrlimit(RLIMIT_NOFILE, &now);
  setrlimit(RLIMIT_NOFILE, &start);

  auto records = probe.Records();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    EXPECT_EQ(r.fds, (std::vector<int>{0, 1, 2}));
    // The limit this test process was started with: read here before anything raised it.
    EXPECT_EQ(r.limit, std::to_string(kLimitAtStart));
  }
}

/// The states ('R', 'S', 'Z', ...) of this process's children whose command name is `comm`,
/// read from /proc; other children of the test program are not counted.
std::vector<char> childStates(const std::string& comm) {
  std::vector<char> states;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    auto open = line.find('(');
    auto close = line.rfind(')');  // the command name may hold spaces and parentheses
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
      continue;
    char state = 0;
    long ppid = 0;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> ppid;
    if (ppid == getpid() && line.substr(open + 1, close - open - 1) == comm)
      states.push_back(state);
  }
  return states;
}

/// A name for /bin/true under which this test's children can be told from any others.
class Probe {
 public:
  Probe() : path_(dir_.path() + "/" + kName) {
    std::filesystem::create_symlink("/bin/true", path_);
  }
  const std::string& path() const { return path_; }
  std::vector<char> Children() const { return childStates(kName); }
  size_t Zombies() const {
    auto s = Children();
    return static_cast<size_t>(std::count(s.begin(), s.end(), 'Z'));
  }

 private:
  static constexpr const char* kName = "orvane-probe";
  testing::TempDir dir_;
  std::string path_;
};

TEST(ProcessTest, ThousandStartsLeaveNoZombie) {
  Probe probe;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(StartProcess({probe.path()}).ok()) << i;
  // Every child ends at once; a child that is never reaped stays a zombie for good.
  EXPECT_TRUE(AwaitCondition([&] { return probe.Children().empty(); }))
      << probe.Zombies() << " zombies left";
}

TEST(ProcessTest, BackgroundReapingDoesNotStealWaitedStatuses) {
  // Reapers wait for their own pid only, so a run in another thread always sees its status.
  Probe probe;
  std::thread starter([&] {
    for (int i = 0; i < 300; ++i) (void)StartProcess({probe.path()});
  });
  for (int i = 0; i < 50; ++i) {
    auto r = RunProcess({"/bin/sh", "-c", "exit 7"});
    EXPECT_EQ(r.error(), "/bin/sh exited with status 7");
  }
  starter.join();
  EXPECT_TRUE(AwaitCondition([&] { return probe.Children().empty(); })) << probe.Zombies();
}

}  // namespace
}  // namespace orvane
