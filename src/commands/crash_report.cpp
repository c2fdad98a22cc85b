// The crash report after a web process failure: the system's recent error events into the log.
#include "commands/crash_report.hpp"
#include "commands/child_output.hpp"

#include <chrono>

#include "platform/rules/utf8.hpp"
#include "platform/system.hpp"

namespace velmoria::commands {
namespace {}  // namespace

platform::SpawnRequest crash_event_query_request() {
  platform::SpawnRequest request;
  request.program = "wevtutil";
  request.arguments = {"qe",   "Application", "/q:" + std::string(crash_event_query),
                       "/c:6", "/rd:true",    "/f:text"};
  request.stdin_stream = platform::Stdio::null();
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  request.creation_flags = platform::create_no_window;
  return request;
}

std::vector<std::string> crash_event_records(std::string_view output) {
  const std::string text = platform::lossy_utf8(output);
  std::vector<std::string> records;
  // Both rest and line are views into text, so text has to outlive the loop. Blank lines do not
  // use up the limit: "a\r\n\r\nb" gives two records.
  std::string_view rest = text;
  while (!rest.empty() && records.size() < crash_event_line_limit) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline takes all that is left and ends the loop. Without this case
    // npos + 1 would wrap to 0 and the same text would be read again.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    line = platform::trim_white_space(line);
    if (!line.empty())
      records.push_back(std::string(crash_event_prefix) + std::string(line));
  }
  if (records.empty())
    records.emplace_back(no_crash_events_record);
  return records;
}

std::string local_app_data_record(std::string_view local_app_data) {
  return std::string(crash_event_prefix) + "LOCALAPPDATA=" + std::string(local_app_data) +
         " (check <identifier>\\EBWebView for logs/Crashpad dumps)";
}

void report_crash_events(const diagnostics::ProcessEffects& effects) {
  effects.sleep(std::chrono::seconds(3));
  if (auto output = run_for_output(crash_event_query_request(), "crash report stderr")) {
    for (const auto& record : crash_event_records(*output))
      effects.log(record);
  } else {
    effects.log(std::string(crash_event_prefix) + "wevtutil failed: " + output.error());
  }
  if (const auto local_app_data = platform::get_env("LOCALAPPDATA"))
    effects.log(local_app_data_record(*local_app_data));
}

}  // namespace velmoria::commands
