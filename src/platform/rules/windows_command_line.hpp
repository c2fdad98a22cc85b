// Windows command-line quoting, portable so that both systems test it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::platform {

// Quotes one argument by the standard Windows rules (the ones CommandLineToArgvW
// and the C runtime undo): an argument with no blank, tab, newline, vertical tab
// or quote is left as it is (an empty one becomes ""); otherwise it is enclosed in
// quotes, each quote is escaped with a backslash, and backslashes are doubled
// where they precede a quote or the closing quote.
std::string quote_windows_argument(std::string_view argument);

// The same escaping, with the argument enclosed in quotes only when it is
// empty or holds one of `enclose_on`. Quotes in an argument left unenclosed
// are still escaped, so it reads back the same.
std::string quote_windows_argument(std::string_view argument, std::string_view enclose_on);

// The program followed by every argument, each quoted as above, separated by
// single blanks: the lpCommandLine of CreateProcessW.
std::string build_windows_command_line(std::string_view program,
                                       const std::vector<std::string>& arguments);

}  // namespace velmoria::platform
