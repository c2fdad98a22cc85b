// The diagnostic log: the switch, the file beside the executable, one record per append.
#include "diagnostics/diagnostic_log.hpp"

#include <cstdio>

#include "diagnostics/log_text.hpp"
#include "platform/files.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"

namespace velmoria::diagnostics {
namespace {

// Appends time-stamped records to a log file when the process was started with one of the
// diagnostic switches, and does nothing otherwise. The three log functions differ in their tag and
// in how they treat line feeds, and all pass through here. The switch is tested first, so without
// it no path is looked up and no file touched. The message then goes through log_text,
// format_record and one append.
void write_if_diagnostic(std::string_view tag, std::string_view message, LineFeeds line_feeds) {
  if (!is_diagnostic_mode())
    return;
  const auto executable = platform::current_exe();
  append_record(log_file_path(executable ? std::optional(*executable) : std::nullopt), tag,
                log_text(message, line_feeds));
}

}  // namespace

// The whole argument has to match apart from ASCII case: "--DEV" counts, "--dev=1" does not.
bool is_diagnostic_switch(std::string_view argument) {
  for (std::string_view word : {"-dev", "--dev", "-debug", "--debug"}) {
    if (platform::equals_ignoring_ascii_case(argument, word))
      return true;
  }
  return false;
}

// Nothing is cached, so the command line is scanned again for every message logged.
bool is_diagnostic_mode() {
  for (const auto& argument : platform::command_line_arguments()) {
    if (is_diagnostic_switch(argument))
      return true;
  }
  return false;
}

std::filesystem::path log_file_path(const std::optional<std::filesystem::path>& executable) {
  const std::filesystem::path name = "launcher-debug.log";
  // Without a known folder the bare name is used, which resolves against the current directory.
  if (!executable || !executable->has_parent_path())
    return name;
  return executable->parent_path() / name;
}

std::string format_record(std::chrono::system_clock::time_point when, std::string_view tag,
                          std::string_view message) {
  using namespace std::chrono;
  const auto since_epoch = when.time_since_epoch();
  const auto whole_seconds = floor<seconds>(since_epoch);
  const auto millis = duration_cast<milliseconds>(since_epoch - whole_seconds).count();
  const platform::LocalTime local = platform::local_time(whole_seconds.count());
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.year, local.month,
                local.day, local.hour, local.minute, local.second, static_cast<int>(millis));
  std::string record;
  // The stamp takes 23 characters for a four-digit year, and the brackets, spaces and line feed 7,
  // so 32 covers the fixed part.
  record.reserve(message.size() + tag.size() + 32);
  record += '[';
  record += stamp;
  record += "] [";
  record += tag;
  record += "] ";
  record += message;
  record += '\n';
  return record;
}

// The time is taken at the call, and a failed append is dropped, so callers never learn that a
// record was lost.
void append_record(const std::filesystem::path& file, std::string_view tag,
                   std::string_view message) {
  (void)platform::append_to_file(file,
                                 format_record(std::chrono::system_clock::now(), tag, message));
}

void log_main(std::string_view message) {
  write_if_diagnostic(main_tag, message, LineFeeds::kept);
}
void log_native(std::string_view message) {
  write_if_diagnostic(native_tag, message, LineFeeds::kept);
}
// format_record adds the message as it stands, so a raw line feed would spread a record over
// several lines; page messages therefore ask for escaped ones.
void log_page(std::string_view message) {
  write_if_diagnostic(page_tag, message, LineFeeds::escaped);
}

}  // namespace velmoria::diagnostics
