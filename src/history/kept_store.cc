/*
 * Keeps each scan as one file in a private folder, and lists, loads and deletes them. A file is a
 * zstd skippable frame with a small JSON header, then the compressed export, so listing reads
 * headers alone while Load also reads the export. Keep writes under a temporary name, fills in the
 * header last, renames the file into place and then prunes old scans. The listing is cached under
 * mu_ and reused while the folder's inode and modification time stay the same.
 */
#include "history/kept_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <map>

#include "base/json_text.h"
#include "history/zstd_stream.h"
#include "scan/scan_export.h"
#include "scan/tree.h"

namespace orvane {
namespace {

constexpr std::string_view kSuffix = ".json.zst";
constexpr std::string_view kTempPrefix = ".keep-";
// The skippable frame's magic (any of 0x184D2A50..5F; ours is the last) and the header's first
// line, which tells our header from another program's frame.
constexpr uint32_t kSkippableMagic = 0x184D2A5F;
constexpr std::string_view kHeaderLine = "orvane-brimlow kept scan 1\n";
// Bounds the size field read from a file before a buffer of that size is allocated.
constexpr uint32_t kMaxHeader = 64 * 1024;
// Room for the numbers of the header, written once the export has counted its entries.
constexpr size_t kNumberRoom = size_t{8} * 21;
constexpr int kLevel = 3;
// Compressed on the keeping thread itself: zstd's own workers each buffer jobs of megabytes,
// which for a million entries took more memory than the whole tree (and saved no time).
constexpr int kWorkers = 0;
constexpr int64_t kStaleTempSeconds = 3600;

// The default argument reads errno at the moment of the call, so nothing that may change errno can
// come between the failure and this; otherwise save it and pass it in, as openFolder does.
std::string errnoText(int e = errno) { return std::strerror(e); }

std::string damaged(const std::string& file, uint64_t offset, const std::string& what) {
  return "kept scan damaged: " + file + " at byte " + std::to_string(offset) + ": " + what;
}

// Low byte first whatever the machine's own order, as the zstd format wants: 0x184D2A5F is written
// as 5F 2A 4D 18.
void putLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each byte is widened before its shift; a plain byte would become a signed int, which a shift by
// 24 can overflow.
uint32_t getLe32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The header frame of `scan`, its body padded with spaces to `bodySize` (0: as long as it may
// need to be for any numbers).
std::string headerFrame(const KeptScan& scan, size_t bodySize) {
  std::string json = "{\"root\":";
  AppendExportName(json, scan.root);
  auto num = [&](const char* key, uint64_t v) {
    json += ",\"";
    json += key;
    json += "\":";
    json += std::to_string(v);
  };
  json += ",\"scannedAt\":" + std::to_string(scan.scannedAt);
  num("entries", scan.entries);
  num("totalSize", scan.totalSize);
  num("totalApparentSize", scan.totalApparentSize);
  num("volumeUsed", scan.volumeUsed);
  num("rootDevice", scan.rootIdentity.device);
  num("rootInode", scan.rootIdentity.inode);
  json += "}\n";
  std::string body = std::string(kHeaderLine) + json;
  // The first call comes before the entries are counted, so it reserves the room; the second
  // passes the size that gave.
  if (bodySize == 0) bodySize = body.size() + kNumberRoom;
  // Never cuts the JSON: a body too long for bodySize makes a longer frame, which Keep detects by
  // comparing sizes. When "entries" grows from 0 to 1000000, six fewer spaces follow.
  body.resize(std::max(bodySize, body.size()), ' ');
  std::string frame;
  putLe32(frame, kSkippableMagic);
  // The size counts the body alone, not these eight bytes; a zstd decoder skips exactly that many
  // bytes after them.
  putLe32(frame, static_cast<uint32_t>(body.size()));
  return frame + body;
}

Result<uint64_t> parseUnsigned(const std::string& text) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both tests are needed: from_chars reports an empty text, a sign or an overflow through ec, but
  // stops without an error at the "." of "12.5", which only the end pointer shows.
  if (ec != std::errc() || end != text.data() + text.size()) return Error{"not a whole number"};
  return v;
}

// Reads the header's JSON object into `scan`; an error names what is wrong.
Result<void> parseHeader(std::string_view json, KeptScan& scan) {
  StringByteSource source(json);
  JsonStreamReader r(source, JsonStreamReader::Limits{8192, 4});
  auto t = r.Next();
  if (!t || *t != JsonToken::kBeginObject) return Error{"the header is not a JSON object"};
  bool root = false, when = false, entries = false;
  for (;;) {
    t = r.Next();
    if (!t) return Error{t.error()};
    if (*t == JsonToken::kEndObject) break;
    // Copied because the reader moves on to the value next, and r.text() then gives the value's
    // text.
    const std::string key = r.text();
    t = r.Next();
    if (!t) return Error{t.error()};
    if (key == "root") {
      if (*t != JsonToken::kString) return Error{"\"root\" must be a string"};
      scan.root = r.text();
      // JSON can carry a NUL inside a string, and system calls would take the path to end there.
      root = !scan.root.empty() && scan.root.front() == '/' &&
             scan.root.find('\0') == std::string::npos;
      if (!root) return Error{"\"root\" is not an absolute path"};
      continue;
    }
    // Unknown keys are skipped whole, nested values included. A required number given as another
    // type is skipped too, and then counts as missing in the check at the end.
    if (*t != JsonToken::kNumber) {
      if (auto ok = r.SkipValue(*t); !ok) return ok;
      continue;
    }
    if (key == "scannedAt") {
      int64_t v;
      if (!ParseJsonInt(r.text(), v)) return Error{"\"scannedAt\" is not a whole number"};
      scan.scannedAt = v;
      when = true;
      continue;
    }
    // A repeated key overwrites the earlier value, so the last one counts.
    uint64_t* field = key == "entries"             ? &scan.entries
                      : key == "totalSize"         ? &scan.totalSize
                      : key == "totalApparentSize" ? &scan.totalApparentSize
                      : key == "volumeUsed"        ? &scan.volumeUsed
                      : key == "rootDevice"        ? &scan.rootIdentity.device
                      : key == "rootInode"         ? &scan.rootIdentity.inode
                                                   : nullptr;
    if (!field) continue;
    auto v = parseUnsigned(r.text());
    if (!v) return Error{"\"" + key + "\" is not a whole number"};
    *field = *v;
    entries |= key == "entries";
  }
  // The sizes, the volume's use and the root's identity are optional; when absent they keep the
  // values KeptScan starts with.
  if (!root || !when || !entries) return Error{"the header lacks the root, the date or the count"};
  return Ok();
}

// "<what> at byte <n>" of the importer, split.
std::pair<std::string, uint64_t> splitOffset(const std::string& message) {
  const std::string marker = " at byte ";
  // Searched from the end, since the message itself may contain the same words. Without a readable
  // number the message stays whole with offset 0, so parseHeader's own errors point to the start
  // of the JSON.
  const size_t at = message.rfind(marker);
  if (at == std::string::npos) return {message, 0};
  auto n = parseUnsigned(message.substr(at + marker.size()));
  if (!n) return {message, 0};
  return {message.substr(0, at), *n};
}

// UTC keeps the stamp independent of the machine's time zone: 0 gives "19700101T000000Z". Its
// characters are ones that ValidId accepts.
std::string utcStamp(int64_t when) {
  const time_t t = static_cast<time_t>(when);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Four digits that tell apart scans of the same second. Keep checks for a name already taken and
// tries again, so the weaker fallback from process id and time is enough.
std::string randomHex() {
  uint16_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != sizeof r)
    r = static_cast<uint16_t>(::getpid() ^ std::time(nullptr));
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", r);
  return buf;
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The names in the folder open at `dirFd`.
std::vector<std::string> folderNames(int dirFd) {
  std::vector<std::string> names;
  // Opened anew instead of using dirFd itself: closedir closes the descriptor it was given, and
  // reading moves its position, while the caller goes on using dirFd. A folder that cannot be read
  // gives no names; "." and ".." are included, and callers filter by prefix or suffix.
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (struct dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

Result<void> writeAll(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    // pwrite may take only part of the bytes, so the rest is written further on. It leaves the
    // descriptor's own position alone, which lets Keep go back to the header after the export.
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"write failed: " + errnoText()};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return Ok();
}

}  // namespace

std::string KeptScanJson(const KeptScan& scan) {
  JsonWriter w;
  w.BeginObject();
  w.Key("id").String(scan.id);
  w.Key("root").String(scan.root);
  w.Key("scannedAt").Int(scan.scannedAt);
  w.Key("entries").Uint(scan.entries);
  w.Key("totalSize").Uint(scan.totalSize);
  w.Key("totalApparentSize").Uint(scan.totalApparentSize);
  w.Key("volumeUsed").Uint(scan.volumeUsed);
  w.Key("fileBytes").Uint(scan.fileBytes);
  w.EndObject();
  return w.Take();
}

// The last listing, with the folder state it was read from. The inode is there to notice a folder
// replaced by another with the same time.
struct KeptStore::Cached {
  struct timespec changed {};
  ino_t inode = 0;
  std::vector<KeptScan> scans;
};

KeptStore::KeptStore(std::string folder, KeptLimits limits)
    : folder_(std::move(folder)), limits_(limits) {}

// Defined here because destroying cached_ needs the full definition of Cached.
KeptStore::~KeptStore() = default;

// Without "/" or "." an id cannot lead out of the folder or take the form of a temporary name.
// Callers check this before an id becomes part of a file name.
bool KeptStore::ValidId(const std::string& id) {
  return !id.empty() && id.size() <= 64 && id.front() != '-' &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '-';
         });
}

// Here the full path serves for messages; the file calls use the bare name relative to the open
// folder.
std::string KeptStore::FileOf(const std::string& id) const {
  return folder_ + "/" + id + std::string(kSuffix);
}

Result<FileDescriptor> KeptStore::openFolder(bool create) const {
  if (folder_.empty() || folder_.front() != '/')
    return Error{"no folder for kept scans (the home folder is not known)"};
  const size_t slash = folder_.rfind('/');
  // "/a/b/c" splits into the parent "/a/b" and the leaf "c"; the loop below then makes "/a" and
  // "/a/b", and the leaf is made separately.
  const std::string parent = slash == 0 ? "/" : folder_.substr(0, slash);
  const std::string leaf = folder_.substr(slash + 1);
  if (create) {
    // The folders above, as the user's own data folders: made for this user alone when missing.
    for (size_t i = folder_.find('/', 1); i != std::string::npos && i <= slash;
         i = folder_.find('/', i + 1)) {
      if (::mkdir(folder_.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
        return Error{folder_.substr(0, i) + ": " + errnoText()};
      if (i == slash) break;
    }
  }
  // Symbolic links are followed in the parent's path, but not for the leaf, which is opened with
  // O_NOFOLLOW.
  FileDescriptor above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (above.get() < 0) return Error{parent + ": " + errnoText()};
  if (create && ::mkdirat(above.get(), leaf.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{folder_ + ": " + errnoText()};
  FileDescriptor fd(
      ::openat(above.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved because the fstatat below may overwrite errno. That call is needed since a link opened
    // with O_DIRECTORY can be reported as "not a directory", which would mislead the user.
    const int e = errno;
    struct stat st {};
    if (::fstatat(above.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return Error{folder_ + " is a symbolic link: not followed"};
    return Error{folder_ + ": " + errnoText(e)};
  }
  struct stat st {};
  // Checked on the open descriptor, not the path, so the answers are about the very folder that is
  // returned.
  if (::fstat(fd.get(), &st) != 0) return Error{folder_ + ": " + errnoText()};
  if (st.st_uid != ::geteuid()) return Error{folder_ + " belongs to another user"};
  // Mode 0775 is refused, as others may already have changed what is inside; 0755 passes and is
  // narrowed to 0700 below.
  if (st.st_mode & 022) return Error{folder_ + " may be written by others"};
  // Ours and safe from others, but readable by them: it holds every file name of the scans.
  if ((st.st_mode & 077) && ::fchmod(fd.get(), 0700) != 0)
    return Error{folder_ + ": " + errnoText()};
  return fd;
}

// The id must have passed ValidId. keepOpen and headerEnd may be null and are set only on success;
// without keepOpen the file is closed on return.
Result<KeptScan> KeptStore::readRecord(int dirFd, const std::string& id, FileDescriptor* keepOpen,
                                       uint64_t* headerEnd) const {
  const std::string file = FileOf(id);
  const std::string name = id + std::string(kSuffix);
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a pipe; the regular file
  // check below then refuses it.
  FileDescriptor fd(
      ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Error{kKeptScanNotFound};
    if (errno == ELOOP) return Error{damaged(file, 0, "a symbolic link: not followed")};
    return Error{damaged(file, 0, errnoText())};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{damaged(file, 0, errnoText())};
  if (!S_ISREG(st.st_mode)) return Error{damaged(file, 0, "not a regular file")};
  if (st.st_uid != ::geteuid()) return Error{damaged(file, 0, "it belongs to another user")};
  unsigned char head[8];
  if (::pread(fd.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      getLe32(head) != kSkippableMagic)
    return Error{damaged(file, 0, "header: not a kept scan (no header frame)")};
  const uint32_t size = getLe32(head + 4);
  // Checked before the body is allocated. The sum is done in 64 bits so it cannot wrap: a size of
  // 300 needs a file of at least 308 bytes.
  if (size > kMaxHeader || size < kHeaderLine.size() ||
      static_cast<uint64_t>(st.st_size) < uint64_t{8} + size)
    return Error{damaged(
        file, 4, "header: a frame size of " + std::to_string(size) + " bytes does not fit")};
  std::string body(size, '\0');
  if (::pread(fd.get(), body.data(), size, 8) != static_cast<ssize_t>(size))
    return Error{damaged(file, 8, "header: cannot be read")};
  if (!body.starts_with(kHeaderLine))
    return Error{damaged(file, 8, "header: not a kept scan's header")};
  KeptScan scan;
  if (auto ok = parseHeader(std::string_view(body).substr(kHeaderLine.size()), scan); !ok) {
    // The parser counts from the start of the JSON, which lies after 8 bytes of frame and the 27
    // of kHeaderLine, so its byte 12 is reported as byte 47 of the file.
    auto [what, at] = splitOffset(ok.error());
    return Error{damaged(file, 8 + kHeaderLine.size() + at, "header: " + what)};
  }
  scan.id = id;
  scan.fileBytes = static_cast<uint64_t>(st.st_size);
  // The first byte after the header frame, where Load starts decompressing.
  if (headerEnd) *headerEnd = uint64_t{8} + size;
  if (keepOpen) *keepOpen = std::move(fd);
  return scan;
}

// The caller must hold mu_, as this reads and replaces cached_. A folder that does not exist gives
// an empty list, not an error.
Result<std::vector<KeptScan>> KeptStore::listLocked() {
  auto dir = openFolderToRead();
  if (!dir) {
    if (dir.error() == kKeptScanNotFound) return std::vector<KeptScan>{};
    return Error{dir.error()};
  }
  struct stat st {};
  // Taken before the names are read: a change during the reading then leaves an older time in the
  // cache, and the next call reads again.
  if (::fstat(dir->get(), &st) != 0) return Error{folder_ + ": " + errnoText()};
  if (cached_ && cached_->inode == st.st_ino && cached_->changed.tv_sec == st.st_mtim.tv_sec &&
      cached_->changed.tv_nsec == st.st_mtim.tv_nsec)
    return cached_->scans;
  std::vector<KeptScan> scans;
  for (const std::string& name : folderNames(dir->get())) {
    if (!endsWith(name, kSuffix)) continue;
    const std::string id = name.substr(0, name.size() - kSuffix.size());
    if (!ValidId(id)) continue;
    // A file whose header cannot be read is left out, so one damaged scan does not hide the
    // others; Find and Load report what is wrong with it.
    if (auto scan = readRecord(dir->get(), id, nullptr, nullptr)) scans.push_back(std::move(*scan));
  }
  // Newest first, which enforceLimits relies on; the id settles equal dates, so the order does not
  // depend on the folder's.
  std::sort(scans.begin(), scans.end(), [](const KeptScan& a, const KeptScan& b) {
    return a.scannedAt != b.scannedAt ? a.scannedAt > b.scannedAt : a.id > b.id;
  });
  cached_ = std::make_unique<Cached>(Cached{st.st_mtim, st.st_ino, scans});
  return scans;
}

Result<std::vector<KeptScan>> KeptStore::List(const std::string& root) {
  std::lock_guard lock(mu_);
  auto all = listLocked();
  if (!all || root.empty()) return all;
  // Filters the caller's copy; the cache goes on holding the scans of every root.
  std::erase_if(*all, [&](const KeptScan& s) { return s.root != root; });
  return all;
}

Result<FileDescriptor> KeptStore::openFolderToRead() const {
  auto dir = openFolder(false);
  if (dir) return dir;
  // No folder: nothing was ever kept. A folder refused says why.
  struct stat st {};
  // lstat does not follow links, so a dangling link is still reported as refused. An empty folder_
  // gives ENOENT too: with no known home, reading finds nothing, while Keep returns the error from
  // openFolder.
  if (::lstat(folder_.c_str(), &st) != 0 && errno == ENOENT) return Error{kKeptScanNotFound};
  return dir;
}

// Takes no lock, since it does not touch cached_. Keep renames a file to its id only once it is
// complete, so a read running beside it meets no half-written scan.
Result<KeptScan> KeptStore::Find(const std::string& id) {
  if (!ValidId(id)) return Error{kKeptScanNotFound};
  auto dir = openFolderToRead();
  if (!dir) return Error{dir.error()};
  return readRecord(dir->get(), id, nullptr, nullptr);
}

Result<ImportedScan> KeptStore::Load(const std::string& id) {
  if (!ValidId(id)) return Error{kKeptScanNotFound};
  auto dir = openFolderToRead();
  if (!dir) return Error{dir.error()};
  // Held open from the header to the end of the import, so both come from the same file even if
  // the scan is forgotten meanwhile. It is declared before the source that reads from it, and so
  // outlives it.
  FileDescriptor fd;
  uint64_t start = 0;
  auto record = readRecord(dir->get(), id, &fd, &start);
  if (!record) return Error{record.error()};
  const std::string file = FileOf(id);
  ZstdFileSource source(fd.get(), start);
  auto scan = ImportScan(source);
  if (!scan) {
    // Asked first, because a decompression failure also makes the import fail, and the importer's
    // message would then describe only the consequence.
    if (!source.failure().what.empty())
      return Error{damaged(file, source.failure().offset, source.failure().what)};
    auto [what, at] = splitOffset(scan.error());
    return Error{damaged(file, at, "export: " + what)};
  }
  // Each part can be well formed and still not belong with the other, so the root and the count
  // must agree.
  if (scan->info.rootPath != record->root || scan->info.entries != record->entries)
    return Error{damaged(file, 8,
                         "header: says " + record->root + " with " +
                             std::to_string(record->entries) + " entries, the export holds " +
                             scan->info.rootPath + " with " + std::to_string(scan->info.entries))};
  // The date of the scan is the header's (the export's timestamp is when it began).
  scan->info.scanTime = record->scannedAt;
  return scan;
}

Result<KeptScan> KeptStore::Keep(const Tree& tree, const KeepDetails& details) {
  // Held for the whole export, so List, Forget and another Keep wait until it ends, while Find and
  // Load do not.
  std::lock_guard lock(mu_);
  auto dir = openFolder(true);
  if (!dir) return Error{dir.error()};
  const int dirFd = dir->get();

  KeptScan scan;
  scan.root = tree.rootPath();
  scan.scannedAt = details.scannedAt;
  const Bytes total = tree.node(tree.root()).sizes();
  scan.totalSize = total.disk;
  scan.totalApparentSize = total.apparent;
  scan.volumeUsed = details.volumeUsed;
  scan.rootIdentity = details.rootIdentity;

  // Leftovers of a write that a crash cut short (a running one is younger).
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // The names are collected before anything is deleted, so the removals cannot disturb the reading
  // of the folder.
  for (const std::string& name : folderNames(dirFd)) {
    struct stat st {};
    if (name.starts_with(kTempPrefix) &&
        ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_mtime < now - kStaleTempSeconds)
      ::unlinkat(dirFd, name.c_str(), 0);
  }

  // An id no kept scan has, and a temporary file beside it that nobody else writes.
  FileDescriptor out;
  std::string temp;
  for (int attempt = 0; attempt < 16 && out.get() < 0; ++attempt) {
    scan.id = utcStamp(scan.scannedAt) + "-" + randomHex();
    struct stat st {};
    const std::string name = scan.id + std::string(kSuffix);
    // renameat silently replaces an existing file, so a taken id must be found here; the next
    // attempt draws new random digits.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    temp = std::string(kTempPrefix) + scan.id + ".tmp";
    out = FileDescriptor(
        ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A temporary name already in use leads to another attempt; any other error would only repeat,
    // so it ends the call.
    if (out.get() < 0 && errno != EEXIST) return Error{FileOf(scan.id) + ": " + errnoText()};
  }
  if (out.get() < 0) return Error{folder_ + ": no free name for a kept scan"};

  // The steps run inside a lambda so that a failure at any of them reaches the one place below
  // that removes the temporary file.
  auto written = [&]() -> Result<void> {
    // The mode given to openat is reduced by the umask; fchmod sets it exactly.
    if (::fchmod(out.get(), 0600) != 0) return Error{errnoText()};
    const std::string placeholder = headerFrame(scan, 0);
    if (auto ok = writeAll(out.get(), placeholder, 0); !ok) return ok;
    // writeAll left the position at the start, so it is moved past the header before the writer
    // gets the descriptor.
    if (::lseek(out.get(), static_cast<off_t>(placeholder.size()), SEEK_SET) < 0)
      return Error{errnoText()};
    ZstdWriter writer(out.get(), kLevel, kWorkers);
    ExportInfo info;
    info.rootName = scan.root;
    info.progver = details.progver;
    if (details.scanBegan != 0) info.timestamp = details.scanBegan;
    uint64_t entries = 0;
    auto ok = ExportTree(
        tree, info, [&](std::string_view bytes) { return writer.Write(bytes); },
        [&](uint64_t n) { entries = n; });
    if (!ok) return ok;
    if (auto end = writer.Finish(); !end) return end;
    scan.entries = entries;
    // Subtracting the 8 bytes of magic and size gives the body's length: a placeholder of 408
    // bytes asks for a body of 400. The length must match exactly, because the compressed data
    // begins right behind it.
    const std::string header = headerFrame(scan, placeholder.size() - 8);
    if (header.size() != placeholder.size()) return Error{"the header outgrew its room"};
    if (auto w = writeAll(out.get(), header, 0); !w) return w;
    // Before the rename, so that after a crash the final name cannot stand for data that never
    // reached the disk.
    if (::fsync(out.get()) != 0) return Error{"fsync failed: " + errnoText()};
    struct stat st {};
    if (::fstat(out.get(), &st) != 0) return Error{errnoText()};
    scan.fileBytes = static_cast<uint64_t>(st.st_size);
    // Released first so that the destructor does not close it again; the result is checked because
    // close can report a late write error.
    if (::close(out.release()) != 0) return Error{"close failed: " + errnoText()};
    const std::string name = scan.id + std::string(kSuffix);
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0)
      return Error{"rename failed: " + errnoText()};
    ::fsync(dirFd);  // the rename itself lasts
    return Ok();
  }();
  if (!written) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return Error{FileOf(scan.id) + ": " + written.error()};
  }
  // Dropped explicitly, as two changes close together may leave the folder with the same time.
  // Pruning comes only after success, so a failed write costs no older scan.
  cached_.reset();
  enforceLimits(scan.id);
  return scan;
}

// Runs with mu_ already held by Keep. Its failures are not reported: the new scan is kept even if
// nothing can be pruned.
void KeptStore::enforceLimits(const std::string& keptId) {
  auto all = listLocked();
  if (!all) return;
  auto dir = openFolder(false);
  if (!dir) return;
  std::vector<KeptScan> scans = std::move(*all);  // newest first
  std::vector<std::string> forget;
  std::map<std::string, size_t> perRoot;
  std::vector<KeptScan> stay;
  for (const KeptScan& s : scans) {
    // With a limit of 3, the fourth newest scan of a root is forgotten. The scan just kept takes
    // up a place but is never chosen, even when its date puts it past the limit.
    if (s.id != keptId && ++perRoot[s.root] > limits_.perRoot) {
      forget.push_back(s.id);
      continue;
    }
    if (s.id == keptId) ++perRoot[s.root];
    stay.push_back(s);
  }
  uint64_t bytes = 0;
  for (const KeptScan& s : stay) bytes += s.fileBytes;
  // From the oldest on, until the rest fits: with a limit of 100 and sizes 60, 30 and 30, newest
  // first, the last goes and 90 remain. The scan just kept stays even if it alone is over the
  // limit.
  for (auto it = stay.rbegin(); it != stay.rend() && bytes > limits_.totalBytes; ++it) {
    if (it->id == keptId) continue;
    bytes -= it->fileBytes;
    forget.push_back(it->id);
  }
  for (const std::string& id : forget)
    ::unlinkat(dir->get(), (id + std::string(kSuffix)).c_str(), 0);
  if (!forget.empty()) cached_.reset();
}

Result<void> KeptStore::Forget(const std::string& id) {
  if (!ValidId(id)) return Error{kKeptScanNotFound};
  std::lock_guard lock(mu_);
  auto dir = openFolderToRead();
  if (!dir) return Error{dir.error()};
  if (::unlinkat(dir->get(), (id + std::string(kSuffix)).c_str(), 0) != 0) {
    // The file may have gone since the caller listed it; that is the same answer as for an unknown
    // id.
    if (errno == ENOENT) return Error{kKeptScanNotFound};
    return Error{FileOf(id) + ": " + errnoText()};
  }
  cached_.reset();
  return Ok();
}

Result<void> KeptStore::ForgetAll() {
  std::lock_guard lock(mu_);
  auto dir = openFolderToRead();
  if (!dir) {
    // With no folder there is nothing to delete, which counts as success.
    if (dir.error() == kKeptScanNotFound) return Ok();
    return Error{dir.error()};
  }
  for (const std::string& name : folderNames(dir->get())) {
    // Goes by name alone, so damaged files that List leaves out are deleted too, as are temporary
    // files of any age. Files with other names stay.
    if (!endsWith(name, kSuffix) && !name.starts_with(kTempPrefix)) continue;
    // A file that has already vanished is fine; any other failure stops here, with the earlier
    // files already deleted.
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return Error{folder_ + "/" + name + ": " + errnoText()};
  }
  cached_.reset();
  return Ok();
}

}  // namespace orvane
