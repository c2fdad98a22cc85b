// Making, signing and checking a release package and its manifest.
#include "release/release_package.hpp"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/update_self_copy.hpp"
#include "platform/files.hpp"
#include "platform/on_demand_library.hpp"
#include "platform/process.hpp"
#include "platform/rules/utf8.hpp"
#include "update/http_client.hpp"
#include "update/minisign.hpp"
#include "update/package_unpack.hpp"
#include "update/release_manifest.hpp"
#include "update/semantic_version.hpp"
#include "update/signed_version.hpp"

namespace velmoria::release {
namespace {

namespace fs = std::filesystem;

// Makes a release from a staged installation and puts it through the updater's own checks before
// announcing it. `make_release` drives the rest: it validates the request, collects the entries,
// writes the ZIP, has minisign sign it, reads both files back, verifies them and unpacks the
// package on trial. The manifest is written last, so it exists only for a package that passed. A
// `Cleanup` object removes the files made so far on every early return, until the finished release
// is kept.
constexpr std::uint32_t unix_regular = 0100000;
constexpr std::uint32_t unix_directory = 0040000;

std::uint32_t permission_bits(const fs::path& path) {
  std::error_code error;
  // The mask keeps the read, write and execute bits and drops special ones such as setuid: 04755
  // becomes 0755.
  return static_cast<std::uint32_t>(fs::status(path, error).permissions()) & 0777;
}

std::string shown(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

// A folder's contents, names sorted, folders before what they hold.
std::expected<void, std::string> collect_folder(const fs::path& folder, const std::string& name,
                                                std::vector<PackageEntry>& entries) {
  // The folder gets an entry of its own, marked by the trailing slash, so an empty folder and the
  // folder's mode survive in the package.
  entries.push_back({name + "/", folder, true, permission_bits(folder)});
  std::vector<fs::directory_entry> children;
  std::error_code error;
  // Both the constructor and `increment` report through `error`, so it is tested before each step
  // and once more after the loop. A listing that broke off halfway must not pass for a complete
  // one.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    children.push_back(*it);
  }
  if (error)
    return std::unexpected("Cannot list " + shown(folder) + ": " + error.message());
  // The file system lists names in no particular order. Sorting makes the entry order depend only
  // on the names.
  std::ranges::sort(children, {}, [](const fs::directory_entry& e) { return e.path().filename(); });
  for (const auto& child : children) {
    const std::string child_name = name + "/" + child.path().filename().string();
    // Does not follow links, so a link to a folder is refused below and not walked into. If the
    // type cannot be read it is none of the expected ones, and the last branch turns it into an
    // error.
    const auto type = child.symlink_status(error).type();
    if (type == fs::file_type::directory) {
      // The recursion passes the whole name so far, so a folder "lib" inside "scripts" is entered
      // as "scripts/lib/".
      if (auto done = collect_folder(child.path(), child_name, entries); !done)
        return done;
    } else if (type == fs::file_type::regular) {
      entries.push_back({child_name, child.path(), false, permission_bits(child.path())});
    } else if (type == fs::file_type::symlink) {
      return std::unexpected(
          "The staged installation holds a symbolic link, which a release "
          "package cannot carry: " +
          shown(child.path()));
    } else {
      return std::unexpected(
          "The staged installation holds something that is neither a file nor a folder: " +
          shown(child.path()));
    }
  }
  return {};
}

// Removes the files a failed release had made.
class Cleanup {
 public:
  // Called before the file is made, so that a half-written file is removed too. A path that never
  // came into being does no harm on removal.
  void add(fs::path path) { paths_.push_back(std::move(path)); }
  // Empties the list, which leaves the destructor nothing to remove.
  void keep() { paths_.clear(); }
  ~Cleanup() {
    // Errors are swallowed because an exception leaving a destructor would end the program, and
    // the caller already has the real reason for the failure.
    for (const auto& path : paths_) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }

 private:
  std::vector<fs::path> paths_;
};

std::expected<void, std::string> sign_package(const ReleaseRequest& request,
                                              const fs::path& package, const fs::path& signature,
                                              std::string_view version) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The signature covers this comment, which ties the package to its file name and version.
  // `make_release` later holds both against the manifest's values, as the updater does. Only the
  // file name goes in, without the output folder.
  const std::string trusted_comment =
      update::release_trusted_comment(std::chrono::duration_cast<std::chrono::seconds>(now).count(),
                                      package.filename().string(), version);
  platform::SpawnRequest spawn;
  spawn.program = request.minisign;
  // In minisign's terms: sign, with this secret key, this file, into this signature file, with
  // this trusted comment. Each is a separate argument, so spaces in a path need no quoting.
  spawn.arguments = {"-S",
                     "-s",
                     request.secret_key.string(),
                     "-m",
                     package.string(),
                     "-x",
                     signature.string(),
                     "-t",
                     trusted_comment};
  auto child = platform::spawn(spawn);
  if (!child)
    return std::unexpected("Cannot start " + request.minisign + ": " + child.error());
  // The signature file can be relied on only after the program has ended, and its exit status
  // tells whether signing worked.
  auto status = child->wait();
  if (!status)
    return std::unexpected("Cannot wait for " + request.minisign + ": " + status.error());
  if (!status->success()) {
    return std::unexpected(request.minisign + " could not sign the package (" +
                           platform::exit_status_text(*status) + ")");
  }
  return {};
}

// Unpacks the package as the updater would, in a folder removed afterwards.
std::expected<void, std::string> check_unpacks(std::string_view package,
                                               const ReleasePlatform& platform,
                                               std::string_view version) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error)
    return std::unexpected("Cannot find the temporary folder: " + error.message());
  update::UnpackRequest unpack;
  unpack.temp_root = temp;
  unpack.application_name = "velmoria-release-check";
  unpack.version = std::string(version);
  unpack.executable_name = std::string(platform.executable_name);
  // The rules of the target platform and not of the machine running this tool, so that a release
  // for the other platform can be checked as well.
  unpack.rules = platform.rules;
  const auto unpacked = update::unpack_package(package, unpack);
  if (!unpacked)
    return std::unexpected("The package would not unpack in the updater: " + unpacked.error());
  // Compares names only, since the folder is a new one. A different name would mean that the
  // updater had picked some other program out of the package.
  if (unpacked->executable.filename() != fs::path(unpack.executable_name)) {
    fs::remove_all(unpacked->folder, error);
    return std::unexpected("The updater would not take the staged launcher from the package");
  }
  // Removal happens on both ways out once the package is unpacked. A failure to remove is ignored,
  // as it says nothing about the package.
  fs::remove_all(unpacked->folder, error);
  return {};
}

}  // namespace

std::optional<ReleasePlatform> find_release_platform(std::string_view key) {
  // Keys are compared exactly; an unknown one gives an empty result, and the caller lists the
  // known keys.
  for (const ReleasePlatform& platform : release_platforms) {
    if (platform.key == key)
      return platform;
  }
  return std::nullopt;
}

std::expected<std::vector<PackageEntry>, std::string> collect_package_entries(
    const fs::path& stage, const ReleasePlatform& platform) {
  std::vector<PackageEntry> entries;
  std::error_code error;
  const std::string executable_name(platform.executable_name);
  const fs::path launcher = stage / executable_name;
  // A link in place of the launcher is refused, even one that leads to a real file. Where Windows
  // naming does not apply, the owner's execute bit is required too: 0755 passes, while 0644 & 0100
  // is 0 and is refused, because the packaged mode would leave the launcher unable to start.
  if (fs::symlink_status(launcher, error).type() != fs::file_type::regular ||
      (!platform.rules.windows_names && (permission_bits(launcher) & 0100) == 0)) {
    return std::unexpected("The staged installation has no launcher executable at " +
                           shown(launcher));
  }
  const auto launcher_bytes = platform::read_file(launcher);
  if (!launcher_bytes)
    return std::unexpected("Cannot read " + shown(launcher) + ": " + launcher_bytes.error());
  // Judges the content by the target platform's rules, which catches a launcher staged for the
  // wrong platform even though its name is right.
  if (update::package_kind(*launcher_bytes, platform.rules) != update::PackageKind::bare_executable)
    return std::unexpected("The staged launcher " + shown(launcher) + " is not an executable for " +
                           std::string(platform.key));
  // The launcher is the first entry, followed by the required files, the folders and the optional
  // files. Whatever else lies in the stage is left out without a message.
  entries.push_back({executable_name, launcher, false, permission_bits(launcher)});
  for (const std::string_view name : platform.required_files) {
    const fs::path file = stage / name;
    if (fs::symlink_status(file, error).type() != fs::file_type::regular) {
      return std::unexpected("The staged installation has no " + std::string(name) +
                             " beside its launcher; a " + std::string(platform.key) +
                             " launcher needs it");
    }
    entries.push_back({std::string(name), file, false, permission_bits(file)});
  }
  for (const std::string_view name : app::package_folders) {
    const fs::path folder = stage / name;
    // A folder may be missing, but something else under its name is an error and not skipped,
    // since the release would quietly lack its contents.
    const auto type = fs::symlink_status(folder, error).type();
    if (type == fs::file_type::not_found)
      continue;
    if (type != fs::file_type::directory)
      return std::unexpected("The staged installation's " + shown(folder) + " is not a folder");
    if (auto done = collect_folder(folder, std::string(name), entries); !done)
      return std::unexpected(done.error());
  }
  for (const std::string_view name : app::package_files) {
    const fs::path file = stage / name;
    const auto type = fs::symlink_status(file, error).type();
    if (type == fs::file_type::not_found)
      continue;
    if (type != fs::file_type::regular)
      return std::unexpected("The staged installation's " + shown(file) + " is not a plain file");
    entries.push_back({std::string(name), file, false, permission_bits(file)});
  }
  return entries;
}

std::expected<void, std::string> write_package(const fs::path& path,
                                               const std::vector<PackageEntry>& entries) {
  // The archive library is loaded on demand, so this has to succeed before the first libzip call.
  if (auto loaded = platform::load_on_demand(platform::OnDemandLibrary::archives); !loaded)
    return std::unexpected("Cannot create " + shown(path) + ": " + loaded.error());
  int code = 0;
  // ZIP_EXCL makes opening fail if the file exists, so an existing archive is never extended by
  // accident.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) {
    zip_error_t error;
    // There is no archive to ask for the reason yet, so the text is made from the code. It is
    // copied into the message before the error object is released.
    zip_error_init_with_code(&error, code);
    std::string text = "Cannot create " + shown(path) + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(text);
  }
  const auto fail = [&](const std::string& what) -> std::expected<void, std::string> {
    // The error text belongs to the archive, so it is copied before the archive is discarded.
    // Discarding drops all pending entries without writing them.
    std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    return std::unexpected(text);
  };
  for (const PackageEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // Covers the file from its start to its end. libzip reads it only when the archive is
      // closed, so the staged files must stay in place until then.
      zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);
      if (!source)
        return fail("Cannot read " + shown(entry.source));
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // The archive takes over the source only when adding succeeds; after a failure it still has
      // to be freed here.
      if (index < 0)
        zip_source_free(source);
    }
    if (index < 0)
      return fail("Cannot add " + entry.name + " to the package");
    const std::uint32_t type = entry.directory ? unix_directory : unix_regular;
    // ZIP keeps the Unix mode in the upper 16 bits of the external attributes, file type included.
    // A regular file with mode 0755 becomes 0100755, which is 0x81ED, and so 0x81ED0000. Without
    // it the launcher would lose its execute bit on the way.
    if (zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, (type | entry.mode) << 16) != 0) {
      return fail("Cannot set the mode of " + entry.name);
    }
  }
  // The real writing happens here, so a full disk or an unreadable staged file shows up at this
  // point. A failed close leaves the archive open, which is why `fail` can still read its error
  // and discard it.
  if (zip_close(archive) != 0)
    return fail("Cannot write " + shown(path));
  return {};
}

std::string package_file_name(std::string_view version, std::string_view platform_key) {
  // For example "velmoria-launcher-0.1.3-linux-x86_64.zip". The same name ends up in the signed
  // comment and in the published address, and the updater refuses the package if the two differ.
  return "velmoria-launcher-" + std::string(version) + "-" + std::string(platform_key) + ".zip";
}

nlohmann::ordered_json release_manifest(std::string_view version, std::string_view notes,
                                        std::string_view pub_date, std::string_view platform_key,
                                        std::string_view url, std::string_view signature_base64) {
  // The members are written in this order, with the platforms after them. The manifest describes a
  // single platform, the one this release was made for.
  nlohmann::ordered_json manifest = {
      {"version", version}, {"notes", notes}, {"pub_date", pub_date}};
  manifest["platforms"][std::string(platform_key)] = {{"signature", signature_base64},
                                                      {"url", url}};
  return manifest;
}

std::string utc_now_rfc3339() {
  using namespace std::chrono;
  // Rounded down to whole seconds, so the text has no fraction. The difference to the start of the
  // day, taken below, is the time of day in UTC.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[32];
  // Gives text such as "2024-05-01T12:30:00Z", 20 characters that fit the buffer with room to
  // spare.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

std::expected<ReleaseFiles, std::string> make_release(const ReleaseRequest& request) {
  // "v0.1.3" becomes "0.1.3" here, and this form is used for the file name, the signed comment and
  // the manifest alike. The error below still quotes what was given.
  const std::string version(update::strip_version_prefix(request.version));
  if (!update::parse_version(version))
    return std::unexpected("The version \"" + request.version + "\" is not a semantic version");
  const std::string pub_date = request.pub_date.empty() ? utc_now_rfc3339() : request.pub_date;
  // Applies to a given date and to the generated one alike.
  if (!update::is_rfc3339_date_time(pub_date))
    return std::unexpected("The date \"" + pub_date + "\" is not an RFC 3339 time");
  // Serialising the manifest throws on text that is not UTF-8, so such notes are refused before
  // anything is made.
  if (!platform::is_valid_utf8(request.notes))
    return std::unexpected(std::string("The release notes are not UTF-8 text"));
  // The updater refuses package addresses that are not https, so such a release could not be
  // installed.
  if (!update::is_https_address(request.base_url))
    return std::unexpected("The address \"" + request.base_url + "\" is not an https address");
  const auto release_platform = find_release_platform(request.platform_key);
  if (!release_platform) {
    std::string known;
    for (const ReleasePlatform& platform : release_platforms)
      known += (known.empty() ? "" : ", ") + std::string(platform.key);
    return std::unexpected("Unknown platform \"" + request.platform_key + "\" (known: " + known +
                           ")");
  }

  // Read and parsed before packaging, so a wrong key file is noticed before minisign asks for a
  // password.
  const auto public_key_file = platform::read_file(request.public_key);
  if (!public_key_file)
    return std::unexpected("Cannot read the public key " + shown(request.public_key) + ": " +
                           public_key_file.error());
  const auto public_key = update::parse_public_key_file(*public_key_file);
  if (!public_key)
    return std::unexpected("The public key " + shown(request.public_key) +
                           " is not a minisign public key: " + public_key.error());

  const auto entries = collect_package_entries(request.stage, *release_platform);
  if (!entries)
    return std::unexpected(entries.error());

  ReleaseFiles files;
  const std::string name = package_file_name(version, request.platform_key);
  files.package = request.output / name;
  files.signature = request.output / (name + ".minisig");
  files.manifest = request.output / "latest.json";
  // Encodes the whole key file and not just the key inside it; this is the value printed for
  // building the launcher.
  files.public_key_base64 = update::encode_base64(*public_key_file);
  if (auto created = platform::create_folders(request.output); !created)
    return std::unexpected("Cannot create " + shown(request.output) + ": " + created.error());
  // Has to come before the files are handed to `cleanup`: otherwise a refused run would delete the
  // earlier release it was meant to leave alone. The link test also catches a link whose target is
  // gone.
  for (const fs::path& path : {files.package, files.signature, files.manifest}) {
    if (platform::path_exists(path) || fs::is_symlink(fs::symlink_status(path)))
      return std::unexpected(shown(path) + " already exists; a release is never overwritten");
  }

  Cleanup cleanup;
  cleanup.add(files.package);
  if (auto written = write_package(files.package, *entries); !written)
    return std::unexpected(written.error());
  cleanup.add(files.signature);
  if (auto signed_package = sign_package(request, files.package, files.signature, version);
      !signed_package)
    return std::unexpected(signed_package.error());

  // The checks work on the bytes read back from disk, which are the ones that will be published.
  const auto package = platform::read_file(files.package);
  if (!package)
    return std::unexpected("Cannot read back " + shown(files.package) + ": " + package.error());
  const auto signature_file = platform::read_file(files.signature);
  if (!signature_file)
    return std::unexpected("Cannot read " + shown(files.signature) + ": " + signature_file.error());
  const auto signature = update::parse_signature_file(*signature_file);
  if (!signature)
    return std::unexpected("minisign wrote an unreadable signature: " + signature.error());
  // Catches a secret key that does not belong to the given public key. Signing succeeds in that
  // case, but launchers built with this public key would refuse the package.
  if (auto verified = update::verify_signature(*public_key, *signature, *package); !verified) {
    return std::unexpected("The new signature does not verify with " + shown(request.public_key) +
                           ": " + verified.error());
  }
  std::string base = request.base_url;
  // Trailing slashes are removed so that exactly one stands before the name: a base ending in
  // "dl//" gives "dl/" and then the package name.
  while (base.ends_with('/'))
    base.pop_back();
  const std::string package_url = base + "/" + name;
  // The updater takes the file the signature must name from the package's
  // address in the manifest.
  const auto named_file = update::file_name_in_address(package_url);
  if (!named_file)
    return std::unexpected(named_file.error());
  // Reads the version back from the signature and compares it as the updater does, so a mismatch
  // stops the release here and not on a user's machine.
  if (auto named = update::check_signed_version(signature->trusted_comment, version); !named)
    return std::unexpected("The new signature would not be accepted: " + named.error());
  if (auto named = update::check_signed_file(signature->trusted_comment, *named_file); !named)
    return std::unexpected("The new signature would not be accepted: " + named.error());
  if (auto unpacks = check_unpacks(*package, *release_platform, version); !unpacks)
    return std::unexpected(unpacks.error());

  const auto manifest = release_manifest(version, request.notes, pub_date, request.platform_key,
                                         package_url, update::encode_base64(*signature_file));
  // From here on the manifest is covered as well, so a failed write takes the package and
  // signature with it and no partial release stays behind.
  cleanup.add(files.manifest);
  if (auto written = platform::write_new_file(files.manifest, manifest.dump(2) + "\n", false);
      !written) {
    return std::unexpected("Cannot write " + shown(files.manifest) + ": " + written.error());
  }
  // Only after the last step that can fail; any earlier, a failure would leave files behind that
  // block the next attempt.
  cleanup.keep();
  return files;
}

}  // namespace velmoria::release
