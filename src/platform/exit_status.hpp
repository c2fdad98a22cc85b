// How a child process ended (an exit code, or a signal on POSIX), and its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmoria::platform {

// How a child process ended. On Windows every end is an exit code (32 bits);
// on POSIX a child can also be ended by a signal, which has no exit code.
struct ExitStatus {
  enum class Kind { exited, signaled };
  Kind kind = Kind::exited;
  std::uint32_t code = 0;  // exit code when kind == exited
  int signal = 0;          // signal number when kind == signaled

  static ExitStatus exited(std::uint32_t exit_code) { return {Kind::exited, exit_code, 0}; }
  static ExitStatus signaled(int signal_number) { return {Kind::signaled, 0, signal_number}; }
  bool success() const { return kind == Kind::exited && code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// "exit code: 1"; "exit code: 0xc0000005" when bit 31 is set (a Windows NTSTATUS);
// "signal: 9 (SIGKILL)" for a child ended by a signal.
std::string exit_status_text(const ExitStatus& status);

// The signal's short name without "SIG" ("KILL" for 9), std::nullopt when the
// system has none for it (and always on Windows, which has no signals).
std::optional<std::string> signal_abbreviation(int signal_number);

}  // namespace velmoria::platform
