#include "scan/scan_export.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/decimal_text.h"
#include "scan/tree.h"

namespace orvane {
namespace {

constexpr size_t kFlushAt = size_t{1} << 20;
constexpr uint64_t kProgressEvery = 65536;

// The info object of one entry. A folder's sizes are its own blocks and length, as ncdu writes
// them; a file with several links carries its inode and link count, so a reader counts it once.
void appendInfo(std::string& out, const Tree& tree, NodeId id, std::string_view name,
                const std::unordered_map<NodeId, Bytes>& overlap) {
  const Node& n = tree.node(id);
  out += "{\"name\":";
  AppendExportName(out, name);
  const uint8_t flags = tree.flags(n);
  const bool dir = flags & Tree::kDir;
  const Bytes size = dir ? tree.ownBytes(id, overlap) : n.sizes();
  // Zeros are left out, as a reader takes a missing size for zero.
  if (size.apparent) {
    out += ",\"asize\":";
    AppendDecimal(out, size.apparent);
  }
  if (size.disk) {
    out += ",\"dsize\":";
    AppendDecimal(out, size.disk);
  }
  if (id == tree.root() && tree.device() != 0) {
    out += ",\"dev\":";
    AppendDecimal(out, tree.device());
  }
  if (!dir && (flags & Tree::kLinked)) {
    if (auto link = tree.linkedFile(id)) {
      out += ",\"ino\":";
      AppendDecimal(out, link->inode);
      out += ",\"hlnkc\":true,\"nlink\":";
      AppendDecimal(out, link->links);
    }
  }
  const int64_t mtime = tree.shownTime(id);
  if (mtime != kZeroTime) {
    out += ",\"mtime\":";
    AppendDecimal(out, mtime);
  }
  // Left unopened (protected) or failed to open: either way its entries were never read, and a
  // reader must not take it for an empty folder.
  if (dir && ((flags & Tree::kRestricted) || tree.isUnreadable(id))) out += ",\"read_error\":true";
  if (dir && tree.isOtherVolume(id)) out += ",\"excluded\":\"otherfs\"";
  // Left out by an exclusion pattern: ncdu names no pattern, only that one matched.
  if (tree.excluded().isExcluded(id)) out += ",\"excluded\":\"pattern\"";
  out += '}';
}

}  // namespace

void AppendExportName(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(name.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(name.data() + run, name.size() - run);
  out += '"';
}

Result<void> ExportTree(const Tree& tree, const ExportInfo& info, const ExportSink& sink,
                        const std::function<void(uint64_t)>& progress) {
  std::string out;
  out.reserve(kFlushAt + size_t{64} * 1024);
  out += '[';
  AppendDecimal(out, kExportMajorVersion);
  out += ',';
  AppendDecimal(out, kExportMinorVersion);
  out += ",{\"progname\":";
  AppendExportName(out, info.progname);
  out += ",\"progver\":";
  AppendExportName(out, info.progver);
  if (info.timestamp != kZeroTime) {
    out += ",\"timestamp\":";
    AppendDecimal(out, info.timestamp);
  }
  out += "},\n[";
  const auto overlap = tree.linkOverlap();
  appendInfo(out, tree, tree.root(), info.rootName, overlap);

  // Depth first with an explicit stack: a tree may be deeper than the thread's stack allows.
  struct Open {
    NodeId folder;
    uint32_t next;
  };
  std::vector<Open> stack{{tree.root(), 0}};
  uint64_t written = 1;
  while (!stack.empty()) {
    Open& top = stack.back();
    const Node& folder = tree.node(top.folder);
    const uint32_t count = tree.childCount(folder);
    if (top.next == count) {
      out += ']';
      stack.pop_back();
      continue;
    }
    const NodeId id = tree.firstChild(folder) + top.next++;
    const Node& child = tree.node(id);
    if (child.removed()) continue;  // moved to the Trash since the scan
    out += ",\n";
    if (tree.isDir(child)) {
      out += '[';
      appendInfo(out, tree, id, tree.name(child), overlap);
      stack.push_back({id, 0});
    } else {
      appendInfo(out, tree, id, tree.name(child), overlap);
    }
    if (++written % kProgressEvery == 0 && progress) progress(written);
    if (out.size() >= kFlushAt) {
      if (auto r = sink(out); !r) return r;
      out.clear();
    }
  }
  out += "]\n";
  if (auto r = sink(out); !r) return r;
  if (progress) progress(written);
  return Ok();
}

ExportSink FdExportSink(int fd) {
  return [fd](std::string_view bytes) -> Result<void> {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error{std::string("write failed: ") + std::strerror(errno)};
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  };
}

}  // namespace orvane
