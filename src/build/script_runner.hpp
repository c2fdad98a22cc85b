#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "build/build_cancellation.hpp"
#include "platform/event_sink.hpp"
#include "platform/process.hpp"

namespace velmoria::build {

inline constexpr std::string_view build_log_event = "build-log";
inline constexpr std::string_view stderr_prefix = "[stderr] ";
inline constexpr std::size_t stream_buffer_size = 8 * 1024;

// PowerShell's own arguments, before the script path.
inline constexpr std::string_view powershell_fixed_arguments[] = {
    "-NoLogo", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File"};

// `<base folder>/scripts/<script name>`, joined by the platform's rules.
std::filesystem::path script_path(const std::filesystem::path& base_folder,
                                  std::string_view script_name);

// Runs one installation script with PowerShell in `base_folder`, sending each
// line it writes (either stream) to the shell as a "build-log" event while it
// runs. Returns once the script has ended and both of its streams are drained,
// so every line has been sent before the caller's next event. With a
// cancellation, the script runs in a process group of its own, which a cancel
// ends with everything the script started.
std::expected<void, std::string> run_script(const std::filesystem::path& base_folder,
                                            const std::shared_ptr<platform::EventSink>& shell,
                                            std::string_view script_name,
                                            const std::vector<std::string>& script_arguments,
                                            BuildCancellation* cancellation = nullptr);

// Reads the stream to its end and sends every line, `prefix` in front, as a
// "build-log" event. Lines end at LF (one CR before it is dropped); a line that
// is not valid UTF-8 is dropped whole. A read error ends the stream like its end
// does. Closes the stream when done.
void stream_lines(std::shared_ptr<platform::EventSink> shell, platform::PipeReader& stream,
                  std::string_view prefix);

}  // namespace velmoria::build
