// Also built into the Windows test program and run under Wine.
// The mapping of X keysyms to Windows virtual-key codes.
#include "platform/rules/virtual_keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmoria::platform {
namespace {

// Key values are written as numbers (the X keysyms GDK uses) and virtual keys
// as the numbers Windows documents, so a slip on either side shows.

TEST(VirtualKeys, LettersMapToTheirCapitalWhateverTheCase) {
  // Both runs cover the whole alphabet: 0x61 + 25 = 0x7a must give 0x5a, as must 0x5a itself.
  // Shift therefore does not change the code of a letter.
  for (std::uint32_t i = 0; i < 26; ++i) {
    EXPECT_EQ(windows_virtual_key(0x61 + i), 0x41 + i) << "lower-case letter " << i;
    EXPECT_EQ(windows_virtual_key(0x41 + i), 0x41 + i) << "upper-case letter " << i;
  }
}

// Each range must keep its offset from first key to last, so an error at either end shows up. F24
// is 0xffbe + 23 = 0xffd5 and gives 0x70 + 23 = 0x87. Keypad digits have codes of their own, 0x60
// to 0x69, apart from the digit row.
TEST(VirtualKeys, NumberedKeysMapInSequence) {
  const struct {
    const char* name;
    std::uint32_t first_keyval;
    std::uint32_t first_virtual_key;
    std::uint32_t count;
  } ranges[] = {
      {"digits", 0x30, 0x30, 10},
      {"F1 to F24", 0xffbe, 0x70, 24},
      {"keypad digits", 0xffb0, 0x60, 10},
  };
  for (const auto& range : ranges) {
    for (std::uint32_t i = 0; i < range.count; ++i) {
      // The index printed on failure counts from zero, so "F1 to F24 #4" means F5.
      EXPECT_EQ(windows_virtual_key(range.first_keyval + i), range.first_virtual_key + i)
          << range.name << " #" << i;
    }
  }
  // F5 is the one the reload handler listens for.
  EXPECT_EQ(windows_virtual_key(0xffc2), 0x74u);
}

// Several keysyms may share one code, so the mapping cannot be reversed. Left and right Shift both
// give 0x10, and likewise Control and Alt, while the two Super keys stay distinct as 0x5b and
// 0x5c. With Num Lock off the keypad gives the same codes as the separate navigation keys: KP_Home
// and Home are both 0x24.
TEST(VirtualKeys, NamedKeysMapToTheirWindowsCodes) {
  const struct {
    const char* name;
    std::uint32_t keyval;
    std::uint32_t virtual_key;
  } cases[] = {
      {"BackSpace", 0xff08, 0x08},
      {"Tab", 0xff09, 0x09},
      {"ISO_Left_Tab (Shift+Tab)", 0xfe20, 0x09},
      {"Return", 0xff0d, 0x0d},
      {"KP_Enter", 0xff8d, 0x0d},
      {"Escape", 0xff1b, 0x1b},
      {"space", 0x20, 0x20},
      {"Left", 0xff51, 0x25},
      {"Up", 0xff52, 0x26},
      {"Right", 0xff53, 0x27},
      {"Down", 0xff54, 0x28},
      {"Home", 0xff50, 0x24},
      {"End", 0xff57, 0x23},
      {"Page_Up", 0xff55, 0x21},
      {"Page_Down", 0xff56, 0x22},
      {"Insert", 0xff63, 0x2d},
      {"Delete", 0xffff, 0x2e},
      {"Shift_L", 0xffe1, 0x10},
      {"Shift_R", 0xffe2, 0x10},
      {"Control_L", 0xffe3, 0x11},
      {"Control_R", 0xffe4, 0x11},
      {"Alt_L", 0xffe9, 0x12},
      {"Alt_R", 0xffea, 0x12},
      {"ISO_Level3_Shift (AltGr)", 0xfe03, 0x12},
      {"Super_L", 0xffeb, 0x5b},
      {"Super_R", 0xffec, 0x5c},
      {"Menu", 0xff67, 0x5d},
      {"Caps_Lock", 0xffe5, 0x14},
      {"Num_Lock", 0xff7f, 0x90},
      {"Scroll_Lock", 0xff14, 0x91},
      {"Pause", 0xff13, 0x13},
      {"Break (Control+Pause)", 0xff6b, 0x03},
      {"Print", 0xff61, 0x2c},
      {"Sys_Req (Alt+Print)", 0xff15, 0x2c},
      {"KP_Multiply", 0xffaa, 0x6a},
      {"KP_Add", 0xffab, 0x6b},
      {"KP_Separator", 0xffac, 0x6c},
      {"KP_Subtract", 0xffad, 0x6d},
      {"KP_Decimal", 0xffae, 0x6e},
      {"KP_Divide", 0xffaf, 0x6f},
      // The keypad with Num Lock off.
      {"KP_Home", 0xff95, 0x24},
      {"KP_Left", 0xff96, 0x25},
      {"KP_Up", 0xff97, 0x26},
      {"KP_Right", 0xff98, 0x27},
      {"KP_Down", 0xff99, 0x28},
      {"KP_Page_Up", 0xff9a, 0x21},
      {"KP_Page_Down", 0xff9b, 0x22},
      {"KP_End", 0xff9c, 0x23},
      {"KP_Begin", 0xff9d, 0x0c},
      {"KP_Insert", 0xff9e, 0x2d},
      {"KP_Delete", 0xff9f, 0x2e},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_virtual_key(c.keyval), c.virtual_key) << c.name;
  }
}

// The code names the key, not the character, so both characters of a key share it: ';' and ':'
// give 0xba. Shifted digits go back to their digit, '!' to 0x31 and ')' to 0x30. The pairs follow
// the US layout whatever keyboard is attached.
TEST(VirtualKeys, SymbolsMapToTheKeyThatTypesThemOnAUsLayout) {
  const struct {
    char symbol;
    std::uint32_t virtual_key;
  } cases[] = {
      {';', 0xba}, {':', 0xba}, {'=', 0xbb},  {'+', 0xbb}, {',', 0xbc}, {'<', 0xbc}, {'-', 0xbd},
      {'_', 0xbd}, {'.', 0xbe}, {'>', 0xbe},  {'/', 0xbf}, {'?', 0xbf}, {'`', 0xc0}, {'~', 0xc0},
      {'[', 0xdb}, {'{', 0xdb}, {'\\', 0xdc}, {'|', 0xdc}, {']', 0xdd}, {'}', 0xdd}, {'\'', 0xde},
      {'"', 0xde}, {')', 0x30}, {'!', 0x31},  {'@', 0x32}, {'#', 0x33}, {'$', 0x34}, {'%', 0x35},
      {'^', 0x36}, {'&', 0x37}, {'*', 0x38},  {'(', 0x39},
  };
  for (const auto& c : cases) {
    // Printable ASCII key values are the characters themselves.
    EXPECT_EQ(windows_virtual_key(static_cast<std::uint32_t>(c.symbol)), c.virtual_key)
        << "'" << c.symbol << "'";
  }
}

// Zero stands for no mapping, and callers have to tell it from a real code. The rows sit close to
// mapped values: 0xffd6 is one past F24, 0xffed is one past Super_R, and 0xe9 shares its low byte
// with Alt_L at 0xffe9. The whole value must therefore be compared, not just a part of it.
TEST(VirtualKeys, KeysWithoutAWindowsCodeGiveZero) {
  const struct {
    const char* name;
    std::uint32_t keyval;
  } cases[] = {
      {"no key", 0},
      {"VoidSymbol", 0xffffff},
      {"F25, past the last Windows function key", 0xffd6},
      {"eacute, a Latin-1 letter", 0xe9},
      {"dead_acute", 0xfe51},
      {"Hyper_L", 0xffed},
      {"a Unicode key value (U+20AC)", 0x10020ac},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows_virtual_key(c.keyval), 0u) << c.name;
  }
}

}  // namespace
}  // namespace velmoria::platform
