// The launcher as the stage (and so a release package) carries it: without
// its debug data, which stays beside the build in a file the program names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path build_folder = fs::path(VELMORIA_BUILD_DIR);

// A file that is missing or cannot be opened gives an empty vector instead of an error, so the
// test checks the staged program for emptiness before it compares sizes.
std::vector<char> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a number in the machine's own byte order, which on Windows is the little-endian order of
// PE files.
template <typename Value>
std::optional<Value> read_at(const std::vector<char>& bytes, std::size_t offset) {
  // A value that would run past the end is refused: four bytes at offset 6 of an 8-byte file would
  // end at 10.
  if (offset + sizeof(Value) > bytes.size())
    return std::nullopt;
  Value value{};
  // Copying the bytes avoids reading through a pointer that may not be aligned for Value.
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// One section with its name already resolved. The contents stay empty when the header points past
// the end of the file.
struct Section {
  std::string name;
  std::string contents;
};

// The section table of a PE file; a long name ("/4") is read from the COFF
// string table, as objcopy writes names longer than eight characters.
std::vector<Section> sections_of(const std::vector<char>& image) {
  std::vector<Section> sections;
  const auto pe = read_at<std::uint32_t>(image, 0x3c);
  // Anything without both the "MZ" start and the PE signature gives an empty list, which the test
  // reports as no PE program. The size is checked first, so a tiny file is not indexed.
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z' || !pe ||
      read_at<std::uint32_t>(image, *pe) != 0x00004550u)
    return sections;
  const std::size_t coff = *pe + 4;
  const auto count = read_at<std::uint16_t>(image, coff + 2).value_or(0);
  const auto symbols = read_at<std::uint32_t>(image, coff + 8).value_or(0);
  const auto symbol_count = read_at<std::uint32_t>(image, coff + 12).value_or(0);
  const auto optional_size = read_at<std::uint16_t>(image, coff + 16).value_or(0);
  // The string table directly follows the symbol table, whose entries take 18 bytes: 10 symbols at
  // offset 1000 put the strings at 1180.
  const std::size_t strings = std::size_t{symbols} + std::size_t{symbol_count} * 18;
  for (std::size_t i = 0; i < count; ++i) {
    // The headers of 40 bytes follow the 20-byte COFF header and the optional header. With an
    // optional header of 240 bytes the third one, i = 2, starts at coff + 340.
    const std::size_t header = coff + 20 + optional_size + i * 40;
    if (header + 40 > image.size())
      break;
    // A name of exactly eight characters has no NUL after it, so the length is limited to eight.
    std::string name(image.data() + header, strnlen(image.data() + header, 8));
    // The number after the slash counts from the start of the string table: "/4" is the text at
    // strings + 4. Without a symbol table there is nothing to look up and the short form stays.
    if (name.starts_with('/') && symbols != 0) {
      const std::size_t at = strings + std::stoul(name.substr(1));
      if (at < image.size())
        name = std::string(image.data() + at, strnlen(image.data() + at, image.size() - at));
    }
    const auto size = read_at<std::uint32_t>(image, header + 16).value_or(0);
    const auto offset = read_at<std::uint32_t>(image, header + 20).value_or(0);
    std::string contents;
    if (std::size_t{offset} + size <= image.size())
      contents.assign(image.data() + offset, size);
    sections.push_back({std::move(name), std::move(contents)});
  }
  return sections;
}

// The prefix covers the whole family, such as .debug_info and .debug_line, while ".gnu_debuglink"
// does not begin with it and may stay in the staged program.
bool has_debug_data(const std::vector<Section>& sections) {
  for (const auto& section : sections) {
    if (section.name.starts_with(".debug"))
      return true;
  }
  return false;
}

TEST(StagedLauncher, CarriesNoDebugDataAndNamesTheFileThatHoldsIt) {
  const auto staged = bytes_of(fs::path(VELMORIA_STAGE_DIR) / "velmoria-launcher.exe");
  const auto built = bytes_of(build_folder / "velmoria-launcher.exe");
  const auto debug = bytes_of(build_folder / "velmoria-launcher.debug");
  ASSERT_FALSE(staged.empty());
  const auto staged_sections = sections_of(staged);
  ASSERT_FALSE(staged_sections.empty()) << "the staged launcher is no PE program";
  EXPECT_FALSE(has_debug_data(staged_sections));
  EXPECT_TRUE(has_debug_data(sections_of(built))) << "the build keeps the full program";
  EXPECT_TRUE(has_debug_data(sections_of(debug)));
  // The staged program must be smaller than a fifth of the built one, so a stage that kept a large
  // part of the debug data under other names would fail too.
  EXPECT_LT(staged.size() * 5, built.size());

  std::string link;
  for (const auto& section : staged_sections) {
    // The section holds the file name, a NUL, padding and a checksum. Going through c_str() ends
    // the text at that NUL and leaves just the name.
    if (section.name == ".gnu_debuglink")
      link = section.contents.c_str();
  }
  EXPECT_EQ(link, "velmoria-launcher.debug");
  EXPECT_FALSE(fs::exists(fs::path(VELMORIA_STAGE_DIR) / "velmoria-launcher.debug"))
      << "the debug data stays out of the stage";
}

}  // namespace
