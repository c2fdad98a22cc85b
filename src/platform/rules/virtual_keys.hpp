// Windows virtual-key codes for GDK's key values, so key records read alike on both systems.
#pragma once

#include <cstdint>

namespace velmoria::platform {

// The Windows virtual-key code of an X keysym (the key values of GDK and of
// every X and Wayland toolkit), so key records read as they do on Windows; 0
// for a key that has none here. Pure: the keysyms are the standard's numbers.
//
// A keysym is what the key types, not where it sits, so a shifted symbol
// maps to the key that types it on a US layout ('!' is the 1 key), as Windows
// reports the key, not the character. The modifiers map to the codes a key-down
// message carries, which do not tell left from right for Shift, Control and
// Alt (they do for the Windows keys).
std::uint32_t windows_virtual_key(std::uint32_t keysym_value);

}  // namespace velmoria::platform
