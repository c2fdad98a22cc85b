// The release check against a real HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "update/updater.hpp"
#include "update/updater_fixture.hpp"

namespace velmoria::update {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each check() builds a new updater, so nothing carries over between calls except what the server
// holds. announce() publishes a manifest and returns its address, ready to be passed to check().
class Feed : public UpdaterFixture {
 protected:
  std::expected<ordered_json, std::string> check(std::vector<std::string> urls) {
    return updater_for(std::move(urls)).check();
  }
  std::string announce(std::string_view path, std::string_view version) {
    server.serve_file(std::string(path), manifest(version, "/package.zip", "package").dump());
    return server.url(path);
  }
};

// Status 204 is a successful answer with a null result, not an error.
TEST_F(Feed, NoContentMeansNoUpdate) {
  server.route("/latest.json", {{"status", 204}});
  const auto result = check({server.url("/latest.json")});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->is_null());
}

// A status failure alone leaves no more specific error to report, so the general text is the
// answer.
TEST_F(Feed, NotFoundEndsInTheNoValidReleaseText) {
  const auto result = check({server.url("/latest.json")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), no_valid_release);
}

TEST_F(Feed, AFailingAddressPassesToTheNextInOrder) {
  server.route("/gone.json", {{"status", 404}});
  // The body announces 9.9.9, higher than the good manifest, so using a body despite its 500
  // status would show up in the version below.
  server.route("/broken.json", {{"status", 500}, {"body", "{\"version\":\"9.9.9\"}"}});
  server.serve_file("/garbage.json", "<html>oops</html>");
  const std::string good = announce("/latest.json", "0.1.3");
  const auto result = check({server.url("/gone.json"), server.url("/broken.json"),
                             server.url("/garbage.json"), good, server.url("/never.json")});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["version"], "0.1.3");
  // "/never.json" is absent from the list: the search ends at the first valid manifest.
  EXPECT_EQ(server.requested_paths(), (std::vector<std::string>{"/gone.json", "/broken.json",
                                                                "/garbage.json", "/latest.json"}));
}

// Among several failures the latest transport or manifest error wins, whereas a bad status leaves
// the earlier error in place.
TEST_F(Feed, TheLastTransportOrManifestErrorIsTheAnswer) {
  server.serve_file("/garbage.json", "<html>oops</html>");
  server.serve_file("/old-style.json", R"({"version":"0.2"})");
  const std::string garbage = server.url("/garbage.json");
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(velmoria::testing::closed_port()) + "/latest.json";

  EXPECT_EQ(check({garbage}).error(),
            "Invalid release JSON from " + garbage + ": the response is not JSON");
  // A status failure does not replace what went wrong before it.
  EXPECT_EQ(check({garbage, server.url("/gone.json")}).error(),
            "Invalid release JSON from " + garbage + ": the response is not JSON");
  // "0.2" has no patch number, and a semantic version needs all three.
  EXPECT_EQ(check({garbage, server.url("/old-style.json")}).error(),
            "Invalid release JSON from " + server.url("/old-style.json") +
                ": the `version` field \"0.2\" is not a semantic version");
  const auto network = check({garbage, refused});
  ASSERT_FALSE(network);
  EXPECT_TRUE(network.error().starts_with("Network request to " + refused + " failed: "))
      << network.error();
}

// In the second list the good address comes first and still gets no request, so the whole list is
// checked before any of it is used.
TEST_F(Feed, RefusesAnAddressThatIsNotHttpsBeforeAskingAnyone) {
  const std::string good = announce("/latest.json", "0.1.3");
  for (const std::vector<std::string>& urls :
       {std::vector<std::string>{"http://127.0.0.1:1/latest.json"},
        std::vector<std::string>{good, "ftp://127.0.0.1/latest.json"},
        std::vector<std::string>{"file:///etc/passwd"}}) {
    const auto result = check(urls);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), insecure_endpoint);
  }
  // Must come before the next check, which does reach the server.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(check({"HTTPS://127.0.0.1" + good.substr(good.find(':', 6))}));
}

TEST_F(Feed, OnlyANewerVersionIsAnUpdate) {
  struct Case {
    const char* announced;
    const char* found;  // nullptr: no update
  };
  // The running version is 0.1.2. A leading "v" and build metadata do not count, and 0.1.2-rc.1
  // ranks below 0.1.2. Numbers compare as numbers, so 0.1.10 is newer although it sorts lower as
  // text. A pre-release of a higher version is still an update.
  for (const Case& c : {
           Case{"0.1.2", nullptr},
           Case{"v0.1.2", nullptr},
           Case{"0.1.1", nullptr},
           Case{"v0.0.9", nullptr},
           Case{"0.1.2-rc.1", nullptr},
           Case{"0.1.2+rebuilt", nullptr},
           Case{"0.1.3", "0.1.3"},
           Case{"v0.1.3", "0.1.3"},
           Case{"0.1.10", "0.1.10"},
           Case{"1.0.0-beta.1", "1.0.0-beta.1"},
       }) {
    const auto result = check({announce("/latest.json", c.announced)});
    ASSERT_TRUE(result) << c.announced << ": " << result.error();
    if (c.found)
      EXPECT_EQ((*result)["version"], c.found) << c.announced;
    else
      EXPECT_TRUE(result->is_null()) << c.announced;
  }
}

TEST_F(Feed, AMissingPlatformFailsOnlyWhenTheReleaseIsNewer) {
  for (const char* version : {"0.1.3", "0.1.2"}) {
    ordered_json announced = manifest(version, "/package.zip", "package");
    // Files the Linux entry under the Windows key, so the manifest stays well formed but has
    // nothing for this platform.
    announced["platforms"] = {{"windows-x86_64", announced["platforms"]["linux-x86_64"]}};
    server.serve_file("/latest.json", announced.dump());
    const auto result = check({server.url("/latest.json")});
    if (std::string_view(version) == "0.1.3") {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(),
                "the platform `linux-x86_64` was not found in the response `platforms` object");
    } else {
      // The version is compared before the platform is looked up, so a release that is not newer
      // gives null instead of the platform error.
      ASSERT_TRUE(result);
      EXPECT_TRUE(result->is_null());
    }
  }
}

TEST_F(Feed, DescribesTheUpdateForThePageAndKeepsItUnderAHandle) {
  ordered_json announced = manifest("v0.2.0", "/package.zip", "package");
  server.serve_file("/latest.json", announced.dump());
  Updater updater = updater_for({server.url("/latest.json")});
  const auto first = updater.check();
  ASSERT_TRUE(first) << first.error();
  std::vector<std::string> keys;
  for (const auto& item : first->items())
    keys.push_back(item.key());
  // ordered_json keeps insertion order, so this checks the order of the keys as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body",
                                            "rawJson"}));
  EXPECT_EQ((*first)["currentVersion"], "0.1.2");
  EXPECT_EQ((*first)["version"], "0.2.0");
  EXPECT_EQ((*first)["date"], "2024-05-01T12:30:00Z");
  EXPECT_EQ((*first)["body"], "New things.");
  EXPECT_EQ((*first)["rawJson"], announced);
  // The "v" is dropped from the version field, while rawJson keeps the manifest as it was served.
  EXPECT_EQ((*first)["rawJson"]["version"], "v0.2.0");

  const auto second = updater.check();
  ASSERT_TRUE(second);
  EXPECT_TRUE((*first)["rid"].is_number_unsigned());
  // Both checks use the same updater and find the same release, yet each result gets its own
  // handle.
  EXPECT_NE((*first)["rid"], (*second)["rid"]);

  // This form has the address and signature at the top level instead of under platforms. It has no
  // date or notes, which must come out as null.
  server.serve_file("/bare.json",
                    R"({"version":"0.2.0","url":"https://127.0.0.1/p.zip","signature":"s"})");
  const auto bare = updater_for({server.url("/bare.json")}).check();
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE((*bare)["date"].is_null());
  EXPECT_TRUE((*bare)["body"].is_null());
}

TEST_F(Feed, AsksForJsonWithOurUserAgent) {
  ASSERT_TRUE(check({announce("/latest.json", "0.1.3")}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "velmoria-launcher/0.1.2 (linux-x86_64)");
}

TEST_F(Feed, RefusesAManifestLargerThanTheLimit) {
  UpdaterEnvironment small = environment();
  small.manifest_limit = 1000;
  // About 5030 bytes, well above the limit of 1000 set for this test.
  const std::string huge = R"({"version":"0.1.3","notes":")" + std::string(5000, 'x') + "\"}";
  server.serve_file("/announced.json", huge);
  // Serves the same body with no_length set, and both ways must end in the same error.
  server.route("/latest.json", {{"body", huge}, {"no_length", true}});
  for (const char* path : {"/announced.json", "/latest.json"}) {
    const auto result = Updater(settings({server.url(path)}), small).check();
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(),
              "The release JSON from " + server.url(path) + " is larger than 1000 bytes");
  }
}

TEST_F(Feed, FollowsRedirectsToHttpsOnly) {
  const std::string good = announce("/real.json", "0.1.3");
  server.route("/moved.json", {{"status", 302}, {"headers", {{"Location", good}}}});
  const auto moved = check({server.url("/moved.json")});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ((*moved)["version"], "0.1.3");

  // Keeps the port and path of the good address, so only the scheme differs from the redirect that
  // worked.
  const std::string plain = "http://127.0.0.1" + good.substr(good.find(':', 6));
  server.route("/downgraded.json", {{"status", 302}, {"headers", {{"Location", plain}}}});
  const auto downgraded = check({server.url("/downgraded.json")});
  ASSERT_FALSE(downgraded);
  // The error names the address that was asked first, not the redirect's target.
  EXPECT_TRUE(downgraded.error().starts_with("Network request to " +
                                             server.url("/downgraded.json") + " failed: "))
      << downgraded.error();
}

TEST_F(Feed, TrustsTheTestCertificateOnlyWhenTold) {
  UpdaterEnvironment production = environment();
  // Everything else stays as in the other tests, so the missing extra certificate alone must make
  // the check fail.
  production.http.test_only_trusted_certificates.reset();
  const std::string url = announce("/latest.json", "0.1.3");
  const auto result = Updater(settings({url}), production).check();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Network request to " + url + " failed: "))
      << result.error();
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
  // The TLS handshake fails before any HTTP request is sent, so the server has recorded none.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace velmoria::update
