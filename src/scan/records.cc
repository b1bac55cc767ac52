/*
 * Turns scan records into JSON text by appending to one growing string, and formats times and
 * error numbers for it. A listing is written as its path, then its entries, then a tail of totals,
 * and each entry's time goes through the RFC 3339 formatter. That formatter finds the zone offset
 * in a small per-thread cache, then does its own calendar arithmetic. The cache is emptied only by
 * RefreshTimeZone, so code that calls the append functions directly must call that first, on the
 * same thread.
 */
#include "scan/records.h"

#include <time.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/json_text.h"

namespace orvane {
namespace {

// The default bucket lies far outside what dividing a time by 900 can give, so an unused slot
// never matches.
struct ZoneSlot {
  int64_t bucket = INT64_MIN;
  long offset = 0;
  bool uniform = false;
};
thread_local ZoneSlot zoneCache[64];

// The zone offset in force at `t`. Listings format thousands of times at once, and asking the C
// library for each one takes its time-zone lock every time, so offsets are remembered per
// quarter hour: when the offsets at both ends of a quarter hour agree, no transition lies inside
// it (time-zone transitions are never less than a quarter hour apart).
bool zoneOffset(int64_t t, long& offset) {
  constexpr int64_t kBucket = 900;
  using Slot = ZoneSlot;
  Slot* cache = zoneCache;
  auto ask = [](int64_t at, long& off) {
    time_t tt = static_cast<time_t>(at);
    struct tm tm {};
    if (!localtime_r(&tt, &tm)) return false;
    off = tm.tm_gmtoff;
    return true;
  };
  // Rounds down for negative times too, where plain division would round toward zero: -1 and -900
  // both give bucket -1, and -901 gives -2.
  int64_t bucket = t >= 0 ? t / kBucket : -((-t + kBucket - 1) / kBucket);
  // The low six bits pick the slot, also for negative buckets (-1 goes to slot 63). Buckets 64
  // apart, or 16 hours, share a slot and replace each other, so the full bucket number is compared
  // below.
  Slot& slot = cache[static_cast<uint64_t>(bucket) & 63];
  if (slot.bucket == bucket && slot.uniform) {
    offset = slot.offset;
    return true;
  }
  long a, b;
  // If the C library fails at either end, the time itself is asked for and the slot keeps its old
  // content.
  if (!ask(bucket * kBucket, a) || !ask(bucket * kBucket + kBucket - 1, b)) return ask(t, offset);
  slot = {bucket, a, a == b};
  if (a == b) {
    offset = a;
    return true;
  }
  // A transition lies inside this quarter hour, so neither end's offset can stand for all of it,
  // and each such time is asked for singly.
  return ask(t, offset);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Moves day zero to 0000-03-01. With years starting in March the leap day comes last and month
  // lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of
  // it, day 306 of that year, month index 10, which is 1 January.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year: 1969
  // becomes 1970 in the example above.
  y += m <= 2;
}

}  // namespace

void RefreshTimeZone() {
  // The remembered offsets are dropped whenever TZ changes; the C library follows TZ too.
  thread_local std::string lastTz;
  // Kept per thread like the cache itself. The separate flag tells an unset TZ from an empty one,
  // since lastTz is "" for both.
  thread_local bool primed = false, lastHadTz = false;
  const char* tz = getenv("TZ");
  if (!primed || (tz != nullptr) != lastHadTz || (tz && lastTz != tz)) {
    for (auto& slot : zoneCache) slot = ZoneSlot{};
    lastHadTz = tz != nullptr;
    lastTz = tz ? tz : "";
    primed = true;
  }
}

void AppendRfc3339(std::string& out, int64_t unixSeconds) {
  long off = 0;
  if (unixSeconds == kZeroTime || !zoneOffset(unixSeconds, off) || unixSeconds > INT64_MAX / 2 ||
      unixSeconds < INT64_MIN / 2) {
    out += "0001-01-01T00:00:00Z";
    return;
  }
  // With the offset added first, the calendar arithmetic below yields local date and clock fields.
  const int64_t local = unixSeconds + off;
  // Rounds down so that secs stays within 0 to 86399: local second -1 gives day -1 and 86399, that
  // is 23:59:59 on 1969-12-31.
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  int64_t year;
  unsigned month, day;
  civilFromDays(days, year, month, day);
  char buf[48];
  char* p = buf;
  auto two = [&p](unsigned v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  if (year >= 0 && year <= 9999) {
    two(static_cast<unsigned>(year / 100));
    two(static_cast<unsigned>(year % 100));
  } else {
    // The limits on unixSeconds keep the year to about 12 digits, so it fits the 24 bytes given
    // and the rest of the stamp fits buf.
    p += std::snprintf(p, 24, "%04lld", static_cast<long long>(year));
  }
  *p++ = '-';
  two(month);
  *p++ = '-';
  two(day);
  *p++ = 'T';
  two(static_cast<unsigned>(secs / 3600));
  *p++ = ':';
  two(static_cast<unsigned>(secs / 60 % 60));
  *p++ = ':';
  two(static_cast<unsigned>(secs % 60));
  if (off == 0) {
    *p++ = 'Z';
  } else {
    *p++ = off < 0 ? '-' : '+';
    // The sign is already written, so the magnitude is enough: -12600 becomes 210 minutes and ends
    // as "-03:30".
    if (off < 0) off = -off;
    off /= 60;  // whole minutes; second-level offsets of historical zones are dropped
    two(static_cast<unsigned>(off / 60));
    *p++ = ':';
    two(static_cast<unsigned>(off % 60));
  }
  out.append(buf, p);
}

std::string FormatRfc3339(int64_t unixSeconds) {
  RefreshTimeZone();
  std::string out;
  AppendRfc3339(out, unixSeconds);
  return out;
}

void AppendJson(std::string& out, const ScanProgress& p) {
  out += "{\"drivePath\":";
  AppendJsonString(out, p.drivePath);
  // A 64-bit integer takes at most 20 characters, so to_chars cannot run out of room here and its
  // error code is not looked at.
  char buf[24];
  out += ",\"itemsScanned\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.itemsScanned).ptr);
  out += ",\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.totalSize).ptr);
  out += ",\"totalApparentSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.totalApparentSize).ptr);
  out += ",\"currentPath\":";
  AppendJsonString(out, p.currentPath);
  out += p.isComplete ? ",\"isComplete\":true" : ",\"isComplete\":false";
  out += ",\"elapsedMs\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.elapsedMs).ptr);
  out += ",\"unreadableFolders\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.unreadableFolders).ptr);
  out += '}';
}

std::string ErrorReason(int error) {
  if (error < 0) return "";
  // The C library's text for 0 would report success, which is no reason for a failure.
  if (error == 0) return "unknown error";
  std::string text = std::strerror(error);
  // The cast matters because tolower is undefined for negative char values, which bytes beyond
  // ASCII can be.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Starts with a comma, so the caller must already have opened the object and written a key.
void AppendEntryFields(std::string& out, const FolderEntry& e) {
  char buf[24];
  out += e.isDir ? ",\"isDir\":true" : ",\"isDir\":false";
  out += e.isRestricted ? ",\"isRestricted\":true" : ",\"isRestricted\":false";
  out += ",\"size\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.size).ptr);
  out += ",\"apparentSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.apparentSize).ptr);
  out += ",\"pctParent\":";
  AppendJsonDouble(out, e.pctParent);
  out += ",\"itemCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.itemCount).ptr);
  out += ",\"modTime\":\"";
  AppendRfc3339(out, e.modTime);
  // The first character of either literal closes the modTime string opened above; a timestamp
  // needs no escaping.
  out += e.isUnreadable ? "\",\"isUnreadable\":true" : "\",\"isUnreadable\":false";
  out += ",\"linkCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.linkCount).ptr);
  out += e.isOtherVolume ? ",\"isOtherVolume\":true" : ",\"isOtherVolume\":false";
  out += e.isNotScanned ? ",\"isNotScanned\":true" : ",\"isNotScanned\":false";
  if (e.compared) {
    // Null sets a new entry apart from one whose size did not change, which is written as 0.
    if (e.isNew) {
      out += ",\"change\":null,\"apparentChange\":null";
    } else {
      out += ",\"change\":";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, e.change).ptr);
      out += ",\"apparentChange\":";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, e.apparentChange).ptr);
    }
    out += e.isGone ? ",\"isGone\":true" : ",\"isGone\":false";
  }
  out += '}';
}

static void AppendFolderEntryJson(std::string& out, const FolderEntry& e) {
  out += "{\"name\":";
  AppendJsonString(out, e.name);
  out += ",\"path\":";
  AppendJsonString(out, e.path);
  AppendEntryFields(out, e);
}

void AppendJson(std::string& out, const FolderContents& c) {
  char buf[24];
  out += "{\"path\":";
  AppendJsonString(out, c.path);
  out += ",\"entries\":";
  if (c.entries.empty()) {
    out += "null";
  } else {
    out += '[';
    for (size_t i = 0; i < c.entries.size(); ++i) {
      if (i) out += ',';
      AppendFolderEntryJson(out, c.entries[i]);
    }
    out += ']';
  }
  AppendContentsTail(out, c);
}

void AppendContentsTail(std::string& out, const FolderContents& c) {
  char buf[24];
  out += ",\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.totalSize).ptr);
  out += ",\"totalApparentSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.totalApparentSize).ptr);
  out += ",\"folderCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.folderCount).ptr);
  out += ",\"fileCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.fileCount).ptr);
  out += c.isPartial ? ",\"isPartial\":true" : ",\"isPartial\":false";
  out += ",\"unreadableReason\":";
  AppendJsonString(out, c.unreadableReason);
  out += '}';
}

std::string ToJson(const ScanProgress& p) {
  std::string out;
  AppendJson(out, p);
  return out;
}

// Refreshes the time zone once for the whole listing, since AppendJson leaves that to its caller.
std::string ToJson(const FolderContents& c) {
  RefreshTimeZone();
  std::string out;
  // A rough guess per entry to spare regrowth; longer names and paths only make the string grow
  // again.
  out.reserve(128 + c.entries.size() * 160);
  AppendJson(out, c);
  return out;
}

}  // namespace orvane
