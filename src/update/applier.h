// Puts a downloaded executable in place of the program's own file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/checksum.h"

namespace orvane {

/// How an apply ended. A failed rollback is its own outcome because it leaves the program with
/// no file under its name (the old one waits under its ".old" name), and the caller must say so.
class [[nodiscard]] ApplyResult {
 public:
  static ApplyResult Success() { return ApplyResult(); }
  static ApplyResult Failure(std::string error) {
    ApplyResult r;
    r.failed_ = true;
    r.error_ = std::move(error);
    return r;
  }
  static ApplyResult RollbackFailure(std::string error, std::string rollbackError) {
    ApplyResult r = Failure(std::move(error));
    r.rollbackFailed_ = true;
    r.rollbackError_ = std::move(rollbackError);
    return r;
  }

  bool ok() const { return !failed_; }
  /// Why the update failed (for a rollback failure: why the new file could not take the name).
  const std::string& error() const { return error_; }
  bool rollbackFailed() const { return rollbackFailed_; }
  /// Why the old file could not be put back; empty unless rollbackFailed().
  const std::string& rollbackError() const { return rollbackError_; }

 private:
  ApplyResult() = default;
  bool failed_ = false;
  bool rollbackFailed_ = false;
  std::string error_;
  std::string rollbackError_;
};

/// Renames a file, replacing any file at `to`. The applier takes it as a parameter so tests can
/// make one particular rename fail, which a real file system will not do on demand.
using RenameFn = std::function<Result<void>(const std::string& from, const std::string& to)>;

/// rename(2), with an error text naming both paths.
Result<void> renamePath(const std::string& from, const std::string& to);

/// Replaces the executable `target` (the running program's own file when empty; symbolic links
/// resolved either way) with `content`, after checking that content's SHA-256 digest against
/// `expectedSha256`. A mismatch fails with nothing on disk touched. Otherwise the content goes
/// to ".NAME.new" beside the target with mode 755, the target moves to ".NAME.old", the new
/// file takes the target's name, and the old one is deleted. When the new file cannot take the
/// name, the old one is renamed back. One apply runs at a time in a process.
ApplyResult ApplyExecutable(std::string_view content, const Digest& expectedSha256,
                            const std::string& target = {}, const RenameFn& rename = renamePath);

}  // namespace orvane
