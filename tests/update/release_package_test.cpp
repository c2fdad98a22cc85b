// The release tool: what goes into a package, and a real run of the tool with
// a minisign key made for the test, read back by the updater's own code.
#include "release/release_package.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/test_support.hpp"
#include "update/minisign.hpp"
#include "update/package_unpack.hpp"
#include "update/release_manifest.hpp"
#include "update/signed_version.hpp"
#include "update/update_test_support.hpp"

namespace velmoria::release {
namespace {

using velmoria::testing::read_bytes;
using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::write_text;
namespace fs = std::filesystem;

// A staged installation as the build makes it, plus what a used one gathers.
void stage_installation(const fs::path& stage) {
  // The launcher must be a real program of the host, since collecting the entries looks at the
  // content as well as the mode. Its bytes are compared again after unpacking.
  write_text(stage / "velmoria-launcher", read_bytes(VELMORIA_PROCESS_PROBE));
  // Without an option this call replaces the whole mode, giving 0755.
  fs::permissions(stage / "velmoria-launcher", fs::perms::owner_all | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec);
  write_text(stage / "scripts/run-usa.ps1", "param()");
  write_text(stage / "scripts/b/extract-iso.ps1", "param()");
  write_text(stage / "tools/helper.sh", "#!/bin/sh\n");
  // Here the bit is added to the existing mode. The release test looks for it after unpacking, to
  // show that modes travel in the package.
  fs::permissions(stage / "tools/helper.sh", fs::perms::owner_exec, fs::perm_options::add);
  // Left empty on purpose of the tests: the folder must still get its own entry and be there after
  // unpacking.
  fs::create_directories(stage / "LICENSES");
  write_text(stage / "LICENSE", "licence");
  write_text(stage / "README.md", "readme");
  // Never part of a release: the user's settings, logs, other files.
  write_text(stage / "private/launcher-usa.json", "{}");
  write_text(stage / "launcher-debug.log", "log");
  write_text(stage / "webview-mode.txt", "safe");
  write_text(stage / "notes.txt", "mine");
}

// Both platforms are looked up and dereferenced during static initialisation, before any test
// runs, so find_release_platform must know these two names.
const ReleasePlatform linux = *find_release_platform("linux-x86_64");
const ReleasePlatform windows = *find_release_platform("windows-x86_64");

// Keeps the order of the entries, because the tests check the order as well as the names.
std::vector<std::string> names_of(const std::vector<PackageEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries)
    names.push_back(entry.name);
  return names;
}

TEST(Release, PackagesTheLauncherBesideTheInstallationsFoldersAndNothingElse) {
  TempDir stage;
  stage_installation(stage.path());
  const auto entries = collect_package_entries(stage.path(), linux);
  ASSERT_TRUE(entries) << entries.error();
  // The launcher comes first, then each folder with a trailing slash ahead of its contents, then
  // the single files. Within `scripts/` the subfolder `b/` sorts before `run-usa.ps1`. The stray
  // `notes.txt` is left out as well, so a file the tool does not know stays behind rather than
  // being shipped.
  EXPECT_EQ(names_of(*entries),
            (std::vector<std::string>{"velmoria-launcher", "scripts/", "scripts/b/",
                                      "scripts/b/extract-iso.ps1", "scripts/run-usa.ps1", "tools/",
                                      "tools/helper.sh", "LICENSES/", "LICENSE", "README.md"}));
}

// The stage is built up step by step, so that each call meets the next obstacle: no launcher, a
// launcher without the execute bit, one with the bit but the wrong content, and finally a link.
TEST(Release, RefusesAStageWithoutALauncherOrWithALink) {
  TempDir stage;
  write_text(stage / "scripts/run-usa.ps1", "param()");
  EXPECT_EQ(collect_package_entries(stage.path(), linux).error(),
            "The staged installation has no launcher executable at \"" +
                (stage / "velmoria-launcher").string() + "\"");
  write_text(stage / "velmoria-launcher", "not executable");
  EXPECT_FALSE(collect_package_entries(stage.path(), linux));
  // With the execute bit set, the plain text inside is what remains wrong, and the message changes
  // to say so.
  fs::permissions(stage / "velmoria-launcher", fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(collect_package_entries(stage.path(), linux).error(),
            "The staged launcher \"" + (stage / "velmoria-launcher").string() +
                "\" is not an executable for linux-x86_64");

  // Puts a real launcher back over the text file; otherwise the launcher would be refused and the
  // link not be the reason.
  stage_installation(stage.path());
  fs::create_symlink("/etc", stage / "scripts/etc");
  EXPECT_EQ(collect_package_entries(stage.path(), linux).error(),
            "The staged installation holds a symbolic link, which a release package cannot "
            "carry: \"" +
                (stage / "scripts/etc").string() + "\"");
}

TEST(Release, AWindowsStageCarriesItsExeLauncher) {
  TempDir stage;
  stage_installation(stage.path());
  // The Linux launcher of the stage is no Windows executable and not its name.
  EXPECT_EQ(collect_package_entries(stage.path(), windows).error(),
            "The staged installation has no launcher executable at \"" +
                (stage / "velmoria-launcher.exe").string() + "\"");
  // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
  // and the E of ELF is one.
  write_text(stage / "velmoria-launcher.exe",
             "\x7F"
             "ELF not for Windows");
  EXPECT_EQ(collect_package_entries(stage.path(), windows).error(),
            "The staged launcher \"" + (stage / "velmoria-launcher.exe").string() +
                "\" is not an executable for windows-x86_64");
  // Windows has no execute bit to ask for, but the web view's loader.
  write_text(stage / "velmoria-launcher.exe", "MZ\x90 windows launcher");
  // The error has moved on to the loader although no execute bit was set on the .exe, so its MZ
  // start was enough to pass the launcher check.
  EXPECT_EQ(collect_package_entries(stage.path(), windows).error(),
            "The staged installation has no WebView2Loader.dll beside its launcher; a "
            "windows-x86_64 launcher needs it");
  write_text(stage / "WebView2Loader.dll", "MZ loader");
  const auto entries = collect_package_entries(stage.path(), windows);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(names_of(*entries).front(), "velmoria-launcher.exe");
  // The loader follows the launcher directly, ahead of the folders.
  EXPECT_EQ(names_of(*entries).at(1), "WebView2Loader.dll");
  // The Linux launcher is still on the stage and must not slip into the Windows package.
  EXPECT_EQ(std::ranges::count(names_of(*entries), "velmoria-launcher"), 0);
}

TEST(Release, ManifestCarriesVersionNotesDateAndThePlatformEntry) {
  // Comparing the dumped text, not the parsed values, fixes the order of the members too:
  // `version` first, and `signature` before `url` within the platform entry.
  EXPECT_EQ(release_manifest("0.1.3", "Notes.", "2024-05-01T12:30:00Z", "linux-x86_64",
                             "https://x.test/p.zip", "c2ln")
                .dump(),
            R"({"version":"0.1.3","notes":"Notes.","pub_date":"2024-05-01T12:30:00Z",)"
            R"("platforms":{"linux-x86_64":{"signature":"c2ln","url":"https://x.test/p.zip"}}})");
  // The current time has no fixed text to compare with, so its form is checked by the same rule
  // that the manifest parser applies to `pub_date`.
  EXPECT_TRUE(update::is_rfc3339_date_time(utc_now_rfc3339())) << utc_now_rfc3339();
}

// Runs the built release tool as a separate process. SetUp stages an installation and makes a key
// pair, run() starts the tool with a full set of arguments, and the tests then judge its exit
// status, its output and the files it leaves. GoogleTest makes a new fixture object for each test,
// so stages, keys and releases are not shared between them.
class ReleaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    stage_installation(stage.path());
    platform::SpawnRequest request;
    request.program = "minisign";
    // -G makes a key pair and -W leaves the secret key without a password, so that neither this
    // step nor the later signing has to ask for one.
    request.arguments = {
        "-G", "-W", "-p", (keys / "release.pub").string(), "-s", (keys / "release.sec").string()};
    // With no input to read, a program that does prompt meets the end of input instead of holding
    // up the test run.
    request.stdin_stream = platform::Stdio::null();
    // A fatal failure in SetUp skips the test body, so no test goes on without keys.
    ASSERT_TRUE(velmoria::testing::run_to_end(request).status.success());
  }

  // The extra arguments go after the standard ones, and a repeated option must take its last
  // value. For example, run({"--version", "0.1"}) passes v0.1.3 first and 0.1 later, and the tool
  // has to judge 0.1.
  velmoria::testing::Finished run(std::vector<std::string> extra = {}) const {
    platform::SpawnRequest request;
    request.program = VELMORIA_RELEASE_TOOL;
    // No platform is named, and the tests expect a linux-x86_64 package from that. The version
    // carries a v that the package name drops, and the notes hold markup and a line break that
    // must reach the manifest unchanged.
    request.arguments = {"--stage",      stage.path().string(),
                         "--base-url",   "https://releases.velmoria.test/launcher/",
                         "--secret-key", (keys / "release.sec").string(),
                         "--public-key", (keys / "release.pub").string(),
                         "--output",     (output / "v0.1.3").string(),
                         "--version",    "v0.1.3",
                         "--date",       "2024-05-01T12:30:00Z",
                         "--notes",      "Fixes <b>this</b>.\nAnd that."};
    request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
    request.stdin_stream = platform::Stdio::null();
    return velmoria::testing::run_to_end(request);
  }

  TempDir stage;
  TempDir keys;
  // Kept apart from the stage and the keys, so whatever appears in it was made by the tool.
  TempDir output;
};

// Follows the release the way an updater would: read the manifest, choose the package, verify its
// signature, check the file and version the signature names, then unpack and look at the result.
TEST_F(ReleaseTool, MakesASignedPackageAndAManifestTheUpdaterAccepts) {
  const auto finished = run();
  ASSERT_TRUE(finished.status.success()) << finished.err;
  const fs::path folder = output / "v0.1.3";
  const std::string name = "velmoria-launcher-0.1.3-linux-x86_64.zip";
  // A set, because a directory iterator gives its entries in no particular order. The equality
  // also rules out leftover temporary files.
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(folder))
    made.insert(entry.path().filename().string());
  EXPECT_EQ(made, (std::set<std::string>{name, name + ".minisig", "latest.json"}));
  // The updater's key is the whole .pub file in base64, and the tool prints it as a ready build
  // option. The same text is decoded below to verify the package.
  const std::string public_key = update::encode_base64(read_text(keys / "release.pub"));
  EXPECT_NE(finished.out.find("-DVELMORIA_UPDATE_PUBLIC_KEY=" + public_key), std::string::npos);

  const auto manifest = update::parse_release_manifest(read_text(folder / "latest.json"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.1.3");
  EXPECT_EQ(manifest->notes, "Fixes <b>this</b>.\nAnd that.");
  EXPECT_EQ(manifest->pub_date, "2024-05-01T12:30:00Z");
  const auto source = update::choose_package(*manifest, "linux-x86_64");
  ASSERT_TRUE(source) << source.error();
  // The name is appended straight to the base address, which ends in a slash. The local folder
  // v0.1.3 is not part of the address.
  EXPECT_EQ(source->url, "https://releases.velmoria.test/launcher/" + name);
  // The manifest carries the complete .minisig file in base64, comments included, which is why the
  // trusted comment can be read back from it.
  EXPECT_EQ(source->signature, update::encode_base64(read_text(folder / (name + ".minisig"))));

  const std::string package = read_bytes(folder / name);
  const auto key = update::decode_public_key(public_key);
  const auto signature = update::decode_signature(source->signature);
  // Both are dereferenced from here on, so a failed decoding has to stop the test.
  ASSERT_TRUE(key && signature);
  EXPECT_TRUE(update::verify_signature(*key, *signature, package));
  // The signature names the release it is for, after minisign's own fields.
  const std::string& comment = signature->trusted_comment;
  EXPECT_TRUE(comment.starts_with("timestamp:")) << comment;
  // The fields are separated by tabs, and the version is the one without the v, matching what the
  // parsed manifest holds for the check that follows.
  EXPECT_TRUE(comment.ends_with("\tfile:" + name + "\tversion:0.1.3")) << comment;
  EXPECT_TRUE(update::check_signed_version(signature->trusted_comment, manifest->version));
  // The updater takes the file the signature must name from the package's address.
  const auto named_file = update::file_name_in_address(source->url);
  ASSERT_TRUE(named_file) << named_file.error();
  EXPECT_EQ(*named_file, name);
  EXPECT_TRUE(update::check_signed_file(signature->trusted_comment, *named_file));

  TempDir temp;
  const auto unpacked = update::unpack_package(
      package, {temp.path(), "Velmoria Launcher", "0.1.3", "velmoria-launcher"});
  ASSERT_TRUE(unpacked) << unpacked.error();
  // Equal bytes show that the launcher came through packing and unpacking unharmed.
  EXPECT_EQ(read_bytes(unpacked->executable), read_bytes(VELMORIA_PROCESS_PROBE));
  EXPECT_EQ(read_text(unpacked->folder / "scripts/b/extract-iso.ps1"), "param()");
  EXPECT_NE(fs::status(unpacked->folder / "tools/helper.sh").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_TRUE(fs::is_directory(unpacked->folder / "LICENSES"));
  // Looks for the private files again in the real package, since the entry list was tested apart
  // from the tool.
  EXPECT_FALSE(fs::exists(unpacked->folder / "private"));
  EXPECT_FALSE(fs::exists(unpacked->folder / "launcher-debug.log"));
}

TEST_F(ReleaseTool, MakesAWindowsReleaseFromAWindowsStage) {
  // The length of 4 keeps the zero byte; built from the bare literal, the string would end after
  // three bytes. The zero byte makes the later comparison cover binary content.
  const std::string exe = std::string("MZ\x90\x00", 4) + " windows launcher";
  write_text(stage / "velmoria-launcher.exe", exe);
  write_text(stage / "WebView2Loader.dll", "MZ loader");
  const auto finished = run({"--platform", "windows-x86_64"});
  ASSERT_TRUE(finished.status.success()) << finished.err;
  const fs::path folder = output / "v0.1.3";
  const std::string name = "velmoria-launcher-0.1.3-windows-x86_64.zip";
  ASSERT_TRUE(fs::exists(folder / name));
  const auto manifest = update::parse_release_manifest(read_text(folder / "latest.json"));
  ASSERT_TRUE(manifest) << manifest.error();
  // The manifest describes the one platform that was built: Windows is found, and asking for Linux
  // is an error, not a fallback to another package.
  EXPECT_TRUE(update::choose_package(*manifest, "windows-x86_64"));
  EXPECT_FALSE(update::choose_package(*manifest, "linux-x86_64"));

  // The Windows updater takes the package's .exe as the new launcher.
  TempDir temp;
  update::UnpackRequest request{temp.path(), "Velmoria Launcher", "0.1.3", "velmoria-launcher.exe"};
  // The rules are set explicitly because this package is unpacked as Windows would do it, whatever
  // system runs the test.
  request.rules = update::windows_package_rules;
  const auto unpacked = update::unpack_package(read_bytes(folder / name), request);
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(unpacked->executable, unpacked->folder / "velmoria-launcher.exe");
  EXPECT_EQ(read_bytes(unpacked->executable), exe);
  // The stage held both launchers, so this confirms through the tool that the Linux one was left
  // out.
  EXPECT_FALSE(fs::exists(unpacked->folder / "velmoria-launcher"));
  EXPECT_EQ(read_text(unpacked->folder / "WebView2Loader.dll"), "MZ loader");
}

TEST_F(ReleaseTool, NeverOverwritesARelease) {
  ASSERT_TRUE(run().status.success());
  const fs::path manifest = output / "v0.1.3/latest.json";
  const std::string first = read_text(manifest);
  // Same version and same folder, but other notes. Had the second run replaced the manifest, its
  // text would differ from `first`, and the last check would notice.
  const auto again = run({"--notes", "Other notes."});
  EXPECT_FALSE(again.status.success());
  EXPECT_NE(again.err.find("already exists; a release is never overwritten"), std::string::npos)
      << again.err;
  EXPECT_EQ(read_text(manifest), first);
}

// A second key pair is made and only its public half is passed on. The tool still signs with
// release.sec, so checking the result against other.pub has to fail after the signing is done.
TEST_F(ReleaseTool, LeavesNothingBehindWhenTheSignatureIsNotTheExpectedKeys) {
  platform::SpawnRequest request;
  request.program = "minisign";
  request.arguments = {
      "-G", "-W", "-p", (keys / "other.pub").string(), "-s", (keys / "other.sec").string()};
  request.stdin_stream = platform::Stdio::null();
  ASSERT_TRUE(velmoria::testing::run_to_end(request).status.success());
  const auto finished = run({"--public-key", (keys / "other.pub").string()});
  EXPECT_FALSE(finished.status.success());
  EXPECT_NE(finished.err.find("The signature was created with a different key than the one "
                              "provided"),
            std::string::npos)
      << finished.err;
  // The version folder itself remains, and is_empty would throw if it did not. What must be gone
  // are the package, the signature and the manifest.
  EXPECT_TRUE(fs::is_empty(output / "v0.1.3"));
}

TEST_F(ReleaseTool, RefusesBadInputBeforeMakingAnything) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each row overrides one option of an otherwise good call. The README exists and can be read, so
  // it fails for its content; the output folder given as a stage is empty and so has no launcher.
  for (const Case& c : {
           Case{{"--base-url", "http://releases.velmoria.test/"},
                "The address \"http://releases.velmoria.test/\" is not an https address"},
           Case{{"--version", "0.1"}, "The version \"0.1\" is not a semantic version"},
           Case{{"--date", "yesterday"}, "The date \"yesterday\" is not an RFC 3339 time"},
           Case{{"--public-key", (stage / "README.md").string()}, "is not a minisign public key"},
           Case{{"--stage", output.path().string()}, "has no launcher executable"},
           Case{{"--platform", "windows"},
                "Unknown platform \"windows\" (known: linux-x86_64, windows-x86_64)"},
       }) {
    const auto finished = run(c.arguments);
    // The exact status 1 is asked for, not just a failure, so a tool ended by a crash does not
    // pass as a refusal.
    EXPECT_EQ(finished.status, platform::ExitStatus::exited(1)) << c.error;
    // Some rows give just part of a message, as the full text may hold a temporary path, so the
    // error output is searched, not compared.
    EXPECT_NE(finished.err.find(c.error), std::string::npos) << finished.err;
  }
  // One check after the loop is enough, since all rows share this folder. It asks more than the
  // signature test does: here not even the version folder may have been created.
  EXPECT_TRUE(fs::is_empty(output.path()));
}

}  // namespace
}  // namespace velmoria::release
