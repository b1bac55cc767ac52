#include "history/zstd_stream.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

struct ZstdWriter::State {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::vector<char> out = std::vector<char>(ZSTD_CStreamOutSize());
  ~State() { ZSTD_freeCCtx(cctx); }
};

ZstdWriter::ZstdWriter(int fd, int level, int workers)
    : state_(std::make_unique<State>()), fd_(fd) {
  ZSTD_CCtx_setParameter(state_->cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(state_->cctx, ZSTD_c_checksumFlag, 1);
  // Fails quietly where the library was built without threads: the frame is the same.
  if (workers > 0) ZSTD_CCtx_setParameter(state_->cctx, ZSTD_c_nbWorkers, workers);
}

ZstdWriter::~ZstdWriter() = default;

Result<void> ZstdWriter::pump(std::string_view bytes, bool end) {
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  for (;;) {
    ZSTD_outBuffer out{state_->out.data(), state_->out.size(), 0};
    const size_t left =
        ZSTD_compressStream2(state_->cctx, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(left)) return Error{std::string("zstd: ") + ZSTD_getErrorName(left)};
    const char* p = state_->out.data();
    size_t n = out.pos;
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Error{std::string("write failed: ") + std::strerror(errno)};
      }
      p += w;
      n -= static_cast<size_t>(w);
      written_ += static_cast<uint64_t>(w);
    }
    if (end ? left == 0 : in.pos == in.size) return Ok();
  }
}

Result<void> ZstdWriter::Write(std::string_view bytes) { return pump(bytes, false); }

Result<void> ZstdWriter::Finish() { return pump({}, true); }

// The decompressing thread fills chunks that Read hands out in order; at most kAhead chunks
// wait, so memory stays bounded however large the file.
struct ZstdFileSource::State {
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kAhead = 4;

  int fd = -1;
  uint64_t offset = 0;  // the file offset of the next compressed byte to read (thread's own)

  std::mutex mu;
  std::condition_variable changed;
  std::deque<std::string> ready;  // guarded by mu
  bool done = false;              // guarded by mu: the thread has ended
  bool stop = false;              // guarded by mu: the reader has gone
  Failure failure;                // guarded by mu, final once done

  std::string current;  // the reader's chunk being handed out
  size_t currentPos = 0;
  Failure seen;  // the reader's copy of failure, once it met it
  std::thread worker;

  // The thread: decompresses until the end of the file, a failure or stop.
  void run() {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    std::vector<char> in(ZSTD_DStreamInSize());
    size_t inPos = 0, inEnd = 0;
    size_t hint = 1;  // zstd's last answer: 0 when a frame just ended
    bool readAny = false;
    bool pending = false;  // the last call filled its output: zstd may hold more
    Failure failed;
    std::string out;
    auto publish = [&](bool last) {
      std::unique_lock lock(mu);
      changed.wait(lock, [&] { return stop || last || ready.size() < kAhead; });
      if (stop && !last) return false;
      if (!out.empty()) ready.push_back(std::move(out));
      out = std::string();
      if (last) {
        failure = failed;
        done = true;
      }
      changed.notify_all();
      return true;
    };
    for (;;) {
      if (inPos == inEnd && !pending) {
        ssize_t n;
        do {
          n = ::pread(fd, in.data(), in.size(), static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          failed = {offset, std::string("read failed: ") + std::strerror(errno)};
          break;
        }
        if (n == 0) {
          // The end of the file: only where a frame just ended.
          if (!readAny)
            failed = {offset, "zstd: no compressed data"};
          else if (hint != 0)
            failed = {offset, "zstd: the file ends inside a frame (cut off)"};
          break;
        }
        inPos = 0;
        inEnd = static_cast<size_t>(n);
        readAny = true;
      }
      const size_t had = out.size();
      out.resize(kChunk);
      ZSTD_inBuffer zin{in.data(), inEnd, inPos};
      ZSTD_outBuffer zout{out.data(), kChunk, had};
      hint = ZSTD_decompressStream(dctx, &zout, &zin);
      pending = zout.pos == kChunk;
      out.resize(zout.pos);
      if (ZSTD_isError(hint)) {
        failed = {offset, std::string("zstd: ") + ZSTD_getErrorName(hint)};
        break;
      }
      offset += zin.pos - inPos;
      inPos = zin.pos;
      if (out.size() == kChunk && !publish(false)) break;
    }
    ZSTD_freeDCtx(dctx);
    publish(true);
  }
};

ZstdFileSource::ZstdFileSource(int fd, uint64_t start) : state_(std::make_unique<State>()) {
  state_->fd = fd;
  state_->offset = start;
  state_->worker = std::thread([s = state_.get()] { s->run(); });
}

ZstdFileSource::~ZstdFileSource() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
    state_->changed.notify_all();
  }
  state_->worker.join();
}

const ZstdFileSource::Failure& ZstdFileSource::failure() const { return state_->seen; }

Result<size_t> ZstdFileSource::Read(char* buf, size_t size) {
  State& s = *state_;
  while (s.currentPos == s.current.size()) {
    std::unique_lock lock(s.mu);
    s.changed.wait(lock, [&] { return !s.ready.empty() || s.done; });
    if (s.ready.empty()) {
      s.seen = s.failure;
      if (s.seen.what.empty()) return size_t{0};
      return Error{s.seen.what + " at byte " + std::to_string(s.seen.offset)};
    }
    s.current = std::move(s.ready.front());
    s.ready.pop_front();
    s.currentPos = 0;
    s.changed.notify_all();
  }
  const size_t n = std::min(size, s.current.size() - s.currentPos);
  std::copy_n(s.current.data() + s.currentPos, n, buf);
  s.currentPos += n;
  return n;
}

}  // namespace orvane
