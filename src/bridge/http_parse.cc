/*
 * Turns raw bytes into requests in three stages: `HeadFinder` locates the end of the head,
 * `ParseRequestHead` splits it into a `RequestHead`, and `BodyDecoder` takes its framing from that
 * head and collects the body across any number of `Feed` calls. `CheckStreamedLength` stands in
 * for the decoder when the body is read elsewhere. The finder and the decoder keep their place
 * between calls, so input may be cut at any byte. Failures come back as HTTP status numbers, with
 * 0 meaning success.
 */
#include "bridge/http_parse.h"

#include <algorithm>
#include <charconv>

#include "base/text_case.h"
#include "base/text_scan.h"

namespace orvane {

namespace {

// The longest line of the chunked framing (a chunk's size with its extensions, or a trailer
// field), and the most trailer bytes taken.
constexpr size_t kMaxFramingLine = 4096;
constexpr size_t kMaxTrailerBytes = 16384;

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

/// The next line of `text` (up to CRLF, or the end), which is then what follows it.
std::string_view nextLine(std::string_view& text) {
  const size_t eol = text.find("\r\n");
  std::string_view line = text.substr(0, eol);
  text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 2);
  return line;
}

int parseRequestLine(std::string_view line, RequestHead& out) {
  const size_t sp1 = line.find(' ');
  // A missing first space is carried on as npos, so the next check covers both. "GET /a HTTP/1.1"
  // gives sp1 = 3 and sp2 = 6; a third space is refused.
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return 400;
  }
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (method.empty() ||
      !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return 400;
  }
  if (target.empty() || target.front() != '/') return 400;
  if (version == "HTTP/1.1") {
    // Only the version's default; `ParseRequestHead` reads it to tell 1.0 from 1.1, then lets
    // Connection headers change it.
    out.keepAlive = true;
  } else if (version == "HTTP/1.0") {
    out.keepAlive = false;
  } else {
    return 400;
  }
  out.method = method;
  out.target = target;
  const size_t q = target.find('?');
  // The split at '?' comes before decoding, so an escaped "%3F" stays part of the path. A decoded
  // NUL is refused because it would cut the path short wherever it is used as a C string.
  out.path = PercentDecode(target.substr(0, q), false);
  if (out.path.find('\0') != std::string::npos) return 400;
  out.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
  return 0;
}

}  // namespace

std::optional<std::string_view> RequestHead::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

size_t RequestHead::HeaderCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                           [&](const auto& h) { return h.first == name; }));
}

std::string PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with 0 + 2 < 3, while a trailing "%4" is
    // copied as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigitValue(s[i + 1]);
      const int lo = HexDigitValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not decoded again, so "%2541" ends as
        // "%41".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

std::optional<std::string> QueryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    // The first match wins, and names are compared decoded. In "a&b=1", `a` yields an empty
    // string, which differs from the nullopt of an absent name.
    if (PercentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

int ParseRequestHead(std::string_view head, RequestHead& out) {
  if (int bad = parseRequestLine(nextLine(head), out)) return bad;
  const bool http10 = !out.keepAlive;
  while (!head.empty()) {
    const std::string_view line = nextLine(head);
    // Folded lines are obsolete, and a second reader could join them differently.
    if (line.empty() || IsBlank(line.front())) return 400;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return 400;
    const std::string_view name = line.substr(0, colon);
    // A blank is no token character, so "Host : x" is refused rather than trimmed.
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return 400;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // The explicit length 3 is needed because the set begins with NUL, where a plain literal would
    // end.
    if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return 400;
    out.headers.emplace_back(AsciiLowerCase(name), std::string(value));
  }
  for (const auto& [name, value] : out.headers) {
    if (name != "connection") continue;
    const std::string v = AsciiLowerCase(value);
    // On HTTP/1.1 only "close" has an effect. HTTP/1.0 starts closed and needs "keep-alive"; if
    // one value holds both words there, "keep-alive" wins because it is tested last.
    if (v.find("close") != std::string::npos) out.keepAlive = false;
    if (v.find("keep-alive") != std::string::npos && http10) out.keepAlive = true;
  }
  return 0;
}

HeadFinder::State HeadFinder::Look(std::string_view received) {
  if (!begun_) {
    while (received.size() - begin_ >= 2 && received.compare(begin_, 2, "\r\n") == 0) begin_ += 2;
    if (begin_ > max_) return State::kTooLarge;
    // Nothing after the blank lines yet, or a lone CR that may begin one more.
    if (received.size() == begin_ || (received.size() - begin_ == 1 && received[begin_] == '\r')) {
      return State::kNotYet;
    }
    begun_ = true;
    searched_ = begin_;
  }
  // The end may straddle what was looked at and what is new.
  const size_t from = std::max(begin_, searched_ >= 3 ? searched_ - 3 : 0);
  // Backing up three bytes is enough, as at most three of the four ending bytes can have been seen
  // without a match: with `searched_` at 10, the search resumes at 7, or at `begin_` if that is
  // later.
  const size_t at = received.find("\r\n\r\n", from);
  if (at == std::string_view::npos) {
    searched_ = received.size();
    // A head of the largest size and its blank line would have ended by now.
    return received.size() >= max_ + 4 ? State::kTooLarge : State::kNotYet;
  }
  // `at` counts from the start of `received`, so skipped blank lines use up the limit too.
  if (at > max_) return State::kTooLarge;
  end_ = at;
  return State::kFound;
}

// Answers 0 so that `Feed` can return it directly as its count, even if that call had already used
// some bytes. Callers must therefore check `status()` and not judge by the count.
size_t BodyDecoder::fail(int status) {
  state_ = State::kFailed;
  status_ = status;
  return 0;
}

int BodyDecoder::Begin(const RequestHead& head, size_t maxBody) {
  max_ = maxBody;
  body_.clear();
  line_.clear();
  trailerBytes_ = 0;
  status_ = 0;
  expects_ = false;
  // Without a declared body this state stands, and the request is complete with no call to `Feed`.
  state_ = State::kDone;
  auto refuse = [&](int status) {
    fail(status);
    return status;
  };
  const size_t encodings = head.HeaderCount("transfer-encoding");
  const size_t lengths = head.HeaderCount("content-length");
  if (encodings > 0) {
    // With two framings, two readers could disagree on where the body ends and the next request
    // begins, so neither is preferred.
    if (encodings > 1 || lengths > 0) return refuse(400);
    if (AsciiLowerCase(*head.Header("transfer-encoding")) != "chunked") return refuse(501);
    expects_ = true;
    state_ = State::kSizeLine;
    return 0;
  }
  if (lengths == 0) return 0;
  if (lengths > 1) return refuse(400);
  const std::string_view text = *head.Header("content-length");
  uint64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // A number too big for 64 bits is a length over the limit, hence 413. Text such as "12abc" stops
  // the parse early and fails the end check below with 400.
  if (!text.empty() && ec == std::errc::result_out_of_range) return refuse(413);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return refuse(400);
  }
  if (length > max_) return refuse(413);
  remaining_ = length;
  expects_ = length > 0;
  state_ = length > 0 ? State::kLength : State::kDone;
  return 0;
}

// `line_` holds the partial line between calls, and the caller clears it once a complete line has
// been used.
bool BodyDecoder::takeLine(std::string_view& data, size_t& used) {
  while (used < data.size()) {
    const size_t lf = data.find('\n', used);
    if (lf == std::string_view::npos) {
      line_.append(data.substr(used));
      used = data.size();
      break;
    }
    line_.append(data.substr(used, lf - used));
    used = lf + 1;
    // The CR may have come in an earlier piece: "7\r" followed by "\n" still completes the line
    // "7".
    if (!line_.empty() && line_.back() == '\r') {
      line_.pop_back();
      if (line_.size() > kMaxFramingLine) return fail(400), false;
      return true;
    }
    line_ += '\n';  // a bare line feed is part of the line, as it is for every other reader
  }
  // The extra byte leaves room for the CR of a longest line whose line feed has not arrived yet.
  if (line_.size() > kMaxFramingLine + 1) fail(400);
  return false;
}

// Reads the hexadecimal size and ignores extensions: "1a;x=y" announces 26 bytes.
void BodyDecoder::sizeLine() {
  const std::string_view line(line_);
  const std::string_view size = TrimBlanks(line.substr(0, line.find(';')));
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n, 16);
  if (size.empty() || ec != std::errc() || end != size.data() + size.size()) {
    fail(ec == std::errc::result_out_of_range ? 413 : 400);
    return;
  }
  line_.clear();
  if (n == 0) {
    state_ = State::kTrailer;
    return;
  }
  // Refused before it is read: the limit holds for the whole body, however it is cut.
  if (n > max_ - body_.size()) {
    // With `max_` 10 and 6 bytes kept, a chunk of 5 is refused since 5 > 4. `body_` never outgrows
    // `max_`, so the subtraction cannot wrap, whereas adding a huge `n` could.
    fail(413);
    return;
  }
  remaining_ = n;
  state_ = State::kData;
}

// Steps through the framing for as long as there are bytes. For "3\r\nabc\r\n0\r\n\r\n" the states
// are size line, data, data end, size line, trailer, done. Bytes after that are left uncounted for
// the next request.
size_t BodyDecoder::Feed(std::string_view data) {
  size_t used = 0;
  while (used < data.size()) {
    switch (state_) {
      case State::kLength:
      case State::kData: {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, data.size() - used));
        body_.append(data.substr(used, n));
        used += n;
        remaining_ -= n;
        if (remaining_ == 0) state_ = state_ == State::kLength ? State::kDone : State::kDataEnd;
        break;
      }
      case State::kDataEnd:
        // Taken byte by byte because the CRLF after a chunk may be split between calls; `sizeLine`
        // left `line_` empty for it.
        line_ += data[used++];
        if (line_.size() == 2) {
          if (line_ != "\r\n") return fail(400);
          line_.clear();
          state_ = State::kSizeLine;
        }
        break;
      case State::kSizeLine:
        if (takeLine(data, used)) sizeLine();
        break;
      case State::kTrailer:
        if (!takeLine(data, used)) break;
        // Trailer fields, up to the blank line; none of them is used.
        trailerBytes_ += line_.size();
        if (trailerBytes_ > kMaxTrailerBytes) return fail(431);
        // The blank line is tested before `line_` is cleared, as afterwards every trailer line
        // would look like the end.
        if (line_.empty()) state_ = State::kDone;
        line_.clear();
        break;
      case State::kDone:
      case State::kFailed:
        return used;
    }
  }
  return used;
}

// `length` may be written even when a status is returned, so it is to be used only after a 0.
int CheckStreamedLength(const RequestHead& head, uint64_t maxBody, uint64_t& length) {
  // Chunked framing gives no total in advance, so it counts as having no length.
  if (head.HeaderCount("transfer-encoding") > 0) return 411;
  const size_t lengths = head.HeaderCount("content-length");
  if (lengths == 0) return 411;
  if (lengths > 1) return 400;
  const std::string_view text = *head.Header("content-length");
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || ec == std::errc::result_out_of_range) return text.empty() ? 400 : 413;
  if (ec != std::errc() || end != text.data() + text.size()) return 400;
  if (length > maxBody) return 413;
  return 0;
}

}  // namespace orvane
