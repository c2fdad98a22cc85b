// The text of a log record: what is escaped and where a message is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmoria::diagnostics {

// The most bytes of message text one record holds; the rest is left out.
inline constexpr std::size_t record_text_limit = 4096;

// Whether a message's line feeds start continuation lines (the launcher's own
// records, such as a panic's description) or are written as "\n" (text from
// the page, which must keep to its one line).
enum class LineFeeds { kept, escaped };

// `message` as a record carries it: safe to show in a terminal or an editor,
// and unable to reorder or hide the text around it. Tab stays as it is.
// Written in a visible form instead:
//   line feed "\n" (unless kept) and carriage return "\r";
//   the other C0 controls and DEL as "\x" and two lower-case hex digits
//   ("\x1b", "\x00", "\x7f"), as is each byte that is not part of well-formed
//   UTF-8, so the record stays UTF-8;
//   the C1 controls (U+0080-U+009F, NEL among them), the line and paragraph
//   separators U+2028 and U+2029, and the bidirectional controls (U+061C,
//   U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as "\u" and four lower-case
//   hex digits ("\u0085", "\u202e").
// A backslash is written as it is: a message that itself holds the text
// "\x1b" reads the same as one that held ESC, but neither does anything.
// When the written text would pass `limit` bytes it ends before the escape or
// character that would pass it (never inside a UTF-8 sequence), followed by
// " [N bytes left out]" (" [1 byte left out]"), N counting the message's own
// bytes that were not written.
std::string log_text(std::string_view message, LineFeeds line_feeds,
                     std::size_t limit = record_text_limit);

}  // namespace velmoria::diagnostics
