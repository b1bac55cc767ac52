#include "scan/records.h"

#include <time.h>

#include <charconv>
#include <cstdio>

#include "scan/json_text.h"

namespace orvane {
namespace {

void append2(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

void AppendRfc3339(std::string& out, int64_t unixSeconds) {
  if (unixSeconds == kZeroTime) {
    out += "0001-01-01T00:00:00Z";
    return;
  }
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) {
    out += "0001-01-01T00:00:00Z";
    return;
  }
  long long year = static_cast<long long>(tm.tm_year) + 1900;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%04lld-", year);
  out.append(buf, n);
  append2(out, tm.tm_mon + 1);
  out += '-';
  append2(out, tm.tm_mday);
  out += 'T';
  append2(out, tm.tm_hour);
  out += ':';
  append2(out, tm.tm_min);
  out += ':';
  append2(out, tm.tm_sec);
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
    return;
  }
  out += off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  off /= 60;  // whole minutes; second-level offsets of historical zones are dropped
  append2(out, static_cast<int>(off / 60));
  out += ':';
  append2(out, static_cast<int>(off % 60));
}

std::string FormatRfc3339(int64_t unixSeconds) {
  std::string out;
  AppendRfc3339(out, unixSeconds);
  return out;
}

void AppendJson(std::string& out, const ScanProgress& p) {
  out += "{\"drivePath\":";
  AppendJsonString(out, p.drivePath);
  char buf[24];
  out += ",\"itemsScanned\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.itemsScanned).ptr);
  out += ",\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.totalSize).ptr);
  out += ",\"currentPath\":";
  AppendJsonString(out, p.currentPath);
  out += p.isComplete ? ",\"isComplete\":true" : ",\"isComplete\":false";
  out += ",\"elapsedMs\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, p.elapsedMs).ptr);
  out += '}';
}

void AppendFolderEntryJson(std::string& out, const FolderEntry& e) {
  char buf[24];
  out += "{\"name\":";
  AppendJsonString(out, e.name);
  out += ",\"path\":";
  AppendJsonString(out, e.path);
  out += e.isDir ? ",\"isDir\":true" : ",\"isDir\":false";
  out += e.isRestricted ? ",\"isRestricted\":true" : ",\"isRestricted\":false";
  out += ",\"size\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.size).ptr);
  out += ",\"pctParent\":";
  AppendJsonDouble(out, e.pctParent);
  out += ",\"itemCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, e.itemCount).ptr);
  out += ",\"modTime\":\"";
  AppendRfc3339(out, e.modTime);
  out += "\"}";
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
  out += ",\"totalSize\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.totalSize).ptr);
  out += ",\"folderCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.folderCount).ptr);
  out += ",\"fileCount\":";
  out.append(buf, std::to_chars(buf, buf + sizeof buf, c.fileCount).ptr);
  out += '}';
}

std::string ToJson(const ScanProgress& p) {
  std::string out;
  AppendJson(out, p);
  return out;
}

std::string ToJson(const FolderContents& c) {
  std::string out;
  out.reserve(128 + c.entries.size() * 160);
  AppendJson(out, c);
  return out;
}

}  // namespace orvane
