// A real update: a release made by the release tool from a staged installation
// with the real launcher, signed with a key made for the test and served from
// a local HTTPS feed; an installed launcher of this version (the probe, under
// the launcher's name and with the launcher's updater operations) checks,
// downloads, verifies, unpacks and hands over; the new launcher's self-copy
// replaces it and relaunches the installation's launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/test_support.hpp"
#include "update/minisign.hpp"
#include "update/update_test_support.hpp"

namespace velmoria::update {
namespace {

using velmoria::testing::read_bytes;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;
namespace fs = std::filesystem;

// Polls for work done by processes the test did not start itself and so cannot wait for. The
// condition runs about every 50 ms for up to 60 seconds, so it must be cheap and repeatable.
template <typename Condition>
bool eventually(Condition condition) {
  // A steady clock keeps the limit right even if the system time is changed during the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look covers a condition that came true during the final sleep.
  return condition();
}

// Adds the execute bits and leaves the other permissions as they are.
void make_executable(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

// Runs a tool to its end with an empty standard input, so that one asking a question reads end of
// file instead of waiting for a terminal.
velmoria::testing::Finished run(std::string program, std::vector<std::string> arguments) {
  platform::SpawnRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.stdin_stream = platform::Stdio::null();
  return velmoria::testing::run_to_end(request);
}

// Each line must be a complete JSON value; parse throws on anything else, so stray output from the
// probe fails the test.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Control passes through three processes: the probe, the unpacked new launcher and the relaunched
// one. The test can wait only for the first, so what the other two do is found by polling the
// files they write.
TEST(UpdateEndToEnd, ASignedReleaseOnAnHttpsFeedReplacesTheInstalledLauncher) {
  TempDir work;
  const fs::path release_stage = work / "release-stage";
  const fs::path installation = work / "installation";
  const fs::path temp = work / "tmp";
  fs::create_directories(temp);

  // The new release: the real launcher beside new and changed scripts.
  fs::create_directories(release_stage);
  fs::copy_file(VELMORIA_LAUNCHER, release_stage / "velmoria-launcher");
  make_executable(release_stage / "velmoria-launcher");
  write_text(release_stage / "scripts/run-usa.ps1", "# run-usa from the release\n");
  write_text(release_stage / "scripts/new-in-release.ps1", "# new\n");
  write_text(release_stage / "README.md", "release readme\n");
  write_text(release_stage / "LICENSE", "release licence\n");

  // The installation: this version's launcher and the user's own files.
  fs::create_directories(installation);
  // The probe's bytes differ from the real launcher's, which is what lets the comparison at the
  // end prove that the file was replaced.
  fs::copy_file(VELMORIA_UPDATE_PROBE, installation / "velmoria-launcher");
  make_executable(installation / "velmoria-launcher");
  write_text(installation / "scripts/run-usa.ps1", "# run-usa as installed\n");
  // This script and the private settings have no counterpart in the release and must survive;
  // run-usa.ps1 and README.md exist on both sides with different text and must be overwritten.
  write_text(installation / "scripts/only-installed.ps1", "# kept\n");
  write_text(installation / "private/launcher-usa.json", R"({"Language":"de"})");
  write_text(installation / "README.md", "old readme\n");

  // -W makes a key without a password, so neither this step nor the signing has to ask for one.
  ASSERT_TRUE(run("minisign", {"-G", "-W", "-p", (work / "release.pub").string(), "-s",
                               (work / "release.sec").string()})
                  .status.success());
  // Started before the release is made, because the server's port is part of the base URL given to
  // the release tool.
  velmoria::testing::FeedServer server;
  const auto made = run(
      VELMORIA_RELEASE_TOOL,
      {"--stage", release_stage.string(), "--base-url", server.url("/releases/"), "--secret-key",
       (work / "release.sec").string(), "--public-key", (work / "release.pub").string(), "--output",
       (work / "out").string(), "--version", "0.1.3", "--notes", "The first update."});
  ASSERT_TRUE(made.status.success()) << made.err;
  const std::string package_name = "velmoria-launcher-0.1.3-linux-x86_64.zip";
  // Both files are served under the same /releases/ path that was passed as the base URL, so the
  // package address in the feed leads back to this server.
  server.serve_file("/releases/latest.json", read_text(work / "out/latest.json"));
  server.serve_file("/releases/" + package_name, read_bytes(work / "out" / package_name));

  // The installed launcher, started from its folder in diagnostic mode.
  platform::SpawnRequest installed;
  installed.program = (installation / "velmoria-launcher").string();
  // The key is the whole public key file, comment line included, encoded once more as base64. The
  // probe does not act on --debug; it is there to be handed on, and is checked below as the last
  // argument.
  installed.arguments = {"--feed",       server.url("/releases/latest.json"),
                         "--public-key", encode_base64(read_text(work / "release.pub")),
                         "--trust",      server.certificate().string(),
                         "--debug"};
  installed.working_dir = installation;
  // The relaunched launcher finds no display and ends instead of opening a window.
  installed.environment = {
      {"TMPDIR", temp.string()}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  installed.stdin_stream = platform::Stdio::null();
  // Output goes to files, so it can be read after the probe has ended and nothing has to drain a
  // pipe while the test waits.
  installed.stdout_stream = platform::Stdio::file(work / "probe.out", false);
  installed.stderr_stream = platform::Stdio::file(work / "probe.err", false);
  auto child = platform::spawn(installed);
  ASSERT_TRUE(child) << child.error();
  // Returns when the probe ends; the program it handed over to may still be running.
  const auto ended = child->wait();
  ASSERT_TRUE(ended);
  // The probe's own main returns only 1 or 2, so 0 can come only from the hand-over.
  EXPECT_EQ(*ended, platform::ExitStatus::exited(0)) << read_text(work / "probe.out");

  const auto said = json_lines(read_text(work / "probe.out"));
  // The least is check, Started, Finished and handOver; progress lines may come between the middle
  // two. The indexing below relies on this count.
  ASSERT_GE(said.size(), 4u) << read_text(work / "probe.out");
  EXPECT_EQ(said.front()["check"]["version"], "0.1.3");
  EXPECT_EQ(said.front()["check"]["body"], "The first update.");
  EXPECT_EQ(said[1]["payload"]["event"], "Started");
  EXPECT_EQ(said[said.size() - 2]["payload"]["event"], "Finished");
  const auto& hand_over = said.back();
  ASSERT_TRUE(hand_over.contains("handOver")) << hand_over.dump();
  // The handed-over program lies directly in the unpack folder, which in turn must lie directly in
  // the TMPDIR given to the probe.
  const fs::path unpacked = fs::path(hand_over["handOver"].get<std::string>()).parent_path();
  EXPECT_EQ(unpacked.parent_path(), temp);
  EXPECT_TRUE(std::regex_match(unpacked.filename().string(),
                               std::regex("Velmoria Launcher-0\\.1\\.3-updater-[A-Za-z0-9]{6}")));
  EXPECT_EQ(hand_over["arguments"][0], "/P");
  EXPECT_EQ(hand_over["arguments"][1], "/UPDATE");
  EXPECT_EQ(hand_over["arguments"].back(), "--debug");

  // The new launcher's self-copy writes its records beside itself.
  const fs::path log = unpacked / "launcher-debug.log";
  // This record reports that the files are already updated, so waiting for it keeps the checks on
  // the installation from running in the middle of the copying.
  ASSERT_TRUE(eventually([&] {
    return read_text(log).find("Relaunching updated launcher...") != std::string::npos;
  })) << read_text(log)
      << read_text(work / "probe.err");
  // Without their times, records can be compared as whole lines.
  const auto records = velmoria::testing::log_lines_without_times(read_text(log));
  const auto has = [&](const std::string& record) {
    return std::ranges::find(records, record) != records.end();
  };
  EXPECT_TRUE(has("[MAIN] Update mode detected via /UPDATE flag.")) << read_text(log);
  EXPECT_TRUE(has("[MAIN] Updating folder 'scripts'..."));
  EXPECT_TRUE(has("[MAIN] Files updated successfully. Relaunching updated launcher..."));

  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole executables.
  EXPECT_TRUE(read_bytes(installation / "velmoria-launcher") == read_bytes(VELMORIA_LAUNCHER));
  EXPECT_EQ(read_text(installation / "scripts/run-usa.ps1"), "# run-usa from the release\n");
  EXPECT_EQ(read_text(installation / "scripts/new-in-release.ps1"), "# new\n");
  EXPECT_EQ(read_text(installation / "README.md"), "release readme\n");
  EXPECT_EQ(read_text(installation / "LICENSE"), "release licence\n");
  EXPECT_EQ(read_text(installation / "scripts/only-installed.ps1"), "# kept\n");
  EXPECT_EQ(read_text(installation / "private/launcher-usa.json"), R"({"Language":"de"})");

  // The relaunched launcher ran, without a display, and said so.
  EXPECT_TRUE(eventually([&] {
    // The relaunched launcher writes to the probe's error file because the stream is inherited
    // through both hand-overs.
    return read_text(work / "probe.err").find("cannot open a display") != std::string::npos;
  })) << read_text(work / "probe.err");
}

}  // namespace
}  // namespace velmoria::update
