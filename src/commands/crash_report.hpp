// The crash report a web process failure writes: the event log query and its records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/process_effects.hpp"
#include "platform/process.hpp"

namespace velmoria::commands {

// Error events (level 2) of the last two minutes.
inline constexpr std::string_view crash_event_query =
    "*[System[(Level=2) and TimeCreated[timediff(@SystemTime) <= 120000]]]";

inline constexpr std::string_view crash_event_prefix = "[CRASH_EVENT] ";
inline constexpr std::string_view no_crash_events_record =
    "[CRASH_EVENT] No Application error events found in last 2 minutes";

// Lines of the query's answer copied into the log at most.
inline constexpr std::size_t crash_event_line_limit = 121;

// wevtutil, asked for the six newest matching events as plain text, newest first.
platform::SpawnRequest crash_event_query_request();

// The records for the query's standard output: one per non-blank line, trimmed,
// at most crash_event_line_limit; the "no events" record when none is left.
std::vector<std::string> crash_event_records(std::string_view output);

// Where the web view keeps its logs and crash dumps. "<identifier>" is literal:
// the reader knows the application identifier, the record does not spell it.
std::string local_app_data_record(std::string_view local_app_data);

// Copies the recent Application error events into the diagnostic log. Runs on
// its own thread after a web view process failure; waits 3 s first so the
// failure's own events are in the event log by then. Only `effects.sleep` and
// `effects.log` are used.
void report_crash_events(
    const diagnostics::ProcessEffects& effects = diagnostics::system_process_effects());

}  // namespace velmoria::commands
