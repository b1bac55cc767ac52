/*
 * Pins down how decodeManifest turns JSON text into a version and one entry per platform, and
 * which texts it refuses. The accepting tests assert ok() before reading through m, so a failed
 * decode ends the test with its error instead of touching a record that isn't there. The last test
 * takes the opposite path and reads only the error. No state is shared, so the tests can run in
 * any order.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(UpdateManifestTest, ReadsEveryField) {
  auto m = decodeManifest(R"({
    "version": "1.9.0",
    "darwin": {"filename": "orvane-mac", "checksum": "AB01"},
    "windows": {"filename": "orvane.exe", "checksum": "cd"},
    "linux": {"filename": "orvane-linux", "checksum": "ef"}
  })");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.9.0");
  EXPECT_EQ(m->darwin.filename, "orvane-mac");
  // The checksum keeps its upper case: decoding copies the text as published and leaves hex
  // handling to the install step.
  EXPECT_EQ(m->darwin.checksum, "AB01");
  EXPECT_EQ(m->windows.filename, "orvane.exe");
  EXPECT_EQ(m->linuxEntry.filename, "orvane-linux");
  // Addresses are compared, not contents: entryFor points into the record itself, so its result is
  // valid only while m lives. A platform without an entry gives nullptr, which callers must check.
  EXPECT_EQ(m->entryFor("darwin"), &m->darwin);
  EXPECT_EQ(m->entryFor("linux"), &m->linuxEntry);
  EXPECT_EQ(m->entryFor("freebsd"), nullptr);
}

TEST(UpdateManifestTest, MatchesKeysWithoutRegardToCase) {
  auto m = decodeManifest(R"({"VERSION":"1.9.0","Darwin":{"FileName":"a","CHECKSUM":"b"}})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.9.0");
  EXPECT_EQ(m->darwin.filename, "a");
  EXPECT_EQ(m->darwin.checksum, "b");
}

TEST(UpdateManifestTest, LaterDuplicateWins) {
  auto m = decodeManifest(R"({"version":"1.0","Version":"1.9.0",
                              "darwin":{"filename":"a"},"DARWIN":{"checksum":"c"}})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.9.0");
  // A repeated object fills the same entry: what the second one lacks, the first one gave.
  EXPECT_EQ(m->darwin.filename, "a");
  EXPECT_EQ(m->darwin.checksum, "c");
}

TEST(UpdateManifestTest, IgnoresUnknownKeysWhateverTheirValue) {
  // Known names inside unknown values must not leak into the record.
  auto m = decodeManifest(R"({
    "notes": {"version": "9.9.9", "darwin": {"filename": "evil"}},
    "mirrors": [1, {"version": "8.0"}, [null, true]],
    "size": 12.5, "beta": false, "empty": null,
    "darwin": {"filename": "good", "signature": {"version": "7"}, "extra": [1]},
    "version": "1.9.0"
  })");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.9.0");
  EXPECT_EQ(m->darwin.filename, "good");
  // An absent checksum is no decoding error; it reads as empty, and the install step is what
  // refuses it.
  EXPECT_EQ(m->darwin.checksum, "");
}

TEST(UpdateManifestTest, MissingOrNullKeysReadEmpty) {
  // Null counts as missing at every level, down to a whole document of null, whereas a number in
  // the same place is an error.
  for (const char* text :
       {"{}", R"({"version":null,"darwin":null})", R"({"darwin":{"filename":null}})", "null"}) {
    auto m = decodeManifest(text);
    ASSERT_TRUE(m.ok()) << text << ": " << m.error();
    EXPECT_EQ(m->version, "") << text;
    EXPECT_EQ(m->darwin.filename, "") << text;
    EXPECT_EQ(m->darwin.checksum, "") << text;
  }
}

TEST(UpdateManifestTest, ReadsOnlyTheFirstValue) {
  // Decoding stops after the first complete value, so a second object is not merged like a
  // duplicate key: "2" never replaces "1.9.0".
  for (const char* text :
       {R"({"version":"1.9.0"} garbage)", R"({"version":"1.9.0"}{"version":"2"})",
        "  \n{\"version\":\"1.9.0\"}\n", R"({"version":"1.9.0"}])"}) {
    auto m = decodeManifest(text);
    ASSERT_TRUE(m.ok()) << text << ": " << m.error();
    EXPECT_EQ(m->version, "1.9.0") << text;
  }
}

TEST(UpdateManifestTest, RejectsMalformedDocumentsAndWrongKinds) {
  struct Case {
    const char* text;
    const char* errorContains;
  };
  // The first six texts break the syntax; the rest parse but hold a wrong kind. Those errors name
  // the key in lower case, so "Version" is reported as "version".
  for (const auto& c : {
           Case{"", "parse error"},
           Case{"garbage {\"version\":\"1.9.0\"}", "parse error"},
           Case{R"({"version": )", "parse error"},
           Case{R"({"version":"1.9.0",)", "parse error"},
           Case{R"({"version":"1.9.0" "darwin":{}})", "parse error"},
           // A wrong kind early does not hide a broken document later.
           Case{R"({"version":1, "darwin":)", "parse error"},
           Case{R"(["1.9.0"])", "the manifest is an array, not an object"},
           Case{R"("1.9.0")", "the manifest is a string, not an object"},
           Case{R"({"version":1.9})", "\"version\" is a number, not a string"},
           Case{R"({"Version":{"major":1}})", "\"version\" is an object, not a string"},
           Case{R"({"darwin":"file"})", "\"darwin\" is a string, not an object"},
           Case{R"({"darwin":{"checksum":5}})", "\"darwin.checksum\" is a number, not a string"},
           Case{R"({"linux":{"filename":[]}})", "\"linux.filename\" is an array, not a string"},
       }) {
    auto m = decodeManifest(c.text);
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_NE(m.error().find(c.errorContains), std::string::npos) << c.text << ": " << m.error();
  }
}

}  // namespace
}  // namespace orvane
