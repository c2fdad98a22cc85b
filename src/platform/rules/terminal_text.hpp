// Terminal output reduced to the plain text a terminal would leave on screen.
#pragma once

#include <string>
#include <string_view>

namespace velmoria::platform {

// The text without escape and control sequences (CSI such as colours, OSC such
// as window titles and hyperlinks, the other ESC and C1 forms, C0 controls but
// tab and line feed, DEL), with "\r\n" taken as a line break and a line
// redrawn after a lone carriage return kept in its last state only.
// Sequences cut off at the end of the text are dropped.
std::string plain_terminal_text(std::string_view text);

}  // namespace velmoria::platform
