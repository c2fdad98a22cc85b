// Unpacking a release package with libzip, refusing entries that leave the folder.
#include "update/package_unpack.hpp"

#include <sodium.h>
#include <zip.h>

#include <array>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/files.hpp"
#include "platform/on_demand_library.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system_facts.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::update {
namespace {

namespace fs = std::filesystem;

// File types in the upper half of a Unix-made entry's external attributes.
constexpr std::uint32_t unix_type_mask = 0170000;
// The type values are compared whole after masking, not bit by bit: the symbolic link's 0120000
// contains the regular file's 0100000.
constexpr std::uint32_t unix_regular = 0100000;
constexpr std::uint32_t unix_directory = 0040000;
constexpr std::uint32_t unix_symbolic_link = 0120000;
// The execute bits of owner, group and others; one of them is enough to mark an entry executable.
constexpr std::uint32_t unix_any_execute = 0111;

// How many random suffixes create_updater_folder tries before it gives up on names that are taken.
constexpr int folder_name_attempts = 16;

// Closes the archive without writing anything back, and releases the source that the archive took
// over when it was opened.
struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryDeleter {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// One archive entry that list_entries has accepted. `path` is empty only for a folder entry such
// as "./", which stands for the unpacking folder itself.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  fs::path path;  // below the unpacking folder
  bool directory = false;
  bool executable = false;
  std::uint64_t declared_size = 0;  // uncompressed, as the archive says
};

std::string quoted_name(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// Copies the text, since libzip owns it and releases it with the error; open_archive relies on
// this when it finishes the error before returning.
std::string archive_error(zip_error_t* error) {
  return std::string(zip_error_strerror(error));
}

// Reads names, types and sizes without unpacking any data. The first entry that fails a check
// refuses the whole archive, so extraction only sees a list in which every entry passed.
std::expected<std::vector<Entry>, std::string> list_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0)
    return std::unexpected("The update archive cannot be read: " +
                           archive_error(zip_get_error(archive)));
  std::vector<Entry> entries;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    // With this flag libzip returns the name as UTF-8, converting it when it was stored in the old
    // DOS code page. entry_path_inside counts on UTF-8.
    const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (!raw_name)
      return std::unexpected("The update archive cannot be read: " +
                             archive_error(zip_get_error(archive)));
    Entry entry;
    entry.index = index;
    entry.name = raw_name;
    // A backslash counts too, because entry_path_inside splits names at both separators.
    entry.directory = entry.name.ends_with('/') || entry.name.ends_with('\\');

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Only entries made on Unix carry a file mode here. The others keep the kind their name gives
    // them and are not marked executable.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      // For a mode of 0100755 the type is 0100000, a regular file, and 0755 & 0111 is not zero, so
      // the entry is executable.
      const std::uint32_t mode = attributes >> 16;
      const std::uint32_t type = mode & unix_type_mask;
      if (type == unix_symbolic_link) {
        return std::unexpected("The update archive holds a symbolic link, which is refused: " +
                               quoted_name(entry.name));
      }
      // A type of 0 means that the mode names none, and the entry's name decides. A regular type
      // does not undo a trailing separator: such an entry stays a folder.
      if (type == unix_directory)
        entry.directory = true;
      else if (type != 0 && type != unix_regular)
        return std::unexpected(
            "The update archive holds an entry that is neither a file nor a folder: " +
            quoted_name(entry.name));
      // Set after the folder question is settled, since folders usually carry execute bits as
      // well.
      entry.executable = !entry.directory && (mode & unix_any_execute) != 0;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry without a known size is refused, because both the total limit and the byte count
    // during extraction rest on it.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
      return std::unexpected("The update archive cannot be read: " +
                             archive_error(zip_get_error(archive)));
    entry.declared_size = stat.size;

    auto path = entry_path_inside(entry.name);
    if (!path)
      return std::unexpected(path.error());
    // "." or "a file called only by separators and dots" leaves no path to write to. "./" does
    // too, but it is a folder and is kept.
    if (path->empty() && !entry.directory) {
      return std::unexpected("The update archive holds a file without a name: " +
                             quoted_name(entry.name));
    }
    entry.path = std::move(*path);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Opens the entry before creating the target, so an entry that libzip cannot open creates no file.
// On a later error the partly written file is left to unpack_package, which removes the whole
// folder.
std::expected<void, std::string> extract_file(zip_t* archive, const Entry& entry,
                                              const fs::path& target) {
  std::unique_ptr<zip_file_t, EntryDeleter> source(zip_fopen_index(archive, entry.index, 0));
  if (!source)
    return std::unexpected(archive_error(zip_get_error(archive)));
  auto file = platform::NewFile::create(target, entry.executable);
  if (!file)
    return std::unexpected(file.error());
  // The declared sizes are what the total was checked against, so an entry
  // never writes more than it declares.
  const std::string declared = std::to_string(entry.declared_size) + " bytes it declares";
  std::uint64_t left = entry.declared_size;
  std::array<char, 64 * 1024> buffer{};
  // Reads until libzip reports the end rather than until `left` is 0, so surplus data is noticed
  // and a checksum mismatch found at the end is reported. 100000 declared bytes can arrive as
  // 65536 and 34464, followed by the read that returns 0.
  for (;;) {
    const zip_int64_t count = zip_fread(source.get(), buffer.data(), buffer.size());
    if (count < 0)
      return std::unexpected(archive_error(zip_file_get_error(source.get())));
    if (count == 0)
      break;
    // Tested before the write, so the chunk that goes over the declared size never reaches the
    // disk, and `left` cannot wrap below zero.
    if (static_cast<std::uint64_t>(count) > left)
      return std::unexpected("it holds more data than the " + declared);
    left -= static_cast<std::uint64_t>(count);
    auto written = file->write(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    if (!written)
      return written;
  }
  if (left != 0)
    return std::unexpected("it holds less data than the " + declared);
  // The result of closing is passed on, so an error that only shows then still fails the
  // extraction.
  return file->close();
}

using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;

// The archive reads straight from `body`, which is not copied: the bytes must outlive the returned
// archive.
std::expected<Archive, std::string> open_archive(std::string_view body) {
  if (auto loaded = platform::load_on_demand(platform::OnDemandLibrary::archives); !loaded)
    return std::unexpected("The update archive cannot be read: " + loaded.error());
  zip_error_t error;
  zip_error_init(&error);
  // Takes the message before finishing the error, which frees the text it comes from. Both failure
  // paths below end here, and the success path finishes the error itself.
  const auto failure = [&] {
    std::string text = "The update archive cannot be read: " + archive_error(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  };
  // The 0 tells libzip not to free the buffer, which belongs to the caller.
  zip_source_t* source = zip_source_buffer_create(body.data(), body.size(), 0, &error);
  if (!source)
    return failure();
  // ZIP_CHECKCONS makes libzip compare the archive's headers with each other and refuse it when
  // they disagree.
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // A successful open hands the source to the archive; after a failed one it is still ours and
    // has to be freed here.
    zip_source_free(source);
    return failure();
  }
  zip_error_fini(&error);
  return archive;
}

// Works in archive order and stops at the first failure, leaving what was written so far for the
// caller to remove.
std::expected<void, std::string> extract_entries(zip_t* archive, const std::vector<Entry>& entries,
                                                 const fs::path& folder) {
  for (const Entry& entry : entries) {
    const fs::path target = folder / entry.path;
    std::expected<void, std::string> done;
    if (entry.directory) {
      done = platform::create_folders(target);
    } else {
      // An archive need not list its folders, so a file's parent folders are created even when no
      // entry names them.
      done = platform::create_folders(target.parent_path());
      if (done)
        done = extract_file(archive, entry, target);
    }
    if (!done) {
      return std::unexpected("Could not unpack " + quoted_name(entry.name) +
                             " from the update archive: " + done.error());
    }
  }
  return {};
}

std::expected<void, std::string> check_unpacked_size(const std::vector<Entry>& entries,
                                                     std::uint64_t limit) {
  std::uint64_t total = 0;
  for (const Entry& entry : entries) {
    // Compares with what is left of the limit, because adding first could wrap around. `total`
    // never exceeds `limit`, so the subtraction cannot wrap either. With a limit of 100, sizes of
    // 60 and 40 pass, while 60 and 50 fail as 50 > 40.
    if (!entry.directory && entry.declared_size > limit - total) {
      return std::unexpected("The update archive would unpack to more than the limit of " +
                             std::to_string(limit) + " bytes");
    }
    if (!entry.directory)
      total += entry.declared_size;
  }
  return {};
}

// Windows ignores letter case in names: two entries that differ only there
// would land on one file.
std::expected<void, std::string> check_names_differ_beyond_case(const std::vector<Entry>& entries) {
  // Maps each lower-cased path to the first entry that had it. The pointers stay valid because the
  // list is not changed meanwhile.
  std::unordered_map<std::string, const Entry*> seen;
  for (const Entry& entry : entries) {
    const std::string text = platform::path_to_utf8(entry.path);
    const auto [at, inserted] = seen.try_emplace(platform::ascii_lower(text), &entry);
    // "Data/a.txt" and "data/a.txt" share a key but differ in text, so they are refused. An exact
    // repeat of a path is not what this check reports.
    if (!inserted && platform::path_to_utf8(at->second->path) != text) {
      return std::unexpected(
          "The update archive holds two entries whose names differ only in letter case: " +
          quoted_name(at->second->name) + " and " + quoted_name(entry.name));
    }
  }
  return {};
}

// A result of false means that the name was taken, and a new random suffix is tried. A real error
// ends the attempts at once, as another name would not help.
std::expected<fs::path, std::string> create_updater_folder(const UnpackRequest& request) {
  for (int attempt = 0; attempt < folder_name_attempts; ++attempt) {
    const fs::path folder =
        request.temp_root / platform::path_from_utf8(updater_folder_name(
                                request.application_name, request.version, random_folder_suffix()));
    auto created = platform::create_private_folder(folder);
    if (!created) {
      return std::unexpected("Could not create a folder for the update in " +
                             platform::path_to_utf8(request.temp_root) + ": " + created.error());
    }
    if (*created)
      return folder;
  }
  return std::unexpected("Could not create a folder for the update in " +
                         platform::path_to_utf8(request.temp_root) +
                         ": every name tried was taken");
}

// symlink_status does not follow links, so a link to a file is not plain. A missing path has
// another type than regular, which is why the error code needs no look.
bool is_plain_file(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

std::expected<fs::path, std::string> make_executable(const fs::path& candidate) {
  // A package made on a system without execute bits still has to start.
  std::error_code error;
  // Adds the execute bits and leaves the other permissions as they are. It follows links, so
  // find_launcher first makes sure that the candidate is a plain file.
  fs::permissions(candidate, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
  if (error) {
    return std::unexpected("Could not make the new launcher executable: " + error.message());
  }
  return candidate;
}

// The path test leaves out everything in a subfolder: "app.exe" has no parent path, "bin/app.exe"
// has one.
bool is_top_level_file(const Entry& entry) {
  return !entry.directory && !entry.path.empty() && !entry.path.has_parent_path();
}

// Windows takes the top-level ".exe": the one named like the running launcher
// when there is one, else the first in name order, the order in which a
// Windows folder lists them (letter case ignored).
std::optional<fs::path> windows_launcher_entry(const std::vector<Entry>& entries,
                                               const std::string& executable_name) {
  std::optional<std::string> chosen;
  for (const Entry& entry : entries) {
    if (!is_top_level_file(entry))
      continue;
    const std::string name = platform::path_to_utf8(entry.path);
    const std::string lower = platform::ascii_lower(name);
    // A file called just ".exe" has no name before the extension and is passed over.
    if (!lower.ends_with(".exe") || lower.size() == 4)
      continue;
    // A match with the running launcher's name wins at once, wherever it stands in the archive.
    if (platform::equals_ignoring_ascii_case(name, executable_name))
      return entry.path;
    // Keeps the smallest lower-cased name seen so far: among "Setup.exe", "App.exe" and "Tool.EXE"
    // it ends with "App.exe", whatever their order.
    if (!chosen || lower < platform::ascii_lower(*chosen))
      chosen = name;
  }
  if (!chosen)
    return std::nullopt;
  return platform::path_from_utf8(*chosen);
}

// With Windows names the launcher is picked from the archive's entries; otherwise it must have
// exactly the requested name. Either way the file has to exist on disk as a plain file before it
// is made executable.
std::expected<fs::path, std::string> find_launcher(const fs::path& folder,
                                                   const std::vector<Entry>& entries,
                                                   const UnpackRequest& request) {
  fs::path candidate;
  if (request.rules.windows_names) {
    const auto entry = windows_launcher_entry(entries, request.executable_name);
    if (!entry)
      return std::unexpected(std::string(executable_not_found));
    candidate = folder / *entry;
  } else {
    // An empty name would make the candidate the unpacking folder itself.
    if (request.executable_name.empty())
      return std::unexpected(std::string(executable_not_found));
    candidate = folder / platform::path_from_utf8(request.executable_name);
  }
  if (!is_plain_file(candidate))
    return std::unexpected(std::string(executable_not_found));
  return make_executable(candidate);
}

std::string_view without_trailing(std::string_view text, std::string_view characters) {
  while (!text.empty() && characters.contains(text.back()))
    text.remove_suffix(1);
  return text;
}

// Names that Windows gives to devices, whatever extension follows them. As
// Windows does, the dots and blanks that end the name, then the blanks that
// end its stem, are dropped before comparing ("nul .txt" is NUL), and the
// Latin-1 superscript digits count for COM and LPT.
bool is_windows_device_name(std::string_view part) {
  const std::string_view name = without_trailing(part, ". ");
  const std::string_view stem = without_trailing(name.substr(0, name.find('.')), " ");
  const std::string lower = platform::ascii_lower(stem);
  for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (lower == device)
      return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt"))
    return false;
  // What follows "com" or "lpt" must be one digit: "com1.tar.gz" has the stem "com1" and is a
  // device name, while "com10" leaves "10" and is not.
  const std::string_view number = std::string_view(lower).substr(3);
  if (number.size() == 1)
    return number[0] >= '0' && number[0] <= '9';
  // U+00B9, U+00B2 and U+00B3 in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool has_character_windows_refuses(std::string_view part) {
  for (const char c : part) {
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
    // negative there and count as control characters. Separators and colons are missing from the
    // list because entry_path_inside deals with them itself.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").contains(c))
      return true;
  }
  return false;
}

}  // namespace

PackageRules platform_package_rules() {
  return {.executable_magic = platform::executable_signature(),
          .windows_names = platform::programs_end_in_exe()};
}

// Looks only at the first bytes: a ZIP file begins with a file header, with the end record when it
// is empty, or with the marker of a split archive. A recognised start does not mean that the rest
// can be read.
PackageKind package_kind(std::string_view body, const PackageRules& rules) {
  for (const std::string_view zip_signature :
       {std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4),
        std::string_view("PK\x07\x08", 4)}) {
    if (body.starts_with(zip_signature))
      return PackageKind::zip_archive;
  }
  // Every text starts with an empty one, so without the first test an empty signature would make
  // any body an executable.
  if (!rules.executable_magic.empty() && body.starts_with(rules.executable_magic))
    return PackageKind::bare_executable;
  return PackageKind::unknown;
}

std::string updater_folder_name(std::string_view application, std::string_view version,
                                std::string_view random) {
  return std::string(application) + "-" + std::string(version) + "-updater-" + std::string(random);
}

std::string bare_executable_file_name(std::string_view application, std::string_view version,
                                      std::string_view random) {
  return std::string(application) + "-" + std::string(version) + "-" + std::string(random) + ".exe";
}

// Six characters out of 62 give about 56.8 billion suffixes. randombytes_uniform picks each
// character with equal chance, which a plain remainder would not.
std::string random_folder_suffix() {
  static constexpr std::string_view characters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (sodium_init() < 0)
    return "000000";  // unreachable in practice; the folder is still created exclusively
  std::string suffix;
  for (int i = 0; i < 6; ++i)
    suffix += characters[randombytes_uniform(static_cast<std::uint32_t>(characters.size()))];
  return suffix;
}

// Builds the path part by part instead of cleaning up a finished one, so each part is checked
// before it is appended. "a//b\./c.txt" becomes a/b/c.txt, while one ".." anywhere refuses the
// entry, even if the path would end up inside again.
std::expected<fs::path, std::string> entry_path_inside(std::string_view name) {
  const std::string whole(name);
  const auto outside = [&] {
    return std::unexpected(
        "The update archive holds an entry that would land outside its folder: " +
        quoted_name(whole));
  };
  if (name.empty())
    return std::unexpected(std::string("The update archive holds an entry without a name"));
  // A leading separator makes the path absolute, or a network path on Windows, and the unpacking
  // folder would no longer be its start.
  if (name.front() == '/' || name.front() == '\\')
    return outside();
  fs::path path;
  while (!name.empty()) {
    const auto end = name.find_first_of("/\\");
    const std::string_view part = name.substr(0, end);
    // The last part has no separator after it, so the rest is removed whole; npos + 1 would wrap
    // to 0 and the loop would not end.
    name.remove_prefix(end == std::string_view::npos ? name.size() : end + 1);
    // On Windows a part with a drive ("D:") replaces the whole path it is
    // appended to, and a colon later in a name opens an alternate data stream,
    // wherever the archive is unpacked: no part may hold one.
    if (part == ".." || part.find(':') != std::string_view::npos)
      return outside();
    // Has to come before the next test, which would refuse "." for ending in a dot.
    if (part.empty() || part == ".")
      continue;
    // Applied on every system, so a package is judged alike everywhere. Windows drops dots and
    // blanks at the end of a name, so "a.txt." would land on "a.txt".
    if (is_windows_device_name(part) || part.ends_with('.') || part.ends_with(' ') ||
        has_character_windows_refuses(part)) {
      return std::unexpected("The update archive holds an entry whose name Windows cannot store: " +
                             quoted_name(whole));
    }
    path /= platform::path_from_utf8(part);
  }
  return path;
}

// Identifies the package, checks it, creates a fresh folder, then writes and finds the launcher.
// Failures before the folder exists leave nothing behind; later ones go through `give_up`, which
// removes it. On success the folder stays and is returned with the launcher's path.
std::expected<UnpackedPackage, std::string> unpack_package(std::string_view body,
                                                           const UnpackRequest& request) {
  const PackageKind kind = package_kind(body, request.rules);
  if (kind == PackageKind::unknown)
    return std::unexpected(std::string(invalid_binary_format));

  // An archive is read and every entry checked before the folder exists.
  Archive archive;
  std::vector<Entry> entries;
  if (kind == PackageKind::zip_archive) {
    auto opened = open_archive(body);
    if (!opened)
      return std::unexpected(opened.error());
    archive = std::move(*opened);
    auto listed = list_entries(archive.get());
    if (!listed)
      return std::unexpected(listed.error());
    entries = std::move(*listed);
    // The sizes are still only what the archive declares; extract_file later holds each entry to
    // its own.
    if (auto fits = check_unpacked_size(entries, request.size_limit); !fits)
      return std::unexpected(fits.error());
    if (auto distinct = check_names_differ_beyond_case(entries); !distinct)
      return std::unexpected(distinct.error());
  } else if (!request.rules.windows_names && request.executable_name.empty()) {
    // A bare executable is saved under the requested name here, so an empty name is refused before
    // a folder is made.
    return std::unexpected(std::string(executable_not_found));
  }

  auto folder = create_updater_folder(request);
  if (!folder)
    return std::unexpected(folder.error());
  // Whether the removal worked is ignored, so that the caller gets the error that stopped the
  // unpacking.
  const auto give_up = [&](std::string error) -> std::expected<UnpackedPackage, std::string> {
    (void)platform::remove_tree(*folder);
    return std::unexpected(std::move(error));
  };

  if (kind == PackageKind::bare_executable) {
    // With Windows names the file gets a generated name ending in ".exe", with a random suffix of
    // its own; elsewhere it takes the requested name.
    const fs::path executable =
        *folder / platform::path_from_utf8(request.rules.windows_names
                                               ? bare_executable_file_name(request.application_name,
                                                                           request.version,
                                                                           random_folder_suffix())
                                               : request.executable_name);
    if (auto written = platform::write_new_file(executable, body, true); !written)
      return give_up("Could not write the new launcher: " + written.error());
    return UnpackedPackage{*folder, executable};
  }

  if (auto extracted = extract_entries(archive.get(), entries, *folder); !extracted)
    return give_up(extracted.error());
  // Runs after extraction because it looks at the files on disk, not only at the list of entries.
  auto executable = find_launcher(*folder, entries, request);
  if (!executable)
    return give_up(executable.error());
  return UnpackedPackage{*folder, *executable};
}

}  // namespace velmoria::update
