// Unpacking a downloaded release package and finding the launcher in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmoria::update {

// How one platform's release packages carry the launcher.
struct PackageRules {
  // The first bytes of a bare executable of that platform.
  std::string_view executable_magic;
  // Windows names: the launcher is the archive's top-level ".exe" file, and a
  // bare executable is saved under a new ".exe" name of its own. Otherwise the
  // launcher is the top-level file named like the running launcher, and a bare
  // executable takes that name.
  bool windows_names = false;
};
inline constexpr PackageRules windows_package_rules{"MZ", true};
inline constexpr PackageRules linux_package_rules{
    "\x7F"
    "ELF",
    false};
// The rules of the system this launcher runs on.
PackageRules platform_package_rules();

// What a downloaded body is, by its first bytes.
enum class PackageKind { zip_archive, bare_executable, unknown };
PackageKind package_kind(std::string_view body,
                         const PackageRules& rules = platform_package_rules());

inline constexpr std::string_view executable_not_found =
    "binary for the current target not found in the archive";
inline constexpr std::string_view invalid_binary_format = "invalid updater binary format";

// The most a package may unpack to: a small archive can declare, or hold,
// far more than it is.
inline constexpr std::uint64_t unpacked_size_limit = 2ull * 1024 * 1024 * 1024;

struct UnpackRequest {
  std::filesystem::path temp_root;  // the user's temporary folder
  std::string application_name;
  std::string version;
  // The running launcher's file name: the package's launcher has the same one.
  std::string executable_name;
  std::uint64_t size_limit = unpacked_size_limit;
  PackageRules rules = platform_package_rules();
};

struct UnpackedPackage {
  std::filesystem::path folder;      // a new folder under the temporary folder
  std::filesystem::path executable;  // the new launcher inside it
};

// Unpacks a verified package into a new folder under `temp_root`: a ZIP
// archive whole, keeping its folders, or a bare executable as the one file
// there (see PackageRules for the launcher's name). An archive with an entry that would land
// outside the folder, a link or a special file, or whose files declare more
// than `size_limit` bytes in all, is refused before anything is written; an
// entry holding another amount of data than it declares is refused while it
// is written. On failure the new folder is removed again.
std::expected<UnpackedPackage, std::string> unpack_package(std::string_view body,
                                                           const UnpackRequest& request);

// "<application>-<version>-updater-<random>".
std::string updater_folder_name(std::string_view application, std::string_view version,
                                std::string_view random);

// Six random letters and digits.
std::string random_folder_suffix();

// An archive entry's name as a path below the unpacking folder, refused when it
// would land anywhere else: absolute, with a ".." part, or with a colon in any
// part (a drive or a data stream on Windows). Both slashes and backslashes
// separate parts. The empty path stands for the folder itself ("./"). Names
// that Windows cannot store as given are refused on every platform, since a
// package must unpack alike everywhere: a device name in any part ("NUL",
// "com1.txt", "nul .txt", "COM\u00b9"), a part ending in a dot or a space, and the characters
// < > " | ? * and controls.
std::expected<std::filesystem::path, std::string> entry_path_inside(std::string_view name);

// The name a bare Windows executable is saved under:
// "<application>-<version>-<random>.exe".
std::string bare_executable_file_name(std::string_view application, std::string_view version,
                                      std::string_view random);

}  // namespace velmoria::update
