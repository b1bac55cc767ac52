#include "history/zstd_stream.h"

#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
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

struct ZstdFileSource::State {
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  std::vector<char> in = std::vector<char>(ZSTD_DStreamInSize());
  size_t inPos = 0, inEnd = 0;
  bool eof = false;
  ~State() { ZSTD_freeDCtx(dctx); }
};

ZstdFileSource::ZstdFileSource(int fd, uint64_t start)
    : state_(std::make_unique<State>()), fd_(fd), offset_(start) {}

ZstdFileSource::~ZstdFileSource() = default;

Result<size_t> ZstdFileSource::fail(uint64_t offset, std::string what) {
  if (failure_.what.empty()) failure_ = {offset, std::move(what)};
  return Error{failure_.what + " at byte " + std::to_string(failure_.offset)};
}

Result<size_t> ZstdFileSource::Read(char* buf, size_t size) {
  if (!failure_.what.empty()) return fail(0, {});
  State& s = *state_;
  for (;;) {
    if (s.inPos == s.inEnd && !s.eof) {
      ssize_t n;
      do {
        n = ::pread(fd_, s.in.data(), s.in.size(), static_cast<off_t>(offset_));
      } while (n < 0 && errno == EINTR);
      if (n < 0) return fail(offset_, std::string("read failed: ") + std::strerror(errno));
      s.inPos = 0;
      s.inEnd = static_cast<size_t>(n);
      s.eof = n == 0;
    }
    if (s.inPos == s.inEnd && s.eof) {
      // The end of the file: only where a frame just ended.
      if (!readAny_) return fail(offset_, "zstd: no compressed data");
      if (lastHint_ != 0) return fail(offset_, "zstd: the file ends inside a frame (cut off)");
      return size_t{0};
    }
    readAny_ = true;
    ZSTD_inBuffer in{s.in.data(), s.inEnd, s.inPos};
    ZSTD_outBuffer out{buf, size, 0};
    const size_t hint = ZSTD_decompressStream(s.dctx, &out, &in);
    if (ZSTD_isError(hint)) return fail(offset_, std::string("zstd: ") + ZSTD_getErrorName(hint));
    offset_ += in.pos - s.inPos;
    s.inPos = in.pos;
    lastHint_ = hint;
    if (out.pos > 0) return out.pos;
  }
}

}  // namespace orvane
