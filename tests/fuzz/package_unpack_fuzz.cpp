// The downloaded package. A body that begins as a ZIP archive or an
// executable is unpacked as it is; any other input describes an archive that
// is built first, so that names, types and sizes are explored and not only
// the archive's framing. After every run nothing may exist in the sandbox but
// the temporary folder and, on success, the one new folder in it, holding only
// plain files and folders.
//
// A described archive is records split by NUL bytes; a record is a type byte
// (bits 0-1: no Unix mode, a regular file 0755, a symbolic link, a folder;
// bit 2: stored rather than compressed), then the name up to the first "=",
// then the content.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_property.hpp"
#include "update/package_unpack.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmoria::update;

constexpr std::string_view launcher_name = "velmoria-launcher";

void fail(const char* what, const fs::path& path = {}) {
  velmoria::fuzz::fail(what, path.c_str());
}

// Deep enough that an entry climbing out of its folder lands in the sandbox
// rather than somewhere it cannot be seen.
struct Sandbox {
  fs::path root;
  fs::path temp_root;

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "velmoria-fuzz-unpack-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      std::abort();
    root = pattern;
    temp_root = root / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "h" / "temp";
    fs::create_directories(temp_root);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

std::string build_archive(std::string_view description) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!source)
    std::abort();
  zip_source_keep(source);
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (!archive)
    std::abort();
  std::vector<std::string> contents;
  // The buffers must outlive zip_close, which reads them.
  contents.reserve(description.size() + 1);
  while (!description.empty()) {
    const auto end = description.find('\0');
    std::string_view record = description.substr(0, end);
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
    if (record.empty())
      continue;
    const auto type = static_cast<unsigned char>(record.front());
    record.remove_prefix(1);
    const auto equals = record.find('=');
    const std::string name(record.substr(0, equals));
    contents.emplace_back(equals == std::string_view::npos ? "" : record.substr(equals + 1));
    const std::string& content = contents.back();

    zip_int64_t index = -1;
    if ((type & 3) == 3) {
      index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
      index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_RAW);
      if (index < 0)
        zip_source_free(data);
      else if (type & 4)
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0)
      continue;  // a name the archive cannot hold twice, or at all
    const auto at = static_cast<zip_uint64_t>(index);
    switch (type & 3) {
      case 0:
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, 0);
        break;
      case 1:
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0100755u << 16);
        break;
      case 2:
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        break;
      default:
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0040755u << 16);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(source);
    return {};
  }
  std::string body;
  if (zip_source_open(source) == 0) {
    zip_source_seek(source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    if (size > 0) {
      body.resize(static_cast<std::size_t>(size));
      if (zip_source_read(source, body.data(), body.size()) != size)
        body.clear();
    }
    zip_source_close(source);
  }
  zip_source_free(source);
  return body;
}

void check_entry_paths(std::string_view description) {
  while (!description.empty()) {
    const auto end = description.find('\0');
    std::string_view record = description.substr(0, end);
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
    if (record.empty())
      continue;
    const auto path = entry_path_inside(record.substr(1, record.find('=') - 1));
    if (!path)
      continue;
    if (path->is_absolute() || path->has_root_path())
      fail("an entry path is absolute", *path);
    if (path->native().find(':') != std::string::npos)
      fail("an entry path holds a colon", *path);
    // Split as Windows would, at both kinds of slash.
    std::string_view parts = path->native();
    while (!parts.empty()) {
      const auto part_end = parts.find_first_of("/\\");
      const std::string_view part = parts.substr(0, part_end);
      if (part == ".." || part == "." || part.empty())
        fail("an entry path has a part that leaves or names its folder", *path);
      parts.remove_prefix(part_end == std::string_view::npos ? parts.size() : part_end + 1);
    }
  }
}

bool within(const fs::path& path, const fs::path& folder) {
  const fs::path rest = path.lexically_relative(folder);
  return !rest.empty() && *rest.begin() != "..";
}

void check_sandbox(const Sandbox& sandbox, const fs::path* folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(sandbox.root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const auto type = fs::symlink_status(path, error).type();
    // The folders down to the temporary folder, and that folder itself.
    if (type == fs::file_type::directory &&
        (path == sandbox.temp_root || within(sandbox.temp_root, path)))
      continue;
    if (!within(path, sandbox.temp_root))
      fail("something was written outside the temporary folder:", path);
    if (!folder || (path != *folder && !within(path, *folder)))
      fail("something was left beside the package's folder:", path);
    if (type != fs::file_type::regular && type != fs::file_type::directory)
      fail("the package's folder holds something other than files and folders:", path);
  }
  if (error)
    fail("the sandbox cannot be listed", sandbox.root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string body;
  if (package_kind(input) != PackageKind::unknown) {
    body = input;
  } else {
    check_entry_paths(input);
    body = build_archive(input);
  }

  const UnpackRequest request{.temp_root = sandbox.temp_root,
                              .application_name = "velmoria",
                              .version = "1.2.3",
                              .executable_name = std::string(launcher_name),
                              .size_limit = 1024 * 1024};
  const auto unpacked = unpack_package(body, request);
  if (unpacked) {
    if (unpacked->folder.parent_path() != sandbox.temp_root)
      fail("the package's folder is not in the temporary folder", unpacked->folder);
    if (unpacked->executable != unpacked->folder / launcher_name ||
        fs::symlink_status(unpacked->executable).type() != fs::file_type::regular)
      fail("the new launcher is not a plain file in the package's folder", unpacked->executable);
  }
  check_sandbox(sandbox, unpacked ? &unpacked->folder : nullptr);

  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(sandbox.temp_root, ignored))
    fs::remove_all(entry.path(), ignored);
  return 0;
}
