// Also built into the Windows test program and run under Wine.
// Reading release manifests: fields, optional ones, refusals and times.
#include "update/release_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmoria::update {
namespace {

using nlohmann::ordered_json;

// One body is parsed once and checked from two sides: the typed fields, and `raw`, which must
// still hold the whole document, including the `extra` member that no typed field reads here.
TEST(Manifest, ReadsAFullManifestAndKeepsItAsReceived) {
  const std::string body = R"({"version":"v0.1.3","notes":"Fixes.\nMore fixes.",
      "pub_date":"2024-05-01T12:30:00.25+02:00","platforms":{"linux-x86_64":
      {"signature":"c2ln","url":"https://example.test/p.zip"}},"extra":[1,2]})";
  const auto manifest = parse_release_manifest(body);
  // The streamed error() is evaluated only when the assertion fails, so a parsed manifest is not
  // asked for an error it does not have.
  ASSERT_TRUE(manifest) << manifest.error();
  // The leading v is dropped: "v0.1.3" comes in and "0.1.3" is stored, with the patch number 3 in
  // `parsed_version`. `raw` keeps the v.
  EXPECT_EQ(manifest->version, "0.1.3");
  EXPECT_EQ(manifest->parsed_version.patch, 3u);
  EXPECT_EQ(manifest->notes, "Fixes.\nMore fixes.");
  // The time stays the text that was sent. It is not converted to UTC, which would give 10:30, and
  // the fraction is not trimmed.
  EXPECT_EQ(manifest->pub_date, "2024-05-01T12:30:00.25+02:00");
  EXPECT_EQ(manifest->raw, ordered_json::parse(body));
  // Key order as received, not sorted.
  EXPECT_EQ(manifest->raw.begin().key(), "version");
  // Sorted keys would put `extra` first and `version` last, the reverse of this body, so these two
  // checks fail if the document goes through a sorting JSON type.
  EXPECT_EQ(std::prev(manifest->raw.end()).key(), "extra");
}

// The first body leaves the fields out and the second sends them as null. Both must parse and give
// the same result, so null counts as absent, not as a value of the wrong type.
TEST(Manifest, OptionalFieldsMayBeAbsentOrNull) {
  for (const char* body : {R"({"version":"1.0.0"})",
                           R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,
                               "url":null,"signature":null})"}) {
    const auto manifest = parse_release_manifest(body);
    ASSERT_TRUE(manifest) << body << ": " << manifest.error();
    // An optional that holds an empty string would still test true, so this also demands that a
    // missing text is not turned into "".
    EXPECT_FALSE(manifest->notes);
    EXPECT_FALSE(manifest->pub_date);
  }
}

TEST(Manifest, RefusesABodyThatIsNotAManifestAndSaysWhy) {
  struct Case {
    // An owning string, because the deep nesting row joins its text at run time and a plain
    // pointer would outlive that temporary.
    std::string body;
    const char* error;
  };
  for (const Case& c : {
           // The first three rows fail as JSON; the third is a good object followed by more text,
           // so the whole body has to be consumed. The nesting row is balanced, with 600 arrays
           // inside one object, so its depth beyond 512 is the reason for refusal. A null
           // `version` is reported as missing while the number 103 is reported as the wrong type,
           // and "1.0" fails for want of a patch number.
           Case{"<html>Not Found</html>", "the response is not JSON"},
           Case{"", "the response is not JSON"},
           Case{R"({"version":"1.0.0"} trailing)", "the response is not JSON"},
           Case{R"({"version":"1.0.0","x":)" + std::string(600, '[') + std::string(600, ']') + "}",
                "the response is nested more than 512 levels deep"},
           Case{R"(["version","1.0.0"])", "the response is not a JSON object"},
           Case{R"({})", "the `version` field is missing"},
           Case{R"({"version":null})", "the `version` field is missing"},
           Case{R"({"version":103})", "the `version` field must be a string"},
           Case{R"({"version":"1.0"})", "the `version` field \"1.0\" is not a semantic version"},
           Case{R"({"version":"latest"})",
                "the `version` field \"latest\" is not a semantic version"},
           Case{R"({"version":"1.0.0","notes":["a"]})", "the `notes` field must be a string"},
           Case{R"({"version":"1.0.0","pub_date":1714566600})",
                "the `pub_date` field must be a string"},
           Case{R"({"version":"1.0.0","pub_date":"1 May 2024"})",
                "the `pub_date` field \"1 May 2024\" is not an RFC 3339 time"},
           Case{R"({"version":"1.0.0","platforms":[]})", "the `platforms` field must be an object"},
           Case{R"({"version":"1.0.0","url":7})", "the `url` field must be a string"},
           Case{R"({"version":"1.0.0","signature":{}})", "the `signature` field must be a string"},
       }) {
    const auto manifest = parse_release_manifest(c.body);
    // Fatal, because the next line reads error(), which has a meaning only when the body was
    // refused.
    ASSERT_FALSE(manifest) << c.body;
    EXPECT_EQ(manifest.error(), c.error) << c.body;
  }
}

TEST(Manifest, RecognisesRfc3339Times) {
  // These cover the looser parts of the format: lower-case t and z, second 60 for a leap second, a
  // fraction of several digits and a negative offset.
  for (const char* good : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-12-31T23:59:60Z",
                           "2024-05-01T12:30:00.123456-07:30"}) {
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  }
  // Each string breaks one rule: no time part, a space for the T, month 13, hour 24, no offset, a
  // point without digits, an offset without its colon, and text after the end.
  for (const char* bad : {"2024-05-01", "2024-05-01 12:30:00Z", "2024-13-01T12:30:00Z",
                          "2024-05-01T24:00:00Z", "2024-05-01T12:30:00", "2024-05-01T12:30:00.Z",
                          "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00Zjunk"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

TEST(Manifest, TimesFallOnADayTheMonthHas) {
  struct Case {
    const char* date;
    bool valid;
  };
  // The February rows walk through the leap year rule. 1900 and 2100 divide by 100 but not by 400,
  // so they have 28 days; 2000 and 0000 divide by 400 and have 29. The other rows try both sides
  // of 30 and 31, and day 0.
  for (const Case& c : {
           Case{"2024-01-31", true},  Case{"2024-01-32", false}, Case{"2024-01-00", false},
           Case{"2023-02-28", true},  Case{"2023-02-29", false}, Case{"2024-02-29", true},
           Case{"2024-02-30", false}, Case{"2024-02-31", false}, Case{"1900-02-29", false},
           Case{"2000-02-29", true},  Case{"2100-02-29", false}, Case{"0000-02-29", true},
           Case{"2024-03-31", true},  Case{"2024-04-30", true},  Case{"2024-04-31", false},
           Case{"2024-06-31", false}, Case{"2024-09-31", false}, Case{"2024-11-31", false},
           Case{"2024-12-31", true},
       }) {
    // The fixed midnight in UTC is valid by itself, so only the day can decide the result.
    const std::string time = std::string(c.date) + "T00:00:00Z";
    EXPECT_EQ(is_rfc3339_date_time(time), c.valid) << time;
  }
  // The calendar check must also act through the parser: `pub_date` may be absent, but an
  // impossible one refuses the whole manifest.
  const auto manifest =
      parse_release_manifest(R"({"version":"1.0.0","pub_date":"2024-02-31T00:00:00Z"})");
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error(),
            "the `pub_date` field \"2024-02-31T00:00:00Z\" is not an RFC 3339 time");
}

// All three downloads differ in address and signature, so a value taken from the wrong place
// shows. The Linux entry is the second in the body, which rules out simply taking the first.
TEST(Manifest, ChoosesThePlatformEntryOverTheTopLevelDownload) {
  const auto manifest = parse_release_manifest(R"({"version":"1.0.0",
      "url":"https://example.test/top.zip","signature":"top",
      "platforms":{"windows-x86_64":{"url":"https://example.test/win.zip","signature":"win"},
                   "linux-x86_64":{"url":"https://example.test/linux.zip","signature":"linux"}}})");
  ASSERT_TRUE(manifest);
  const auto linux_package = choose_package(*manifest, "linux-x86_64");
  ASSERT_TRUE(linux_package);
  EXPECT_EQ(linux_package->url, "https://example.test/linux.zip");
  EXPECT_EQ(linux_package->signature, "linux");
  EXPECT_EQ(choose_package(*manifest, "windows-x86_64")->signature, "win");
}

// With no `platforms` member the top-level pair serves the platform asked for, although nothing in
// the body names it.
TEST(Manifest, UsesTheTopLevelDownloadOnlyWithoutPlatforms) {
  const auto manifest = parse_release_manifest(
      R"({"version":"1.0.0","url":"https://example.test/top.zip","signature":"top"})");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(choose_package(*manifest, "linux-x86_64")->url, "https://example.test/top.zip");
}

TEST(Manifest, NamesWhatIsMissingFromTheDownload) {
  struct Case {
    const char* body;
    const char* error;
  };
  // The first row has a complete top-level download and is still refused: once `platforms` is
  // there, even as an empty object, the platform must be found in it. When both top-level fields
  // are missing, `url` is the one reported.
  for (const Case& c : {
           Case{R"({"version":"1.0.0","url":"https://x.test/a.zip","signature":"s",
                    "platforms":{"windows-x86_64":{"url":"https://x.test/w","signature":"s"}}})",
                "the platform `linux-x86_64` was not found in the response `platforms` object"},
           Case{R"({"version":"1.0.0","platforms":{}})",
                "the platform `linux-x86_64` was not found in the response `platforms` object"},
           Case{R"({"version":"1.0.0","signature":"s"})",
                "the `url` field was not set on the updater response"},
           Case{R"({"version":"1.0.0","url":"https://x.test/a.zip"})",
                "the `signature` field was not set on the updater response"},
           Case{R"({"version":"1.0.0"})", "the `url` field was not set on the updater response"},
           Case{R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x.test/a"}}})",
                "the platform `linux-x86_64` entry must hold the strings `url` and `signature`"},
           Case{R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://x.test/a"}})",
                "the platform `linux-x86_64` entry must hold the strings `url` and `signature`"},
       }) {
    const auto manifest = parse_release_manifest(c.body);
    // Every body here parses, even where the platform entry is a plain string. The shape of an
    // entry is judged by choose_package, so the refusal has to come from there.
    ASSERT_TRUE(manifest) << c.body;
    const auto package = choose_package(*manifest, "linux-x86_64");
    ASSERT_FALSE(package) << c.body;
    EXPECT_EQ(package.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace velmoria::update
