// Text and paths from the settings, the page and the file system: the UTF-8
// check agrees with the Unicode standard's table of well-formed sequences,
// the lossy form is always valid and keeps valid text as it is, trimming only
// removes from the ends, and the path rules hold for any two paths. The input
// is two texts split at the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_property.hpp"
#include "platform/rules/path_rules.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/utf8_path.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmoria::platform;

using velmoria::fuzz::fail;

bool in(unsigned byte, unsigned low, unsigned high) {
  return byte >= low && byte <= high;
}

// Table 3-7 of the Unicode standard, row by row.
bool reference_valid(std::string_view text) {
  std::size_t i = 0;
  // Both helpers capture i by reference and so follow the loop. Past the end this gives 0, which
  // is no continuation byte; more(n) tells whether n bytes follow the lead byte.
  const auto at = [&](std::size_t offset) {
    return i + offset < text.size() ? unsigned{static_cast<unsigned char>(text[i + offset])} : 0u;
  };
  const auto more = [&](std::size_t count) { return i + count < text.size(); };
  while (i < text.size()) {
    const unsigned b = at(0);
    std::size_t length = 0;
    // The narrowed second bytes carry the special cases: E0 from A0 and F0 from 90 shut out
    // overlong forms, ED up to 9F shuts out surrogates (ED A0 80 would be U+D800), and F4 up to 8F
    // stops at U+10FFFF. C0, C1 and F5 to FF match no row as lead bytes.
    if (b <= 0x7F)
      length = 1;
    else if (in(b, 0xC2, 0xDF) && more(1) && in(at(1), 0x80, 0xBF))
      length = 2;
    else if (b == 0xE0 && more(2) && in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF))
      length = 3;
    else if ((in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF)) && more(2) && in(at(1), 0x80, 0xBF) &&
             in(at(2), 0x80, 0xBF))
      length = 3;
    else if (b == 0xED && more(2) && in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF))
      length = 3;
    else if (b == 0xF0 && more(3) && in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) &&
             in(at(3), 0x80, 0xBF))
      length = 4;
    else if (in(b, 0xF1, 0xF3) && more(3) && in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) &&
             in(at(3), 0x80, 0xBF))
      length = 4;
    else if (b == 0xF4 && more(3) && in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) &&
             in(at(3), 0x80, 0xBF))
      length = 4;
    else
      return false;
    // Length is 1 to 4 here, since a lead byte without a matching row has already returned, so the
    // loop always moves on and never steps past the end.
    i += length;
  }
  return true;
}

void check_text(std::string_view text) {
  const bool valid = is_valid_utf8(text);
  if (valid != reference_valid(text))
    fail("the UTF-8 check disagrees with the standard's table");
  const std::string lossy = lossy_utf8(text);
  if (!is_valid_utf8(lossy))
    fail("the lossy form is not valid UTF-8");
  if (valid && lossy != text)
    fail("the lossy form changed valid text");
  if (lossy_utf8(lossy) != lossy)
    fail("the lossy form is not kept by a second pass");

  // For a text of nothing but white space the trimmed view may be empty; find then gives 0, so
  // that case passes.
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() > text.size() || text.find(trimmed) == std::string_view::npos)
    fail("trimming made text that was not in the original");
  if (trim_white_space(trimmed) != trimmed)
    fail("trimming twice removes more than trimming once");

  // The size is compared as well, so a folding that added or dropped bytes is caught.
  const std::string lower = ascii_lower(text);
  if (lower.size() != text.size() || !equals_ignoring_ascii_case(lower, text) ||
      ascii_lower(lower) != lower)
    fail("ASCII lower case changed more than letters");
}

void check_paths(const fs::path& a, const fs::path& b) {
  if (!same_path(a, a))
    fail("a path is not the same as itself");
  if (same_path(a, b) != same_path(b, a))
    fail("the same-path test is not symmetric");
  if (same_path(a, b) != (path_components(a) == path_components(b)))
    fail("the same-path test is not a comparison of the components");
  if (!is_valid_utf8(path_to_utf8(a)))
    fail("a path's text is not valid UTF-8");
  // The text must be valid UTF-8 for any path, so a name holding a byte such as FF cannot come
  // back from it. Only valid names are held to the full round trip.
  if (path_from_utf8(path_to_utf8(a)) != a && is_valid_utf8(a.native()))
    fail("a path whose name is Unicode did not come back from its text");
  // Holds for invalid names too: whatever was replaced in the first conversion, the resulting text
  // must then stay the same.
  if (path_to_utf8(path_from_utf8(path_to_utf8(b))) != path_to_utf8(b))
    fail("a path's text did not come back from the path it names");

  const auto self = remainder_inside(a, a);
  if (!self || !self->empty())
    fail("a path is not inside itself with nothing left");
  // An empty remainder makes a / *rest end in a slash, as "x" / "" gives "x/", so the result is
  // compared with same_path and not with ==.
  if (const auto rest = remainder_inside(a, b); rest && !same_path(a / *rest, b))
    fail("the root and the remainder do not make the path again");
  // Joining an absolute path replaces the folder: "/x" / "/y" is "/y". An empty one only adds a
  // separator, so both are left out.
  if (b.is_relative() && !b.empty()) {
    const auto joined = remainder_inside(a, a / b);
    if (!joined || !same_path(*joined, b))
      fail("a relative path joined to a folder is not inside it with itself left");
  }

  // From here the two inputs serve as plain texts, the first as the folder setting and the second
  // as the home folder.
  const std::string text = a.native();
  const std::string home = b.native();
  if (expand_home_prefix(text, std::nullopt) != text)
    fail("a folder was changed without a home folder");
  const std::string expanded = expand_home_prefix(text, home);
  // Only a lone ~ or one followed by a slash counts; "~bob" must come back unchanged. An empty
  // home is treated like none.
  const bool names_home = text == "~" || text.starts_with("~/");
  if (!names_home || home.empty()) {
    if (expanded != text)
      fail("a folder not under ~ was changed");
    return;
  }
  // Trailing slashes are dropped so that the join has one slash: "/home/u/" becomes "/home/u", and
  // "/" becomes empty.
  std::string base = home;
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  // "~/games" with home "/home/u/" must give "/home/u/games": 7 + 7 - 1 = 13 characters. For "~"
  // with home "/" the sum is 0, yet the result may not be empty, hence the exception for "/".
  if (expanded.empty() || !expanded.starts_with(base) || !expanded.ends_with(text.substr(1)) ||
      (expanded.size() != base.size() + text.size() - 1 && expanded != "/"))
    fail("~ was not replaced by the home folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Without a NUL the first text is the whole input and the second is empty. Later NULs stay in
  // the second text, and the whole input is checked as text with its NULs in place.
  const auto split = input.find('\0');
  const std::string_view first = input.substr(0, split);
  const std::string_view second =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  check_text(input);
  check_text(first);
  check_text(second);
  check_paths(fs::path(std::string(first)), fs::path(std::string(second)));
  return 0;
}
