// Also built into the Windows test program and run under Wine.
// The embedded page files: types, bytes, lookup and what the document refers to.
#include "shell/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmoria::shell {
namespace {

namespace fs = std::filesystem;

// The built page's files sit side by side in the page's output folder, the
// catalogs in its locales folder as they are served.
std::string source_bytes(std::string_view url_path) {
  // A locale path keeps its folders: "/locales/native/en.json" is read from locales/native/en.json
  // below the output folder. The leading slash has to go first, because joining a rooted path with
  // operator/ would replace the output folder instead of extending it. Other paths are cut down to
  // their file name, so the "/assets/" part is dropped.
  const fs::path file = url_path.starts_with("/locales/")
                            ? fs::path(VELMORIA_UI_DIST) / fs::path(url_path.substr(1))
                            : fs::path(VELMORIA_UI_DIST) / fs::path(url_path).filename();
  // Binary mode matters in the Windows build: text mode would turn CR LF into LF there, and the
  // byte comparison would fail.
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened fails the test without stopping it; the function then returns an
  // empty string.
  EXPECT_TRUE(in) << "cannot open " << file;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Throws instead of using ASSERT_NE, which only compiles in functions returning void. GoogleTest
// reports the exception as a failure of the calling test.
const EmbeddedAsset& asset_at(std::string_view path) {
  const auto* asset = find_embedded_asset(path);
  if (asset == nullptr)
    throw std::runtime_error("no embedded asset " + std::string(path));
  return *asset;
}

// Lookup and decoding in one step for tests that only need the content; a decoding failure becomes
// an exception that carries the decoder's own text.
std::string decompressed(std::string_view path) {
  auto data = decompress_asset(asset_at(path));
  if (!data)
    throw std::runtime_error(data.error());
  return *data;
}

TEST(EmbeddedAssets, CarryThePagesFilesWithTheirTypes) {
  // The script and style names must match the built page to the letter. When a build names them
  // differently, the other tests here that spell them out need the same change.
  std::map<std::string, std::string> expected = {
      {"/index.html", "text/html"},
      {"/assets/index-BLo46hFx.js", "text/javascript"},
      {"/assets/index-Ca6ic6nl.css", "text/css"},
      {"/logo.png", "image/png"},
      {"/favicon.png", "image/png"},
  };
  // Every translation catalog of the source tree, whichever languages it has.
  for (const auto& kind :
       fs::directory_iterator(fs::path(VELMORIA_SOURCE_DIR) / "ui" / "locales")) {
    // The catalogs lie exactly one folder down, in one folder per kind. A plain file directly in
    // ui/locales would make this inner iterator throw.
    for (const auto& catalog : fs::directory_iterator(kind.path())) {
      if (catalog.path().extension() == ".json") {
        // For example, ui/locales/native/en.json is expected at "/locales/native/en.json".
        expected.emplace("/locales/" + kind.path().filename().string() + "/" +
                             catalog.path().filename().string(),
                         "application/json");
      }
    }
  }
  std::map<std::string, std::string> actual;
  for (const auto& asset : embedded_assets()) {
    // emplace leaves the first entry in place and returns false for a repeated path, so comparing
    // the maps alone would hide a file embedded twice.
    EXPECT_TRUE(actual.emplace(asset.path, asset.mime_type).second)
        << asset.path << " is embedded twice";
  }
  // Comparing whole maps catches a missing file, an extra one and a wrong type alike.
  EXPECT_EQ(actual, expected);
}

TEST(EmbeddedAssets, DecompressToExactlyTheSourceFilesBytes) {
  // Without this check an empty asset list would pass, as the loop would compare nothing.
  ASSERT_FALSE(embedded_assets().empty());
  for (const auto& asset : embedded_assets()) {
    SCOPED_TRACE(asset.path);
    const auto original = source_bytes(asset.path);
    const auto data = decompress_asset(asset);
    ASSERT_TRUE(data.has_value()) << data.error();
    // The recorded size is that of the decompressed content, not of the compressed bytes.
    EXPECT_EQ(asset.size, original.size());
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both contents on a
    // mismatch, images included.
    EXPECT_TRUE(*data == original) << "content differs from the built page's file";
  }
}

TEST(EmbeddedAssets, LookupMatchesWholePathsExactly) {
  for (const auto& asset : embedded_assets()) {
    const auto* found = find_embedded_asset(asset.path);
    ASSERT_NE(found, nullptr) << asset.path;
    // Comparing the path as well rejects a lookup that returns some other entry.
    EXPECT_EQ(found->path, asset.path);
  }
  // Near misses of real paths: a missing or doubled slash, other letter case, dot segments, a
  // query, blanks, cut-off names. The lookup normalises none of them, so a caller that wants "/"
  // to mean the start page has to map it beforehand.
  for (const std::string_view path :
       {"index.html", "/INDEX.HTML", "/Index.html", "/../index.html", "/./index.html",
        "//index.html", "/index.html/", "/index.html?v=1", "/index.html ", " /index.html",
        "/index.htm", "/index", "/", "", "/assets/", "/assets", "assets/index-BLo46hFx.js",
        "/assets/../index.html", "/assets/index-blo46hfx.js"}) {
    EXPECT_EQ(find_embedded_asset(path), nullptr) << '"' << path << '"';
  }
  // A path that only differs after an embedded NUL is a different path.
  using namespace std::string_view_literals;
  // The sv literal keeps all 11 characters. Built from a plain char pointer, the view would end at
  // the NUL and be "/logo.png", which does exist.
  EXPECT_EQ(find_embedded_asset("/logo.png\0x"sv), nullptr);
}

TEST(EmbeddedAssets, DocumentRefersOnlyToEmbeddedFiles) {
  const auto html = decompressed("/index.html");
  // Group 1 is the value between double quotes; single-quoted or unquoted values are not seen. The
  // word boundary also lets a name such as data-src match.
  const std::regex reference(R"re(\b(?:src|href)="([^"]*)")re");
  std::set<std::string> references;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), reference);
       it != std::sregex_iterator(); ++it)
    references.insert((*it)[1]);
  const std::set<std::string> expected = {"/assets/index-BLo46hFx.js", "/assets/index-Ca6ic6nl.css",
                                          "/logo.png", "/favicon.png"};
  // Equality with the full set means that any additional reference fails here, one to another host
  // included.
  EXPECT_EQ(references, expected);
  for (const auto& path : references)
    EXPECT_NE(find_embedded_asset(path), nullptr) << path;
}

TEST(EmbeddedAssets, ImagesAreRgbaPngsOfTheirSizes) {
  struct Image {
    std::string_view path;
    std::uint32_t width;
    std::uint32_t height;
  };
  // Reads four bytes with the highest first, as PNG stores its numbers. The cast keeps a byte of
  // 0x80 or more from being sign-extended over the higher bits. A width of 432 is stored as 00 00
  // 01 B0: 1 * 256 + 176.
  const auto big_endian = [](const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  // The logo is drawn at 2172 x 724 and shipped at three times the 48 px it is
  // shown at: the web view holds every image decoded at its full size.
  for (const auto& image : {Image{"/logo.png", 432, 144}, Image{"/favicon.png", 32, 32}}) {
    SCOPED_TRACE(image.path);
    const auto png = decompressed(image.path);
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 for the checksum. The fixed offsets below all lie within them.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Bytes 8 to 11 hold the chunk's length, so its type starts at 12 and its data at 16: width,
    // height at 20, bit depth at 24, colour type at 25.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), image.width);
    EXPECT_EQ(big_endian(png, 20), image.height);
    EXPECT_EQ(static_cast<int>(png[24]), 8) << "bit depth";
    EXPECT_EQ(static_cast<int>(png[25]), 6) << "colour type (RGBA)";
  }
}

TEST(EmbeddedAssets, DamagedDataIsReportedAndNothingReturned) {
  const auto& original = asset_at("/index.html");
  // The damage is done to a copy, so the embedded entry stays whole for the other tests.
  const std::vector<unsigned char> bytes(original.compressed.begin(), original.compressed.end());
  // Cutting four bytes off a shorter vector would put the end iterator before the beginning.
  ASSERT_GT(bytes.size(), 8u);

  struct Case {
    std::string name;
    std::vector<unsigned char> compressed;
    std::size_t size;
    // The expected end of the error text; left empty, only the common beginning is checked.
    std::string reason;
  };
  auto trailing = bytes;
  trailing.push_back(0);
  // Two cases keep the data whole and move only the recorded size by one, so a difference in
  // either direction must be an error and not a cut or padded result.
  const std::vector<Case> cases = {
      {"truncated", {bytes.begin(), bytes.end() - 4}, original.size, "the data ends early"},
      {"recorded size too large", bytes, original.size + 1, "shorter than its recorded size"},
      {"recorded size too small", bytes, original.size - 1, "longer than its recorded size"},
      {"bytes after the stream", trailing, original.size, "data after the end of the stream"},
      {"not a Brotli stream", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 10, ""},
      {"empty", {}, original.size, "the data ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Put together by hand rather than looked up; its path is the one the error text has to name.
    const EmbeddedAsset damaged{"/index.html", "text/html", c.compressed, c.size};
    const auto data = decompress_asset(damaged);
    ASSERT_FALSE(data.has_value());
    EXPECT_TRUE(data.error().starts_with("Embedded asset /index.html cannot be decoded: "))
        << data.error();
    if (!c.reason.empty()) {
      EXPECT_TRUE(data.error().ends_with(c.reason)) << data.error();
    }
  }
}

TEST(EmbeddedAssets, MimeTypeFollowsTheLastSegmentsExtension) {
  // Only the text after the last dot of the last segment counts, in any letter case:
  // "/script.js.map" goes by "map", and the dot in "/assets.js/data" belongs to a folder. A
  // leading dot, a trailing dot, no dot at all or an unknown extension such as "html5" gives the
  // general binary type.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-BLo46hFx.js", "text/javascript"},
      {"/assets/chunk.mjs", "text/javascript"},
      {"/assets/index-Ca6ic6nl.css", "text/css"},
      {"/logo.png", "image/png"},
      {"/favicon.png", "image/png"},
      {"/icons/arrow.svg", "image/svg+xml"},
      {"/data/strings.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/fonts/inter.woff", "font/woff"},
      {"/LOGO.PNG", "image/png"},
      {"/Index.Html", "text/html"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/script.js.map", "application/json"},
      {"/unknown.xyz", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/.htaccess", "application/octet-stream"},
      {"/assets.js/data", "application/octet-stream"},
      {"/trailing.", "application/octet-stream"},
      {"/folder/", "application/octet-stream"},
      {"/", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"html", "application/octet-stream"},
      {"/page.html5", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases)
    EXPECT_EQ(mime_type_for(path), mime) << '"' << path << '"';
}

}  // namespace
}  // namespace velmoria::shell
