// Lexical path tools: no file-system access, so a path is the same text everywhere it is used.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

/// Lexical clean of a path, as Go's path.Clean: no doubled "/", no "." or "..", no trailing "/"
/// unless the result is "/"; "" gives ".".
std::string CleanPath(std::string_view path);

/// The last element of a path, trailing separators ignored; "/" for the file-system root.
std::string BaseName(std::string_view path);

/// Whether `path` is `folder` or lies below it, both clean (whole path elements, bytes).
bool IsWithin(std::string_view path, std::string_view folder);

/// A path that came from outside (the page, mostly), checked once: absolute, in CleanPath's form
/// and free of NUL bytes. Made only by Check, so what takes one needs no check or clean of its
/// own, and the path a check looked at is the one acted on.
class CheckedPath {
 public:
  /// Fails with "no path given", "the path holds a NUL byte" or "not an absolute path: P": a
  /// relative path would be resolved against this program's working folder, and a NUL would
  /// cut it short in the tools it is handed to.
  static Result<CheckedPath> Check(std::string_view path);

  const std::string& str() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  bool IsRoot() const { return path_ == "/"; }
  /// The folder that holds this entry ("/" for "/" itself).
  CheckedPath Parent() const;
  /// The last element ("/" for the root).
  std::string Name() const { return BaseName(path_); }

  friend bool operator==(const CheckedPath&, const CheckedPath&) = default;

 private:
  explicit CheckedPath(std::string clean) : path_(std::move(clean)) {}
  std::string path_;
};

}  // namespace orvane
