// Also built into the Windows test program and run under Wine.
// The version and package file in a signature's trusted comment.
#include "update/signed_version.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmoria::update {
namespace {

// Pins down how a package's signature is tied to the release it is offered as, through the
// tab-separated fields of the trusted comment. The first test covers writing that comment; the
// others cover reading the file name out of a package address, comparing a name with the signed
// "file:" field, and comparing the announced version with the signed "version:" field. Each table
// case holds an input and either acceptance or the exact error text, so rewording a message in the
// updater means changing the tables too.
TEST(SignedVersion, TheReleaseToolsCommentKeepsMinisignsFieldsAndAddsTheVersion) {
  EXPECT_EQ(
      release_trusted_comment(1714566600, "velmoria-launcher-0.1.3-linux-x86_64.zip", "v0.1.3"),
      "timestamp:1714566600\tfile:velmoria-launcher-0.1.3-linux-x86_64.zip\tversion:0.1.3");
  // Round trip: what the writer puts into the comment must satisfy the checker, here with a
  // pre-release and build metadata that both have to survive unchanged.
  EXPECT_TRUE(
      check_signed_version(release_trusted_comment(1, "p.zip", "1.2.3-rc.1+b7"), "1.2.3-rc.1+b7"));
}

TEST(SignedVersion, OnlyThePackageFileTheManifestNamesPasses) {
  const std::string file = "velmoria-launcher-0.1.3-linux-x86_64.zip";
  // The tail shared by the expected errors of this test. It follows "but " when the name is wrong
  // or absent, and "; " when there are several.
  const std::string named = "the release feed names the package file \"" + file + "\"";
  struct Case {
    const char* comment;
    std::optional<std::string> error;  // none: accepted
  };
  // Fields are split at tabs only, so "timestamp:1 file:..." with a space is one timestamp field
  // and names no file. The name must match byte for byte: another letter case, a folder in front
  // or a trailing space refuses it. An empty "file:" counts as a name that differs, not as a
  // missing one, and a second "file:" is refused even when it repeats the first.
  for (const Case& c : {
           Case{"timestamp:1\tfile:velmoria-launcher-0.1.3-linux-x86_64.zip\tversion:0.1.3",
                std::nullopt},
           Case{"file:velmoria-launcher-0.1.3-linux-x86_64.zip", std::nullopt},
           // minisign's own comment, as it writes it without -t.
           Case{"timestamp:1\tfile:velmoria-launcher-0.1.3-linux-x86_64.zip\thashed", std::nullopt},
           Case{"timestamp:1\tfile:velmoria-launcher-0.1.3-windows-x86_64.zip\tversion:0.1.3",
                "The update package is signed as the file "
                "\"velmoria-launcher-0.1.3-windows-x86_64.zip\", but " +
                    named},
           Case{"file:velmoria-launcher-0.1.3-linux-x86_64.ZIP",
                "The update package is signed as the file "
                "\"velmoria-launcher-0.1.3-linux-x86_64.ZIP\", but " +
                    named},
           Case{"file:/srv/releases/velmoria-launcher-0.1.3-linux-x86_64.zip",
                "The update package is signed as the file "
                "\"/srv/releases/velmoria-launcher-0.1.3-linux-x86_64.zip\", but " +
                    named},
           Case{"file:velmoria-launcher-0.1.3-linux-x86_64.zip ",
                "The update package is signed as the file "
                "\"velmoria-launcher-0.1.3-linux-x86_64.zip \", but " +
                    named},
           Case{"file:", "The update package is signed as the file \"\", but " + named},
           Case{"timestamp:1\tversion:0.1.3",
                "The update package's signature names no file, but " + named},
           Case{"", "The update package's signature names no file, but " + named},
           Case{"timestamp:1 file:velmoria-launcher-0.1.3-linux-x86_64.zip",
                "The update package's signature names no file, but " + named},
           Case{"File:velmoria-launcher-0.1.3-linux-x86_64.zip",
                "The update package's signature names no file, but " + named},
           Case{"file:velmoria-launcher-0.1.3-linux-x86_64.zip\tfile:velmoria-launcher-0.1.3-"
                "linux-x86_64.zip",
                "The update package's signature names more than one file; " + named},
       }) {
    const auto checked = check_signed_file(c.comment, file);
    if (!c.error) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a result that holds no error.
      EXPECT_TRUE(checked) << c.comment << ": " << checked.error();
    } else {
      // ASSERT leaves the test here if the comment was accepted, because the next line reads
      // error(), which exists only on a refusal. The cases after it then do not run.
      ASSERT_FALSE(checked) << c.comment;
      EXPECT_EQ(checked.error(), *c.error) << c.comment;
    }
  }
}

TEST(SignedVersion, ThePackagesFileIsTheLastPartOfItsAddress) {
  struct Case {
    const char* url;
    std::string expected;  // the name, or the error
    bool named = true;
  };
  // Slashes in a query or fragment do not count: "p.zip?sig=x/y.zip&z=1" gives "p.zip", not
  // "y.zip&z=1". Percent escapes are decoded after the last path part is chosen, so "a%2Fp.zip"
  // gives "a/p.zip" rather than "p.zip". An escape needs two hex digits, in either letter case;
  // "%zi" and a final "%2" are errors. The host is never taken for a file name when there is no
  // path.
  for (const Case& c : {
           Case{"https://example.org/releases/velmoria-launcher-0.1.3-linux-x86_64.zip",
                "velmoria-launcher-0.1.3-linux-x86_64.zip"},
           Case{"https://example.org:8443/p.zip", "p.zip"},
           Case{"https://example.org/a/b/p.zip?sig=x/y.zip&z=1", "p.zip"},
           Case{"https://example.org/a/p.zip#other/q.zip", "p.zip"},
           Case{"https://example.org/velmoria-launcher-0.1.3%2Bb7-linux-x86_64.zip",
                "velmoria-launcher-0.1.3+b7-linux-x86_64.zip"},
           Case{"https://example.org/My%20Launcher%2ezip", "My Launcher.zip"},
           // A decoded slash stays in the name, which no signed name can match.
           Case{"https://example.org/a%2Fp.zip", "a/p.zip"},
           Case{"https://example.org/releases/",
                "The update package address names no file: https://example.org/releases/", false},
           Case{"https://example.org",
                "The update package address names no file: https://example.org", false},
           Case{"https://example.org?p.zip",
                "The update package address names no file: https://example.org?p.zip", false},
           Case{"https://example.org/p%zip",
                "The update package address has a broken percent escape: https://example.org/p%zip",
                false},
           Case{"https://example.org/p.zip%2",
                "The update package address has a broken percent escape: "
                "https://example.org/p.zip%2",
                false},
       }) {
    const auto name = file_name_in_address(c.url);
    if (c.named) {
      ASSERT_TRUE(name) << c.url << ": " << name.error();
      EXPECT_EQ(*name, c.expected) << c.url;
    } else {
      // Here the value is streamed instead of the error, since a failure of this line means that a
      // name came back.
      ASSERT_FALSE(name) << c.url << " -> " << *name;
      EXPECT_EQ(name.error(), c.expected);
    }
  }
}

// Unlike the ordering tests, where build metadata is ignored, this check tells "0.1.3+b1" from
// "0.1.3+b2". Replacing it with a plain precedence comparison would let one build pass as another.
TEST(SignedVersion, OnlyTheAnnouncedVersionPasses) {
  const std::string announces = "the release feed announces version 0.1.3";
  struct Case {
    const char* comment;
    const char* announced;
    std::optional<std::string> error;  // none: accepted
  };
  // A field counts only when it begins with "version:" right after a tab or at the start of the
  // comment, in lower case; "file:version:0.1.3" is therefore a file field. An absent field, a
  // malformed value and a repeated field each have their own message, and a repeat is refused even
  // if both values agree. The position of the field among the others does not matter.
  for (const Case& c : {
           Case{"timestamp:1\tfile:p.zip\tversion:0.1.3", "0.1.3", std::nullopt},
           Case{"version:0.1.3", "0.1.3", std::nullopt},
           Case{"version:0.1.3\ttimestamp:1", "0.1.3", std::nullopt},
           // The check's "v" rule, on either side.
           Case{"timestamp:1\tfile:p.zip\tversion:v0.1.3", "0.1.3", std::nullopt},
           Case{"timestamp:1\tfile:p.zip\tversion:0.1.3", "v0.1.3", std::nullopt},
           // An older release replayed under a newer manifest.
           Case{"timestamp:1\tfile:p.zip\tversion:0.1.1", "0.1.3",
                "The update package is signed as version 0.1.1, but " + announces},
           Case{"timestamp:1\tfile:p.zip\tversion:0.1.3-rc.1", "0.1.3",
                "The update package is signed as version 0.1.3-rc.1, but " + announces},
           // Equal in precedence, but another build of the release.
           Case{"version:0.1.3+b1", "0.1.3+b2",
                "The update package is signed as version 0.1.3+b1, but the release feed "
                "announces version 0.1.3+b2"},
           // minisign's own comment, and what only looks like a version.
           Case{"timestamp:1\tfile:p.zip\thashed", "0.1.3",
                "The update package's signature names no version, but " + announces},
           Case{"", "0.1.3", "The update package's signature names no version, but " + announces},
           Case{"velmoria-launcher 0.1.3", "0.1.3",
                "The update package's signature names no version, but " + announces},
           Case{"timestamp:1\tfile:version:0.1.3", "0.1.3",
                "The update package's signature names no version, but " + announces},
           Case{"timestamp:1 version:0.1.3", "0.1.3",
                "The update package's signature names no version, but " + announces},
           Case{"Version:0.1.3", "0.1.3",
                "The update package's signature names no version, but " + announces},
           // Malformed version fields.
           Case{"timestamp:1\tversion:", "0.1.3",
                "The update package's signature names the version \"\", which is not a semantic "
                "version; " +
                    announces},
           Case{"version:0.1.3 ", "0.1.3",
                "The update package's signature names the version \"0.1.3 \", which is not a "
                "semantic version; " +
                    announces},
           Case{"version:latest", "0.1.3",
                "The update package's signature names the version \"latest\", which is not a "
                "semantic version; " +
                    announces},
           Case{"version:0.1.3\tversion:0.1.1", "0.1.3",
                "The update package's signature names more than one version; " + announces},
           Case{"version:0.1.3\tversion:0.1.3", "0.1.3",
                "The update package's signature names more than one version; " + announces},
       }) {
    // The announced text is passed exactly as the table has it, including its "v", so the checker
    // has to deal with the prefix on both sides.
    const auto checked = check_signed_version(c.comment, c.announced);
    if (!c.error) {
      EXPECT_TRUE(checked) << c.comment << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.comment;
      EXPECT_EQ(checked.error(), *c.error) << c.comment;
    }
  }
}

}  // namespace
}  // namespace velmoria::update
