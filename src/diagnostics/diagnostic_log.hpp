// The diagnostic log's records (MAIN, NATIVE, JS), written only in diagnostic mode.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmoria::diagnostics {

inline constexpr std::string_view main_tag = "MAIN";
inline constexpr std::string_view native_tag = "NATIVE";
inline constexpr std::string_view page_tag = "JS";

// One command-line argument that switches diagnostic mode on: "-dev", "--dev",
// "-debug" or "--debug", ASCII letter case ignored.
bool is_diagnostic_switch(std::string_view argument);

// True when any of the process's arguments (program path included) is a
// diagnostic switch. Re-reads the command line on every call.
bool is_diagnostic_mode();

// "launcher-debug.log" in the executable's folder, or the bare relative name
// when the executable's path or its parent folder is unknown.
std::filesystem::path log_file_path(const std::optional<std::filesystem::path>& executable);

// "[YYYY-MM-DD HH:MM:SS.mmm] [TAG] message\n" in local time, milliseconds truncated.
std::string format_record(std::chrono::system_clock::time_point when, std::string_view tag,
                          std::string_view message);

// Appends one record to the file in a single write, creating the file when
// needed. Failures are dropped: the log never disturbs the launcher.
void append_record(const std::filesystem::path& file, std::string_view tag,
                   std::string_view message);

// The three writers: one record each, only in diagnostic mode. Every record's
// text goes through log_text: controls and the characters that reorder text
// are written visibly and a record holds at most record_text_limit bytes of
// it, since the launcher's own records carry outside text too (paths, a
// child's output, the web engine's messages).
void log_main(std::string_view message);
void log_native(std::string_view message);
// The page's records keep to one line each: its line feeds are written as
// "\n" too, so no page can forge a record.
void log_page(std::string_view message);

}  // namespace velmoria::diagnostics
