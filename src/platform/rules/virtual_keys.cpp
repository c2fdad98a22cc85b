// The table from X keysyms to Windows virtual-key codes.
#include "platform/rules/virtual_keys.hpp"

namespace velmoria::platform {
namespace {

// The X keysyms the mapping reads, as keysymdef.h names them (GDK's key values
// are these).
constexpr std::uint32_t key_space = 0x0020;
constexpr std::uint32_t key_exclam = 0x0021;
constexpr std::uint32_t key_quotedbl = 0x0022;
constexpr std::uint32_t key_numbersign = 0x0023;
constexpr std::uint32_t key_dollar = 0x0024;
constexpr std::uint32_t key_percent = 0x0025;
constexpr std::uint32_t key_ampersand = 0x0026;
constexpr std::uint32_t key_apostrophe = 0x0027;
constexpr std::uint32_t key_parenleft = 0x0028;
constexpr std::uint32_t key_parenright = 0x0029;
constexpr std::uint32_t key_asterisk = 0x002a;
constexpr std::uint32_t key_plus = 0x002b;
constexpr std::uint32_t key_comma = 0x002c;
constexpr std::uint32_t key_minus = 0x002d;
constexpr std::uint32_t key_period = 0x002e;
constexpr std::uint32_t key_slash = 0x002f;
// Digits, letters, function keys and keypad digits are named by the ends of their ranges;
// windows_virtual_key gets the values between by subtraction.
constexpr std::uint32_t key_0 = 0x0030;
constexpr std::uint32_t key_9 = 0x0039;
constexpr std::uint32_t key_colon = 0x003a;
constexpr std::uint32_t key_semicolon = 0x003b;
constexpr std::uint32_t key_less = 0x003c;
constexpr std::uint32_t key_equal = 0x003d;
constexpr std::uint32_t key_greater = 0x003e;
constexpr std::uint32_t key_question = 0x003f;
constexpr std::uint32_t key_at = 0x0040;
constexpr std::uint32_t key_A = 0x0041;
constexpr std::uint32_t key_Z = 0x005a;
constexpr std::uint32_t key_bracketleft = 0x005b;
constexpr std::uint32_t key_backslash = 0x005c;
constexpr std::uint32_t key_bracketright = 0x005d;
constexpr std::uint32_t key_asciicircum = 0x005e;
constexpr std::uint32_t key_underscore = 0x005f;
constexpr std::uint32_t key_grave = 0x0060;
constexpr std::uint32_t key_a = 0x0061;
constexpr std::uint32_t key_z = 0x007a;
constexpr std::uint32_t key_braceleft = 0x007b;
constexpr std::uint32_t key_bar = 0x007c;
constexpr std::uint32_t key_braceright = 0x007d;
constexpr std::uint32_t key_asciitilde = 0x007e;
constexpr std::uint32_t key_ISO_Level3_Shift = 0xfe03;
// X has a keysym of its own for a Tab typed with Shift.
constexpr std::uint32_t key_ISO_Left_Tab = 0xfe20;
constexpr std::uint32_t key_BackSpace = 0xff08;
constexpr std::uint32_t key_Tab = 0xff09;
constexpr std::uint32_t key_Clear = 0xff0b;
constexpr std::uint32_t key_Return = 0xff0d;
constexpr std::uint32_t key_Pause = 0xff13;
constexpr std::uint32_t key_Scroll_Lock = 0xff14;
constexpr std::uint32_t key_Sys_Req = 0xff15;
constexpr std::uint32_t key_Escape = 0xff1b;
constexpr std::uint32_t key_Home = 0xff50;
constexpr std::uint32_t key_Left = 0xff51;
constexpr std::uint32_t key_Up = 0xff52;
constexpr std::uint32_t key_Right = 0xff53;
constexpr std::uint32_t key_Down = 0xff54;
constexpr std::uint32_t key_Page_Up = 0xff55;
constexpr std::uint32_t key_Page_Down = 0xff56;
constexpr std::uint32_t key_End = 0xff57;
constexpr std::uint32_t key_Print = 0xff61;
constexpr std::uint32_t key_Insert = 0xff63;
constexpr std::uint32_t key_Menu = 0xff67;
constexpr std::uint32_t key_Break = 0xff6b;
constexpr std::uint32_t key_Num_Lock = 0xff7f;
constexpr std::uint32_t key_KP_Space = 0xff80;
constexpr std::uint32_t key_KP_Tab = 0xff89;
constexpr std::uint32_t key_KP_Enter = 0xff8d;
// The keypad's navigation keysyms, from here to key_KP_Delete, are separate from those of the main
// navigation keys and have to be listed beside them in the switch.
constexpr std::uint32_t key_KP_Home = 0xff95;
constexpr std::uint32_t key_KP_Left = 0xff96;
constexpr std::uint32_t key_KP_Up = 0xff97;
constexpr std::uint32_t key_KP_Right = 0xff98;
constexpr std::uint32_t key_KP_Down = 0xff99;
constexpr std::uint32_t key_KP_Page_Up = 0xff9a;
constexpr std::uint32_t key_KP_Page_Down = 0xff9b;
constexpr std::uint32_t key_KP_End = 0xff9c;
constexpr std::uint32_t key_KP_Begin = 0xff9d;
constexpr std::uint32_t key_KP_Insert = 0xff9e;
constexpr std::uint32_t key_KP_Delete = 0xff9f;
constexpr std::uint32_t key_KP_Multiply = 0xffaa;
constexpr std::uint32_t key_KP_Add = 0xffab;
constexpr std::uint32_t key_KP_Separator = 0xffac;
constexpr std::uint32_t key_KP_Subtract = 0xffad;
constexpr std::uint32_t key_KP_Decimal = 0xffae;
constexpr std::uint32_t key_KP_Divide = 0xffaf;
constexpr std::uint32_t key_KP_0 = 0xffb0;
constexpr std::uint32_t key_KP_9 = 0xffb9;
// F1 to F24 are consecutive in both numberings, 24 values each, so one offset serves them all.
constexpr std::uint32_t key_F1 = 0xffbe;
constexpr std::uint32_t key_F24 = 0xffd5;
constexpr std::uint32_t key_Shift_L = 0xffe1;
constexpr std::uint32_t key_Shift_R = 0xffe2;
constexpr std::uint32_t key_Control_L = 0xffe3;
constexpr std::uint32_t key_Control_R = 0xffe4;
constexpr std::uint32_t key_Caps_Lock = 0xffe5;
constexpr std::uint32_t key_Alt_L = 0xffe9;
constexpr std::uint32_t key_Alt_R = 0xffea;
constexpr std::uint32_t key_Super_L = 0xffeb;
constexpr std::uint32_t key_Super_R = 0xffec;
constexpr std::uint32_t key_Delete = 0xffff;

// Windows virtual-key codes (WinUser.h).
enum : std::uint32_t {
  vk_cancel = 0x03,
  vk_back = 0x08,
  vk_tab = 0x09,
  vk_clear = 0x0C,
  vk_return = 0x0D,
  // Shift, Control and Alt use the codes that do not tell left from right.
  vk_shift = 0x10,
  vk_control = 0x11,
  // Windows calls the Alt key "menu"; the key that opens a context menu is vk_apps.
  vk_menu = 0x12,
  vk_pause = 0x13,
  vk_capital = 0x14,
  vk_escape = 0x1B,
  vk_space = 0x20,
  // Page Up is "prior" and Page Down is "next" in Windows' naming.
  vk_prior = 0x21,
  vk_next = 0x22,
  vk_end = 0x23,
  vk_home = 0x24,
  vk_left = 0x25,
  vk_up = 0x26,
  vk_right = 0x27,
  vk_down = 0x28,
  // The Print Screen key.
  vk_snapshot = 0x2C,
  vk_insert = 0x2D,
  vk_delete = 0x2E,
  // The codes of the digit and letter keys equal the ASCII codes of "0" to "9" and "A" to "Z", and
  // the ranges rely on that order.
  vk_0 = 0x30,
  vk_a = 0x41,
  vk_lwin = 0x5B,
  vk_rwin = 0x5C,
  vk_apps = 0x5D,
  vk_numpad0 = 0x60,
  vk_multiply = 0x6A,
  vk_add = 0x6B,
  vk_separator = 0x6C,
  vk_subtract = 0x6D,
  vk_decimal = 0x6E,
  vk_divide = 0x6F,
  vk_f1 = 0x70,
  vk_numlock = 0x90,
  vk_scroll = 0x91,
  // The characters beside the vk_oem codes are those of a US keyboard; other layouts may put
  // different ones on the same codes.
  vk_oem_1 = 0xBA,       // ;:
  vk_oem_plus = 0xBB,    // =+
  vk_oem_comma = 0xBC,   // ,<
  vk_oem_minus = 0xBD,   // -_
  vk_oem_period = 0xBE,  // .>
  vk_oem_2 = 0xBF,       // /?
  vk_oem_3 = 0xC0,       // `~
  vk_oem_4 = 0xDB,       // [{
  vk_oem_5 = 0xDC,       // \|
  vk_oem_6 = 0xDD,       // ]}
  vk_oem_7 = 0xDE,       // '"
};

}  // namespace

// A keysym names the symbol typed, while a virtual key names the key pressed, so several keysyms
// may lead to one code. The consecutive ranges are worked out by offset first, and the switch
// handles the rest one by one. Shift state is not part of the result, so a caller that needs it
// must take it from elsewhere.
std::uint32_t windows_virtual_key(std::uint32_t keysym_value) {
  // "c" is 0x63, 2 past "a", and gives 0x41 + 2 = 0x43.
  if (keysym_value >= key_a && keysym_value <= key_z)
    return vk_a + (keysym_value - key_a);
  // Upper case gives the same codes as lower case: "C" is 0x43 here too.
  if (keysym_value >= key_A && keysym_value <= key_Z)
    return vk_a + (keysym_value - key_A);
  if (keysym_value >= key_0 && keysym_value <= key_9)
    return vk_0 + (keysym_value - key_0);
  // F5 is 0xffc2, 4 past F1, and gives 0x70 + 4 = 0x74.
  if (keysym_value >= key_F1 && keysym_value <= key_F24)
    return vk_f1 + (keysym_value - key_F1);
  // Keypad digits stay apart from the main row: keypad 7 gives 0x67, the main 7 gives 0x37.
  if (keysym_value >= key_KP_0 && keysym_value <= key_KP_9)
    return vk_numpad0 + (keysym_value - key_KP_0);

  switch (keysym_value) {
    // The digit keys' shifted symbols on a US layout.
    case key_parenright:
      return vk_0;
    // "!" is typed with the 1 key, so it must give 0x31 just as "1" does. The offset added to vk_0
    // is the digit on that key.
    case key_exclam:
      return vk_0 + 1;
    case key_at:
      return vk_0 + 2;
    case key_numbersign:
      return vk_0 + 3;
    case key_dollar:
      return vk_0 + 4;
    case key_percent:
      return vk_0 + 5;
    case key_asciicircum:
      return vk_0 + 6;
    case key_ampersand:
      return vk_0 + 7;
    // The asterisk of the main keys; the keypad's has its own keysym and gives vk_multiply.
    case key_asterisk:
      return vk_0 + 8;
    case key_parenleft:
      return vk_0 + 9;

    // From here to Delete, the keypad's keys share the code of their main counterparts, so the
    // result does not tell which of the two was pressed.
    case key_Left:
    case key_KP_Left:
      return vk_left;
    case key_Up:
    case key_KP_Up:
      return vk_up;
    case key_Right:
    case key_KP_Right:
      return vk_right;
    case key_Down:
    case key_KP_Down:
      return vk_down;
    case key_Home:
    case key_KP_Home:
      return vk_home;
    case key_End:
    case key_KP_End:
      return vk_end;
    case key_Page_Up:
    case key_KP_Page_Up:
      return vk_prior;
    case key_Page_Down:
    case key_KP_Page_Down:
      return vk_next;
    case key_Insert:
    case key_KP_Insert:
      return vk_insert;
    case key_Delete:
    case key_KP_Delete:
      return vk_delete;
    // The keypad's 5 with Num Lock off.
    case key_KP_Begin:
    case key_Clear:
      return vk_clear;

    case key_BackSpace:
      return vk_back;
    case key_Tab:
    // Without this case Shift+Tab would fall to the default and give 0.
    case key_ISO_Left_Tab:  // Shift+Tab
    case key_KP_Tab:
      return vk_tab;
    case key_Return:
    // Windows has one code for both Enter keys.
    case key_KP_Enter:
      return vk_return;
    case key_Escape:
      return vk_escape;
    case key_space:
    case key_KP_Space:
      return vk_space;

    // Left and right are folded together for Shift, Control and Alt.
    case key_Shift_L:
    case key_Shift_R:
      return vk_shift;
    case key_Control_L:
    case key_Control_R:
      return vk_control;
    case key_Alt_L:
    case key_Alt_R:
    // AltGr is reported as plain Alt, with nothing here to mark it as a different key.
    case key_ISO_Level3_Shift:  // right Alt on layouts that make it AltGr
      return vk_menu;
    // The Windows keys keep their side, as Windows has no common code for the two.
    case key_Super_L:
      return vk_lwin;
    case key_Super_R:
      return vk_rwin;
    // Despite the similar name this must not become vk_menu, which is Alt.
    case key_Menu:
      return vk_apps;
    case key_Caps_Lock:
      return vk_capital;
    case key_Num_Lock:
      return vk_numlock;
    case key_Scroll_Lock:
      return vk_scroll;
    case key_Pause:
      return vk_pause;
    // X reports the Pause key under a second keysym when Control is held, and Windows likewise has
    // a separate code for it.
    case key_Break:  // Control+Pause
      return vk_cancel;
    case key_Print:
    case key_Sys_Req:  // Alt+Print
      return vk_snapshot;

    // Keypad operators have codes of their own: the keypad's plus gives 0x6B, while "+" from the
    // main keys gives 0xBB.
    case key_KP_Multiply:
      return vk_multiply;
    case key_KP_Add:
      return vk_add;
    case key_KP_Separator:
      return vk_separator;
    case key_KP_Subtract:
      return vk_subtract;
    // The decimal key as a character; as Delete it arrives as key_KP_Delete and gives vk_delete.
    case key_KP_Decimal:
      return vk_decimal;
    case key_KP_Divide:
      return vk_divide;

    // Each pair from here on is the plain and the shifted symbol of one US key, so ";" and ":"
    // both give 0xBA whether or not Shift was held.
    case key_semicolon:
    case key_colon:
      return vk_oem_1;
    case key_equal:
    // The Windows name comes from the plus sign, though on a US keyboard that is the shifted
    // symbol of the "=" key.
    case key_plus:
      return vk_oem_plus;
    case key_comma:
    case key_less:
      return vk_oem_comma;
    case key_minus:
    case key_underscore:
      return vk_oem_minus;
    case key_period:
    case key_greater:
      return vk_oem_period;
    case key_slash:
    case key_question:
      return vk_oem_2;
    case key_grave:
    case key_asciitilde:
      return vk_oem_3;
    case key_bracketleft:
    case key_braceleft:
      return vk_oem_4;
    case key_backslash:
    case key_bar:
      return vk_oem_5;
    case key_bracketright:
    case key_braceright:
      return vk_oem_6;
    case key_apostrophe:
    case key_quotedbl:
      return vk_oem_7;
    default:
      // No virtual key has the code 0, so it can stand for "no match". Symbols outside the table,
      // such as an accented letter, end here.
      return 0;
  }
}

}  // namespace velmoria::platform
