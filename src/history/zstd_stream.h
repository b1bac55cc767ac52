// zstd in pieces: a writer that compresses what it is given straight to a descriptor, and a
// reader that hands the decompressed bytes to a parser as they come. Neither ever holds a whole
// document, so a kept scan of millions of entries costs a few megabytes of buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_stream.h"
#include "base/result.h"

namespace orvane {

/// Compresses into one zstd frame (with its content checksum) written to `fd` (not closed).
class ZstdWriter {
 public:
  ZstdWriter(int fd, int level, int workers);
  ~ZstdWriter();
  ZstdWriter(const ZstdWriter&) = delete;
  ZstdWriter& operator=(const ZstdWriter&) = delete;

  Result<void> Write(std::string_view bytes);
  /// Ends the frame; nothing may be written after.
  Result<void> Finish();
  /// Compressed bytes written so far.
  uint64_t written() const { return written_; }

 private:
  Result<void> pump(std::string_view bytes, bool end);
  struct State;
  std::unique_ptr<State> state_;
  int fd_;
  uint64_t written_ = 0;
};

/// Reads the zstd frames that follow `start` in the file open at `fd` (not closed) and answers
/// their decompressed bytes. A frame that is damaged, cut off or followed by anything but
/// another frame fails with the zstd's reason and the offset in the file where reading was;
/// failure() keeps that message (a parser above it adds offsets of its own).
///
/// Decompression runs a few megabytes ahead on a thread of its own, so it costs the reader
/// (the importer, which is slower) no time of its own.
class ZstdFileSource : public ByteSource {
 public:
  ZstdFileSource(int fd, uint64_t start);
  ~ZstdFileSource() override;
  ZstdFileSource(const ZstdFileSource&) = delete;
  ZstdFileSource& operator=(const ZstdFileSource&) = delete;

  Result<size_t> Read(char* buf, size_t size) override;

  /// The offset in the file and the reason of the first failure; empty `what` when none.
  struct Failure {
    uint64_t offset = 0;
    std::string what;
  };
  /// Once Read has failed.
  const Failure& failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane
