/*
 * Decodes the version manifest from the JSON parser's events, without building a document. A key
 * event sets the slot that the next value is for, and a stack of frames tells whether that key
 * sits in the manifest, in a platform's entry or in something ignored. Values go straight into the
 * caller's manifest as they arrive. Wrong kinds are noted while parsing goes on, and the errors
 * are weighed once the parser has stopped.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/text_case.h"

namespace orvane {

// The match here is exact, unlike that of the keys in the document. The pointer refers into this
// manifest, so it must not outlive it.
const platformInfo* versionManifest::entryFor(std::string_view platform) const {
  if (platform == "darwin") return &darwin;
  if (platform == "windows") return &windows;
  if (platform == "linux") return &linuxEntry;
  return nullptr;
}

namespace {

// Decodes while the parser reads, so the document is never held as a tree and the parser can
// stop after the first value. Wrong kinds are remembered rather than fatal, so that a syntax
// error later in the value, the more basic fault, is the one reported.
class ManifestReader {
 public:
  using json = nlohmann::json;

  // Keeps a reference, so the manifest must outlive the reader.
  explicit ManifestReader(versionManifest& out) : out_(out) {}

  const std::string& syntaxError() const { return syntaxError_; }
  const std::string& kindError() const { return kindError_; }

  bool null() { return true; }  // null leaves whatever field it names untouched
  bool boolean(bool) { return scalar("a boolean"); }
  bool number_integer(json::number_integer_t) { return scalar("a number"); }
  bool number_unsigned(json::number_unsigned_t) { return scalar("a number"); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar("a number"); }
  bool binary(json::binary_t&) { return scalar("binary data"); }

  // The parser passes its string by non-const reference, so the text can be moved out instead of
  // copied.
  bool string(json::string_t& value) {
    if (inIgnored()) return true;
    switch (pending_) {
      case Slot::Version:
        out_.version = std::move(value);
        break;
      case Slot::Filename:
        entry_->filename = std::move(value);
        break;
      case Slot::Checksum:
        entry_->checksum = std::move(value);
        break;
      case Slot::Document:
      case Slot::Entry:
        wrongKind("a string");
        break;
      case Slot::Unknown:
        break;
    }
    return true;
  }

  // Pushes a frame for ignored objects as well, so that each closing brace pops its own frame. For
  // {"darwin":{"filename":"a"}} the stack grows to Manifest, then Manifest and Entry, and shrinks
  // back the same way.
  bool start_object(std::size_t) {
    if (inIgnored()) {
      frames_.push_back(Frame::Ignored);
      return true;
    }
    switch (pending_) {
      case Slot::Document:
        frames_.push_back(Frame::Manifest);
        break;
      case Slot::Entry:
        frames_.push_back(Frame::Entry);
        break;
      case Slot::Unknown:
        frames_.push_back(Frame::Ignored);
        break;
      // A text field was given an object. Its contents are skipped as ignored, and parsing
      // continues.
      default:
        wrongKind("an object");
        frames_.push_back(Frame::Ignored);
        break;
    }
    pending_ = Slot::Unknown;
    return true;
  }

  // No field takes an array, so one in any known slot is a wrong kind, and its elements are
  // skipped.
  bool start_array(std::size_t) {
    if (!inIgnored() && pending_ != Slot::Unknown) wrongKind("an array");
    frames_.push_back(Frame::Ignored);
    pending_ = Slot::Unknown;
    return true;
  }

  bool end_object() { return pop(); }
  bool end_array() { return pop(); }

  // Choosing the slot afresh for each key stops an unknown key from inheriting the previous one's.
  // A repeated platform key points at the same entry again, so the later object replaces only the
  // fields it names: a second "darwin" holding just a filename keeps the first one's checksum.
  bool key(json::string_t& name) {
    pending_ = Slot::Unknown;
    if (frames_.empty()) return true;
    if (frames_.back() == Frame::Manifest) {
      if (EqualsIgnoringAsciiCase(name, "version")) {
        pending_ = Slot::Version;
        return true;
      }
      for (const char* platform : {"darwin", "windows", "linux"}) {
        if (EqualsIgnoringAsciiCase(name, platform)) {
          pending_ = Slot::Entry;
          entry_ = entryOf(platform);
          entryKey_ = platform;
        }
      }
    } else if (frames_.back() == Frame::Entry) {
      if (EqualsIgnoringAsciiCase(name, "filename")) pending_ = Slot::Filename;
      if (EqualsIgnoringAsciiCase(name, "checksum")) pending_ = Slot::Checksum;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // The library's message starts with its own tag, "[json.exception.parse_error.101] ",
    // which says nothing to whoever reads the error.
    std::string_view text = e.what();
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; a text without that
    // tag stays whole.
    if (!text.empty() && text.front() == '[') {
      if (size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    syntaxError_ = std::string(text);
    // Returning false ends the parse and makes sax_parse return false.
    return false;
  }

 private:
  // What the next value is for.
  enum class Slot { Document, Version, Entry, Filename, Checksum, Unknown };
  // The containers we are inside.
  enum class Frame { Manifest, Entry, Ignored };

  bool inIgnored() const { return !frames_.empty() && frames_.back() == Frame::Ignored; }

  bool scalar(const char* kind) {
    if (!inIgnored() && pending_ != Slot::Unknown) wrongKind(kind);
    return true;
  }

  // key() passes only the three known names, so the last return stands for "linux".
  platformInfo* entryOf(std::string_view platform) {
    if (platform == "darwin") return &out_.darwin;
    if (platform == "windows") return &out_.windows;
    return &out_.linuxEntry;
  }

  bool pop() {
    if (!frames_.empty()) frames_.pop_back();
    pending_ = Slot::Unknown;
    return true;
  }

  // Keeps the first wrong kind only. It words the message from the pending slot, so callers must
  // call it before they reset that slot.
  void wrongKind(const char* found) {
    if (!kindError_.empty()) return;
    switch (pending_) {
      case Slot::Document:
        kindError_ = std::string("the manifest is ") + found + ", not an object";
        break;
      case Slot::Entry:
        kindError_ = "\"" + entryKey_ + "\" is " + found + ", not an object";
        break;
      case Slot::Version:
        kindError_ = std::string("\"version\" is ") + found + ", not a string";
        break;
      case Slot::Filename:
        kindError_ = "\"" + entryKey_ + ".filename\" is " + found + ", not a string";
        break;
      case Slot::Checksum:
        kindError_ = "\"" + entryKey_ + ".checksum\" is " + found + ", not a string";
        break;
      case Slot::Unknown:
        break;
    }
  }

  versionManifest& out_;
  std::vector<Frame> frames_;
  // Starting at Document makes the first value count as the manifest itself, so a bare number or
  // array is reported as such.
  Slot pending_ = Slot::Document;
  // Set together with the Entry slot. The Filename and Checksum slots arise only inside an Entry
  // frame, so it is never null when string() writes through it.
  platformInfo* entry_ = nullptr;
  std::string entryKey_;  // the platform whose entry is being read, for messages
  std::string syntaxError_;
  std::string kindError_;
};

}  // namespace

Result<versionManifest> decodeManifest(std::string_view text) {
  versionManifest manifest;
  ManifestReader reader(manifest);
  // strict=false: stop after the first complete value instead of demanding the end of input.
  bool ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
                                      /*strict=*/false);
  if (!ok || !reader.syntaxError().empty()) {
    return Error{reader.syntaxError().empty() ? "malformed JSON" : reader.syntaxError()};
  }
  // Reached only when the syntax is sound. A document that is just null passes as well and yields
  // a manifest with empty fields.
  if (!reader.kindError().empty()) return Error{reader.kindError()};
  return manifest;
}

}  // namespace orvane
