/*
 * Translates a GDK key value into the Windows virtual-key code of the key that carries that symbol
 * on a US layout. Runs of consecutive values (letters, digits, function keys, keypad digits) are
 * converted by offset, and the remaining values go through a switch. Shifted and unshifted symbols
 * of one key give the same code, so the result names a key and not a character. The function keeps
 * no state and returns 0 for a value it has no entry for.
 */
#include "platform/gtk/virtual_keys.hpp"

#include <gdk/gdkkeysyms.h>

namespace velmoria::platform {
namespace {

// Windows virtual-key codes (WinUser.h).
enum : std::uint32_t {
  vk_cancel = 0x03,
  vk_back = 0x08,
  vk_tab = 0x09,
  vk_clear = 0x0C,
  vk_return = 0x0D,
  vk_shift = 0x10,
  vk_control = 0x11,
  vk_menu = 0x12,
  vk_pause = 0x13,
  vk_capital = 0x14,
  vk_escape = 0x1B,
  vk_space = 0x20,
  vk_prior = 0x21,
  vk_next = 0x22,
  vk_end = 0x23,
  vk_home = 0x24,
  vk_left = 0x25,
  vk_up = 0x26,
  vk_right = 0x27,
  vk_down = 0x28,
  vk_snapshot = 0x2C,
  vk_insert = 0x2D,
  vk_delete = 0x2E,
  // Only the first code of a run is named, and the function adds the offset: this one covers 0x30
  // to 0x39, vk_a up to 0x5A, vk_numpad0 up to 0x69 and vk_f1 up to 0x87 (F24).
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

std::uint32_t windows_virtual_key(std::uint32_t gdk_keyval) {
  // GDK has separate values for "b" and "B", while Windows has one code per letter key, so this
  // range and the next both give 0x42 for them.
  if (gdk_keyval >= GDK_KEY_a && gdk_keyval <= GDK_KEY_z)
    return vk_a + (gdk_keyval - GDK_KEY_a);
  if (gdk_keyval >= GDK_KEY_A && gdk_keyval <= GDK_KEY_Z)
    return vk_a + (gdk_keyval - GDK_KEY_A);
  if (gdk_keyval >= GDK_KEY_0 && gdk_keyval <= GDK_KEY_9)
    return vk_0 + (gdk_keyval - GDK_KEY_0);
  // The function-key values are consecutive in GDK as well, so F5 becomes 0x70 + 4 = 0x74.
  if (gdk_keyval >= GDK_KEY_F1 && gdk_keyval <= GDK_KEY_F24)
    return vk_f1 + (gdk_keyval - GDK_KEY_F1);
  // Keypad digits have these values only while Num Lock is in effect; otherwise the same keys
  // arrive as KP_Left, KP_Home and so on, which the switch handles.
  if (gdk_keyval >= GDK_KEY_KP_0 && gdk_keyval <= GDK_KEY_KP_9)
    return vk_numpad0 + (gdk_keyval - GDK_KEY_KP_0);

  switch (gdk_keyval) {
    // The digit keys' shifted symbols on a US layout.
    case GDK_KEY_parenright:
      return vk_0;
    // The offset is the digit printed on the key: "%" sits on 5 and gives 0x35.
    case GDK_KEY_exclam:
      return vk_0 + 1;
    case GDK_KEY_at:
      return vk_0 + 2;
    case GDK_KEY_numbersign:
      return vk_0 + 3;
    case GDK_KEY_dollar:
      return vk_0 + 4;
    case GDK_KEY_percent:
      return vk_0 + 5;
    case GDK_KEY_asciicircum:
      return vk_0 + 6;
    case GDK_KEY_ampersand:
      return vk_0 + 7;
    case GDK_KEY_asterisk:
      return vk_0 + 8;
    case GDK_KEY_parenleft:
      return vk_0 + 9;

    // A keypad navigation key shares the code of its dedicated twin, so the result no longer tells
    // which of the two was pressed.
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return vk_left;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return vk_up;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return vk_right;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return vk_down;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return vk_home;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return vk_end;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return vk_prior;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return vk_next;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return vk_insert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return vk_delete;
    // The keypad's 5 with Num Lock off.
    case GDK_KEY_KP_Begin:
    case GDK_KEY_Clear:
      return vk_clear;

    case GDK_KEY_BackSpace:
      return vk_back;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
    case GDK_KEY_KP_Tab:
      return vk_tab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return vk_return;
    case GDK_KEY_Escape:
      return vk_escape;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return vk_space;

    // Left and right fold into one code for Shift, Control and Alt. The Super keys below keep
    // their sides, because Windows has no side-neutral code for them.
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return vk_shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return vk_control;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_ISO_Level3_Shift:  // right Alt on layouts that make it AltGr
      return vk_menu;
    case GDK_KEY_Super_L:
      return vk_lwin;
    case GDK_KEY_Super_R:
      return vk_rwin;
    case GDK_KEY_Menu:
      return vk_apps;
    case GDK_KEY_Caps_Lock:
      return vk_capital;
    case GDK_KEY_Num_Lock:
      return vk_numlock;
    case GDK_KEY_Scroll_Lock:
      return vk_scroll;
    case GDK_KEY_Pause:
      return vk_pause;
    case GDK_KEY_Break:  // Control+Pause
      return vk_cancel;
    case GDK_KEY_Print:
    case GDK_KEY_Sys_Req:  // Alt+Print
      return vk_snapshot;

    // Keypad operators keep codes of their own: KP_Add gives 0x6B, while "+" from the main block
    // gives 0xBB.
    case GDK_KEY_KP_Multiply:
      return vk_multiply;
    case GDK_KEY_KP_Add:
      return vk_add;
    case GDK_KEY_KP_Separator:
      return vk_separator;
    case GDK_KEY_KP_Subtract:
      return vk_subtract;
    case GDK_KEY_KP_Decimal:
      return vk_decimal;
    case GDK_KEY_KP_Divide:
      return vk_divide;

    // Punctuation is matched by symbol and not by physical position. On a layout where "/" is
    // typed as Shift+7, the result is still 0xBF and not the code of the 7 key.
    case GDK_KEY_semicolon:
    case GDK_KEY_colon:
      return vk_oem_1;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return vk_oem_plus;
    case GDK_KEY_comma:
    case GDK_KEY_less:
      return vk_oem_comma;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return vk_oem_minus;
    case GDK_KEY_period:
    case GDK_KEY_greater:
      return vk_oem_period;
    case GDK_KEY_slash:
    case GDK_KEY_question:
      return vk_oem_2;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde:
      return vk_oem_3;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft:
      return vk_oem_4;
    case GDK_KEY_backslash:
    case GDK_KEY_bar:
      return vk_oem_5;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright:
      return vk_oem_6;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl:
      return vk_oem_7;
    default:
      // No key above has the code 0, so it can stand for "no match"; accented letters such as
      // GDK_KEY_eacute end here.
      return 0;
  }
}

}  // namespace velmoria::platform
