// Running an installation script and passing every line it writes to the page.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build/build_cancellation.hpp"
#include "platform/event_sink.hpp"
#include "platform/process.hpp"

namespace velmoria::build {

inline constexpr std::string_view build_log_event = "build-log";
inline constexpr std::string_view stderr_prefix = "[stderr] ";

// PowerShell's own arguments, before the script path.
inline constexpr std::string_view powershell_fixed_arguments[] = {
    "-NoLogo", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File"};

// `<base folder>/scripts/<script name>`, joined by the platform's rules.
std::filesystem::path script_path(const std::filesystem::path& base_folder,
                                  std::string_view script_name);

// Runs one installation script with PowerShell in `base_folder`, sending each
// line it writes (either stream) to the shell as a "build-log" event while it
// runs. Returns once the script has ended and both of its streams are drained,
// so every line has been sent before the caller's next event. A stream that
// could not be read to its end fails a run that would otherwise succeed
// ("Failed to read the output of <script>: standard error: ..."): its last
// lines were lost. With a cancellation, the script runs in a process group of
// its own, which a cancel ends with everything the script started.
std::expected<void, std::string> run_script(const std::filesystem::path& base_folder,
                                            const std::shared_ptr<platform::EventSink>& shell,
                                            std::string_view script_name,
                                            const std::vector<std::string>& script_arguments,
                                            BuildCancellation* cancellation = nullptr);

// The lines of one output stream, taken piece by piece as it is read: each
// line is sent, `prefix` in front, as a "build-log" event as soon as its LF
// arrives. Lines end at LF (one CR before it is dropped); a line that is not
// valid UTF-8 is dropped whole; at the end of the stream the bytes after the
// last LF form a last line.
class StreamLines {
 public:
  StreamLines(std::shared_ptr<platform::EventSink> shell, std::string_view prefix)
      : shell_(std::move(shell)), prefix_(prefix) {}
  void take(std::string_view piece);
  // The end of the stream.
  void finish();

 private:
  std::shared_ptr<platform::EventSink> shell_;
  std::string_view prefix_;
  // The start of a line whose LF has not arrived yet.
  std::string pending_;
};

}  // namespace velmoria::build
