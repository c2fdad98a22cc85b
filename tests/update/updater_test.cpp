// Download, verification, unpacking and hand-over against a real HTTPS server.
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include <string>

#include "update/minisign.hpp"
#include "update/package_unpack.hpp"
#include "update/updater_fixture.hpp"

namespace velmoria::update {
namespace {

using nlohmann::ordered_json;
using velmoria::testing::read_text;

// Runs the updater end to end against the local HTTPS feed. A test publishes a package and its
// manifest, gets a handle from the feed check through `found`, and then downloads, installs or
// does both under that handle. What happened is read back from the recorded progress notes, the
// server's request list, the temporary folder and the recorded hand-overs and exit codes. Routes
// can be replaced between the check and the download, which is how the tests serve a body that
// differs from the announced one. The notes are never cleared within a test, so they add up over
// repeated downloads.
class UpdateDownload : public UpdaterFixture {
 protected:
  // Checks the feed and returns the handle of the update it found.
  std::uint64_t found(Updater& updater) {
    // The checks here are EXPECTs because a fatal assertion cannot leave a function that returns a
    // value. After a failed check the test therefore goes on with handle 0.
    const auto description = updater.check();
    EXPECT_TRUE(description && description->is_object())
        << (description ? description->dump() : description.error());
    return description && description->is_object() ? (*description)["rid"].get<std::uint64_t>() : 0;
  }

  // Notes in order of arrival, over all downloads of one test. After several downloads, `front()`
  // belongs to the first one that reported and `back()` to the latest.
  std::vector<ordered_json> notes;
  // The sink holds the fixture's address and copies each note, so the notes can be examined once
  // the download has returned.
  ProgressSink progress = [this](const ordered_json& note) { notes.push_back(note); };

  // The event names alone, for tests that care about the order of events and not about their data.
  // It is built anew on each call, so it reflects the notes so far.
  std::vector<std::string> kinds() const {
    std::vector<std::string> seen;
    for (const auto& note : notes)
      seen.push_back(note["event"].get<std::string>());
    return seen;
  }
};

// A package large enough to arrive in many pieces.
std::string large_package() {
  std::vector<velmoria::testing::ZipEntry> entries = {{"velmoria-launcher",
                                                       std::string("\x7F"
                                                                   "ELF",
                                                                   4) +
                                                           " new launcher",
                                                       0100755}};
  // The bytes follow a fixed formula, so the package content is the same in each run: 0, 138, 25
  // and so on, since 7919 % 251 is 138 and 276 % 251 is 25. The largest product, 299999 * 7919,
  // still fits 32 bits, so nothing wraps.
  std::string noise;
  for (std::uint32_t i = 0; i < 300000; ++i)
    noise += static_cast<char>((i * 7919u) % 251u);
  entries.push_back({"game-data/blob.bin", noise, 0100644});
  return velmoria::testing::make_zip(entries, true);
}

TEST_F(UpdateDownload, ReportsStartedEveryPieceAndFinishedInOrder) {
  const std::string package = large_package();
  UpdaterEnvironment fine = environment();
  fine.progress_piece = 1;  // every piece as it arrives
  Updater updater(settings({publish("0.1.3", package)}), fine);
  const std::uint64_t handle = found(updater);
  const auto downloaded = updater.download(handle, progress);
  ASSERT_TRUE(downloaded) << downloaded.error();

  // Started, at least two pieces and Finished make four. This is an ASSERT because the lines below
  // index into the list.
  ASSERT_GE(notes.size(), 4u);
  // The announced length must be the size of the whole package. `ordered_json` compares members in
  // their order too, so "event" has to come before "data".
  EXPECT_EQ(notes.front(), ordered_json::parse(R"({"event":"Started","data":{"contentLength":)" +
                                               std::to_string(package.size()) + "}}"));
  EXPECT_EQ(notes.back(), ordered_json::parse(R"({"event":"Finished","data":{}})"));
  std::uint64_t received = 0;
  // Skips the first and last notes, which are Started and Finished. Writing `i + 1 < size` rather
  // than `i < size - 1` keeps the unsigned arithmetic from wrapping on an empty list.
  for (std::size_t i = 1; i + 1 < notes.size(); ++i) {
    ASSERT_EQ(notes[i]["event"], "Progress") << notes[i].dump();
    ASSERT_GT(notes[i]["data"]["chunkLength"].get<std::uint64_t>(), 0u);
    received += notes[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  // Each note carries the length of its own piece and not a running total, so the lengths add up
  // to the package size only if no byte is left out or counted twice.
  EXPECT_EQ(received, package.size());
  EXPECT_GT(notes.size(), 3u);  // more than one piece

  // The feed was asked first, by the check, so the last request is the package download.
  const auto requests = server.requests();
  ASSERT_EQ(requests.back()["path"], "/package.zip");
  EXPECT_EQ(requests.back()["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(requests.back()["headers"]["user-agent"], "velmoria-launcher/0.1.2 (linux-x86_64)");
  // Verified and kept in memory: nothing is on disk before the installation.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(UpdateDownload, GathersPiecesAndLeavesOutAnUnannouncedLength) {
  const std::string package = large_package();
  // `publish` serves the package with its length first. The route is replaced below, before the
  // updater has asked for anything.
  Updater updater = updater_for({publish("0.1.3", package)});
  // Served without a length: the body ends with the connection.
  server.serve_file("/package.zip", package, {{"no_length", true}});
  const std::uint64_t handle = found(updater);
  ASSERT_TRUE(updater.download(handle, progress));

  // With no length to report, the member is left out of the data altogether; it is not sent as 0
  // or null.
  EXPECT_EQ(notes.front(), ordered_json::parse(R"({"event":"Started","data":{}})"));
  std::uint64_t received = 0;
  // With five notes the pieces sit at 1, 2 and 3. For 3 the test `i + 2 < 5` fails, so just that
  // last piece may be shorter than the configured size.
  for (std::size_t i = 1; i + 1 < notes.size(); ++i) {
    const auto length = notes[i]["data"]["chunkLength"].get<std::uint64_t>();
    // Reported in pieces of the configured size, the last one what is left.
    if (i + 2 < notes.size()) {
      // A fresh environment supplies the default piece size, which is the one this updater was
      // built with.
      EXPECT_GE(length, environment().progress_piece);
    }
    received += length;
  }
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(kinds().back(), "Finished");
}

TEST_F(UpdateDownload, FailsOnAStatusOutsideSuccessWithoutNotifications) {
  Updater updater = updater_for({publish("0.1.3", release_package())});
  const std::uint64_t handle = found(updater);
  // A redirect status counts as a failure just like 404 and 500. The same handle is used each
  // time, so a failed download must not use it up.
  for (const int status : {404, 500, 302}) {
    server.route("/package.zip", {{"status", status}, {"body", "no"}});
    const auto downloaded = updater.download(handle, progress);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error(), "Download request failed with status: " + std::to_string(status));
  }
  // The status is judged before the first note, so a listener is not told of a start that leads
  // nowhere.
  EXPECT_TRUE(notes.empty());
}

TEST_F(UpdateDownload, FailsOnABodyCutShort) {
  const std::string package = release_package();
  Updater updater = updater_for({publish("0.1.3", package)});
  const std::uint64_t handle = found(updater);
  // Announces the full size but sends only 100 bytes, so the end of the connection comes too
  // early. The manifest stays as published.
  server.serve_file("/package.zip", package.substr(0, 100), {{"announce_length", package.size()}});
  const auto downloaded = updater.download(handle, progress);
  ASSERT_FALSE(downloaded);
  // Only the beginning is compared, because the reason after the colon is left open here.
  EXPECT_TRUE(downloaded.error().starts_with("Network request to " + server.url("/package.zip") +
                                             " failed: "))
      << downloaded.error();
  // The headers arrived intact, so Started was reported. Finished must be missing, or a listener
  // would take the short body for a whole one.
  EXPECT_EQ(kinds().front(), "Started");
  EXPECT_NE(kinds().back(), "Finished");
  // The handle is still known after the failure, as this error shows, but the partial body was not
  // kept for an installation.
  EXPECT_EQ(updater.install(handle).error(), "The update has not been downloaded yet");
}

TEST_F(UpdateDownload, ASignatureMismatchFailsAfterFinishedAndNothingIsKept) {
  const std::string package = release_package();
  Updater updater = updater_for({publish("0.1.3", package)});
  const std::uint64_t handle = found(updater);

  std::string tampered = package;
  // Flips one bit of the middle byte. The length stays the same, so a size comparison could not
  // notice the change and only the signature can.
  tampered[tampered.size() / 2] ^= 0x20;
  server.serve_file("/package.zip", tampered);
  auto downloaded = updater.download(handle, progress);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(), signature_mismatch);
  // Finished marks the end of the transfer, not a successful verification. A listener has to wait
  // for the result of the call before treating the update as good.
  EXPECT_EQ(kinds().back(), "Finished");

  EXPECT_EQ(updater.install(handle).error(), "The update has not been downloaded yet");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  EXPECT_TRUE(hand_overs.empty());
}

TEST_F(UpdateDownload, APackageSignedByAnotherKeyIsRefused) {
  const std::string package = release_package();
  const velmoria::testing::TestSigningKey other;
  ordered_json announced = manifest("0.1.3", "/package.zip", package);
  // Signs the same bytes and version with a second key. The updater is still configured with the
  // fixture's key, so the key is the one thing that does not fit.
  announced["platforms"]["linux-x86_64"]["signature"] = other.signature_base64(package, "0.1.3");
  server.serve_file("/package.zip", package);
  server.serve_file("/latest.json", announced.dump());
  Updater updater = updater_for({server.url("/latest.json")});
  const auto downloaded = updater.download(found(updater), progress);
  ASSERT_FALSE(downloaded);
  // The refusal names the key id and not a content mismatch, which tells a maintainer that the
  // wrong key was used and not that the package was damaged.
  EXPECT_EQ(downloaded.error(), key_id_mismatch);
  EXPECT_EQ(kinds().back(), "Finished");
}

TEST_F(UpdateDownload, AnOlderReleaseReplayedUnderANewerManifestIsRefused) {
  const std::string package = release_package();
  server.serve_file("/package.zip", package);
  // The signature is genuine, but its trusted comment says 0.1.1 while the manifest announces
  // 9.9.9. The launcher is 0.1.2, so the announced number alone makes this look like an upgrade;
  // without comparing the two, an older package would be installed over a newer launcher.
  server.serve_file("/latest.json", manifest("9.9.9", "/package.zip", package, "0.1.1").dump());
  Updater updater = updater_for({server.url("/latest.json")});
  const std::uint64_t handle = found(updater);
  const auto installed = updater.download_and_install(handle, progress);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "The update package is signed as version 0.1.1, but the release feed announces "
            "version 9.9.9");
  EXPECT_EQ(kinds().back(), "Finished");
  // A package refused for its version is dropped just like one with a bad signature, so a separate
  // install call cannot pick it up.
  EXPECT_EQ(updater.install(handle).error(), "The update has not been downloaded yet");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  EXPECT_TRUE(hand_overs.empty());
  EXPECT_TRUE(exit_codes.empty());
}

TEST_F(UpdateDownload, APackageSignedForAnotherFileIsRefusedBeforeAnythingIsWritten) {
  const std::string package = release_package();
  const std::string path = "/releases/velmoria-launcher-0.1.3-linux-x86_64.zip";
  const std::string named =
      "the release feed names the package file "
      "\"velmoria-launcher-0.1.3-linux-x86_64.zip\"";
  // Signs with a trusted comment written out by hand, so a case can leave the file entry out or
  // give it twice. The result is encoded because the manifest carries signatures in base64.
  const auto signed_as = [&](std::string_view comment) {
    return velmoria::update::encode_base64(
        key.signature_file(package, {.trusted_comment = std::string(comment)}));
  };
  struct Case {
    std::string signature;
    std::string error;
  };
  // In each case the signature itself fits the package bytes; only the file named in the signed
  // comment differs from the last part of the address, is absent or is given twice.
  for (const Case& c : {
           // The Windows package of the same release, announced for Linux.
           Case{
               key.signature_base64(package, "0.1.3", "velmoria-launcher-0.1.3-windows-x86_64.zip"),
               "The update package is signed as the file "
               "\"velmoria-launcher-0.1.3-windows-x86_64.zip\", but " +
                   named},
           // Names are compared as they are: no letter case, no folder.
           Case{key.signature_base64(package, "0.1.3", "Velmoria-Launcher-0.1.3-linux-x86_64.zip"),
                "The update package is signed as the file "
                "\"Velmoria-Launcher-0.1.3-linux-x86_64.zip\", but " +
                    named},
           Case{key.signature_base64(package, "0.1.3",
                                     "releases/velmoria-launcher-0.1.3-linux-x86_64.zip"),
                "The update package is signed as the file "
                "\"releases/velmoria-launcher-0.1.3-linux-x86_64.zip\", but " +
                    named},
           Case{signed_as("timestamp:1\tversion:0.1.3"),
                "The update package's signature names no file, but " + named},
           Case{
               signed_as("timestamp:1\tfile:velmoria-launcher-0.1.3-linux-x86_64.zip\tversion:0.1.3"
                         "\tfile:velmoria-launcher-0.1.3-windows-x86_64.zip"),
               "The update package's signature names more than one file; " + named},
       }) {
    // Starts from a valid manifest and swaps in the case's signature, so nothing else can cause
    // the refusal.
    ordered_json announced = manifest("0.1.3", path, package);
    announced["platforms"]["linux-x86_64"]["signature"] = c.signature;
    server.serve_file(path, package);
    server.serve_file("/latest.json", announced.dump());
    // A new updater for each case keeps a handle or kept package of an earlier case from
    // influencing this one.
    Updater updater = updater_for({server.url("/latest.json")});
    const std::uint64_t handle = found(updater);
    const auto installed = updater.download_and_install(handle, progress);
    ASSERT_FALSE(installed) << c.error;
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(kinds().back(), "Finished");
    EXPECT_EQ(updater.install(handle).error(), "The update has not been downloaded yet");
  }
  // Checked once after the loop, because a single file written by any of the cases would still be
  // there.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  EXPECT_TRUE(hand_overs.empty());
  EXPECT_TRUE(exit_codes.empty());
}

TEST_F(UpdateDownload, TheSignedFileIsTheLastPartOfTheAddressWithItsEscapesDecoded) {
  const std::string package = release_package();
  // The query may hold slashes of its own; it is not part of the name.
  const std::string path = "/releases/velmoria-launcher-0.1.3%2Bb7-linux-x86_64.zip?token=a/b";
  // The query is dropped first, then the last part is taken, then %2B becomes "+". This gives
  // velmoria-launcher-0.1.3+b7-linux-x86_64.zip. Cutting at the last slash of the whole address
  // would give "b".
  server.serve_file(path, package);
  // The signed file is passed explicitly because the fixture's default takes everything after the
  // last slash, query included. The empty version argument keeps the announced version as the
  // signed one.
  server.serve_file("/latest.json", manifest("0.1.3+b7", path, package, std::nullopt,
                                             "velmoria-launcher-0.1.3+b7-linux-x86_64.zip")
                                        .dump());
  Updater updater = updater_for({server.url("/latest.json")});
  const auto downloaded = updater.download(found(updater), progress);
  EXPECT_TRUE(downloaded) << downloaded.error();
}

TEST_F(UpdateDownload, RefusesBeforeFetchingWhatCannotBeVerified) {
  const std::string url = publish("0.1.3", release_package());
  struct Case {
    std::string public_key;
    std::string signature;  // empty: the good one
    std::string package_url;
    std::string error;
  };
  // Each case breaks one thing: the configured key, the signature or the package address. The
  // escape `%2.` is broken because a second hexadecimal digit is missing, and an address ending in
  // a slash has no last part to compare with the signed name.
  for (const Case& c : {
           Case{"", "", server.url("/package.zip"), std::string(no_public_key)},
           Case{"bm90IGEga2V5", "", server.url("/package.zip"),
                "Invalid update public key: expected an untrusted comment line and a key line"},
           Case{key.public_key_base64(), "c2lnbmF0dXJl", server.url("/package.zip"),
                "Invalid update signature: expected an untrusted comment, a signature, a trusted "
                "comment and a global signature"},
           Case{key.public_key_base64(), "", "http://127.0.0.1:1/package.zip",
                "The update package address must use a secure protocol like `https`: "
                "http://127.0.0.1:1/package.zip"},
           Case{key.public_key_base64(), "", server.url("/releases/"),
                "The update package address names no file: " + server.url("/releases/")},
           Case{key.public_key_base64(), "", server.url("/package%2.zip"),
                "The update package address has a broken percent escape: " +
                    server.url("/package%2.zip")},
       }) {
    ordered_json announced = manifest("0.1.3", "/package.zip", release_package());
    if (!c.signature.empty())
      announced["platforms"]["linux-x86_64"]["signature"] = c.signature;
    announced["platforms"]["linux-x86_64"]["url"] = c.package_url;
    server.serve_file("/latest.json", announced.dump());
    // The feed address is the same for all cases; the manifest behind it was replaced just above.
    UpdaterSettings configured = settings({url});
    configured.public_key = c.public_key;
    Updater updater(configured, environment());
    const auto downloaded = updater.download(found(updater), progress);
    ASSERT_FALSE(downloaded) << c.error;
    EXPECT_EQ(downloaded.error(), c.error);
  }
  EXPECT_TRUE(notes.empty());
  // The feed is the only path asked for, so the key, signature and address are all examined before
  // the package request is sent.
  for (const auto& path : server.requested_paths())
    EXPECT_EQ(path, "/latest.json");
}

TEST_F(UpdateDownload, RefusesAPackageLargerThanTheLimit) {
  const std::string package = large_package();
  UpdaterEnvironment small = environment();
  // Far below the size of the package, so both ways of noticing the limit can be tried with the
  // same content.
  small.package_limit = 1000;
  Updater updater(settings({publish("0.1.3", package)}), small);
  const std::uint64_t handle = found(updater);
  const std::string too_large = "The update package is larger than the limit of 1000 bytes";
  EXPECT_EQ(updater.download(handle, progress).error(), too_large);
  EXPECT_TRUE(notes.empty());  // the announced length already says so

  // Without an announced length the limit can only be noticed while the body arrives. The notes
  // are not examined this time, since a Started may already have been reported.
  server.serve_file("/package.zip", package, {{"no_length", true}});
  EXPECT_EQ(updater.download(handle, progress).error(), too_large);
}

TEST_F(UpdateDownload, UnknownAndReleasedHandlesAreRefused) {
  Updater updater = updater_for({publish("0.1.3", release_package())});
  const std::uint64_t handle = found(updater);
  // A number that was not handed out is refused with a text that names it, so the caller can tell
  // which handle was wrong.
  EXPECT_EQ(updater.download(handle + 100, progress).error(),
            "No update is kept under the handle " + std::to_string(handle + 100));
  ASSERT_TRUE(updater.release(handle));
  // Releasing is not repeatable: the second call fails like any other use of a handle that is
  // gone, and so do download and install.
  EXPECT_EQ(updater.release(handle).error(), unknown_handle_text(handle));
  EXPECT_EQ(updater.download(handle, progress).error(), unknown_handle_text(handle));
  EXPECT_EQ(updater.install(handle).error(), unknown_handle_text(handle));
}

// Adds nothing of its own; it gives the installation tests a suite name while they keep the
// helpers above.
class UpdateInstall : public UpdateDownload {};

TEST_F(UpdateInstall, UnpacksTheVerifiedPackageAndHandsOverToItsLauncher) {
  // Announced with a leading "v", which must not stop the update. The folder name expected below
  // shows the version without it.
  Updater updater = updater_for({publish("v0.1.3", release_package())});
  const std::uint64_t handle = found(updater);
  const auto installed = updater.download_and_install(handle, progress);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(kinds().front(), "Started");
  EXPECT_EQ(kinds().back(), "Finished");

  ASSERT_EQ(hand_overs.size(), 1u);
  const std::filesystem::path folder = hand_overs[0].program.parent_path();
  // The program lies in a new folder directly under the temporary root and not in the root itself,
  // so its companion files have a place beside it.
  EXPECT_EQ(folder.parent_path(), temp.path());
  EXPECT_TRUE(folder.filename().string().starts_with("Velmoria Launcher-0.1.3-updater-")) << folder;
  EXPECT_EQ(hand_overs[0].program.filename(), "velmoria-launcher");
  // The arguments after "/ARGS" are the forwarded ones from the environment, here "--debug". They
  // come last, so the new launcher can take the rest as its own.
  EXPECT_EQ(hand_overs[0].arguments,
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--debug"}));
  // The recorded exit function returns, unlike a real process exit, which is what lets the test
  // look at the result afterwards.
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  // The files beside the launcher are unpacked too, and they are still there after the hand-over,
  // because the started program lies in this folder.
  EXPECT_EQ(read_text(folder / "scripts/run-usa.ps1"), "param()");
  EXPECT_EQ(read_text(folder / "README.md"), "new readme");
}

TEST_F(UpdateInstall, DownloadThenInstallIsTheSameAsBothAtOnce) {
  Updater updater = updater_for({publish("0.1.3", release_package())});
  const std::uint64_t handle = found(updater);
  // The refusal must leave the handle usable, since the same one is downloaded and installed next.
  EXPECT_EQ(updater.install(handle).error(), "The update has not been downloaded yet");
  ASSERT_TRUE(updater.download(handle, progress));
  // Counted between the two calls, so any request made by the installation would show.
  const auto requests = server.requests().size();
  ASSERT_TRUE(updater.install(handle));
  EXPECT_EQ(server.requests().size(), requests);  // installs what it kept
  ASSERT_EQ(hand_overs.size(), 1u);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
}

TEST_F(UpdateInstall, APackageWithoutTheLauncherEndsBeforeTheHandOver) {
  // A well-formed and correctly signed archive that merely lacks the launcher, so the refusal must
  // come from looking at its contents.
  const std::string package = velmoria::testing::make_zip({{"scripts/run-usa.ps1", "x", 0100644}});
  Updater updater = updater_for({publish("0.1.3", package)});
  const auto installed = updater.download_and_install(found(updater), progress);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), executable_not_found);
  EXPECT_TRUE(hand_overs.empty());
  EXPECT_TRUE(exit_codes.empty());
  // Whatever was unpacked before the launcher was missed has to be gone again, so failed updates
  // do not pile up in the temporary folder.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(UpdateInstall, ATraversalArchiveSignedByTheKeyIsStillRefused) {
  velmoria::testing::TempDir elsewhere;
  // The two steps up lead out of the unpacking folder and out of the temporary root. If both
  // temporary folders share a parent, the entry would land in `elsewhere` as "planted". A valid
  // signature must not switch off the path check.
  const std::string package = velmoria::testing::make_zip({
      {"velmoria-launcher",
       std::string("\x7F"
                   "ELF",
                   4),
       0100755},
      {"../../" + elsewhere.path().filename().string() + "/planted", "x", 0100644},
  });
  Updater updater = updater_for({publish("0.1.3", package)});
  const auto installed = updater.download_and_install(found(updater), progress);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with(
      "The update archive holds an entry that would land outside its folder: "))
      << installed.error();
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  // Looks at the place the entry aimed for as well, because an empty temporary root alone would
  // not show that nothing was written outside it.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  EXPECT_TRUE(hand_overs.empty());
}

TEST_F(UpdateInstall, AnArchiveOverTheUnpackedLimitEndsBeforeTheHandOver) {
  UpdaterEnvironment lowered = environment();
  // The package holds more than 300000 bytes once unpacked, so it is over this limit while its
  // download size stays within the default one.
  lowered.unpacked_limit = 100;
  Updater updater(settings({publish("0.1.3", large_package())}), lowered);
  const auto installed = updater.download_and_install(found(updater), progress);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "The update archive would unpack to more than the limit of 100 bytes");
  EXPECT_TRUE(hand_overs.empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(UpdateInstall, ABareExecutableIsHandedOverFromAFolderOfItsOwn) {
  // The address still ends in .zip, so the bytes and not the file name decide how the package is
  // treated.
  const std::string bare = velmoria::testing::probe_executable_bytes();
  Updater updater = updater_for({publish("0.1.3", bare)});
  ASSERT_TRUE(updater.download_and_install(found(updater), progress));
  ASSERT_EQ(hand_overs.size(), 1u);
  EXPECT_EQ(hand_overs[0].program.filename(), "velmoria-launcher");
  // The program is written byte for byte, under the running launcher's name and not under the name
  // of the downloaded file.
  EXPECT_EQ(read_text(hand_overs[0].program), bare);
}

TEST_F(UpdateInstall, WithoutTheRunningLaunchersNameNothingIsUnpacked) {
  UpdaterEnvironment nameless = environment();
  // The environment can carry an error in place of the name. It has to reach the caller unchanged,
  // as the expected text below shows.
  nameless.executable_name =
      std::unexpected(std::string("Cannot tell the running launcher's own "
                                  "path: No such file (os error 2)"));
  Updater updater(settings({publish("0.1.3", release_package())}), nameless);
  const auto installed = updater.download_and_install(found(updater), progress);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "Cannot tell the running launcher's own path: No such file (os error 2)");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace velmoria::update
