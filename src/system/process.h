// Child processes: the one way the backend hands work to the operating system's tools.
// Tools are found on PATH, arguments go one by one (no shell), the environment is inherited.
// A child holds standard input, output and error and no other descriptor of ours (a tool, or
// whatever it starts, can live for hours), and the descriptor limit the program started with.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace orvane {

/// Starts argv[0] with the arguments argv[1..] and returns once it has started. The child is
/// never waited for by the caller; it is reaped in the background so no zombie is left.
Result<void> StartProcess(const std::vector<std::string>& argv);

/// Runs argv and waits for it. Fails when it cannot start, or when it exits with a non-zero
/// status or a signal; the message names the tool and the status.
Result<void> RunProcess(const std::vector<std::string>& argv);

/// Runs argv and waits for it, as RunProcess does, but a failure's message is what the tool
/// wrote to its standard error (its last line that is not blank), when it wrote anything: the
/// tool's own words say why, where an exit status does not.
Result<void> RunProcessExplained(const std::vector<std::string>& argv);

/// Runs argv, waits for it and answers its standard output; fails as RunProcess does.
Result<std::string> RunProcessOutput(const std::vector<std::string>& argv);

}  // namespace orvane
