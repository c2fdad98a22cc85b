// What the build tests share: readable events, case names, polling.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "build/script_runner.hpp"
#include "support/recording_event_sink.hpp"

namespace velmoria::testing {

// Readable events in failure messages.
inline void PrintTo(const RecordingEventSink::Event& event, std::ostream* os) {
  *os << event.name << ' ' << event.payload.dump();
}

// Names a parameterised case by its `name` member.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& test) {
  return test.param.name;
}

// Polls until the condition holds; false when the generous deadline passes first.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::vector<std::string> log_lines(const RecordingEventSink& sink) {
  std::vector<std::string> lines;
  for (const auto& event : sink.events()) {
    if (event.name == build::build_log_event)
      lines.push_back(event.payload.get<std::string>());
  }
  return lines;
}

inline bool is_stderr_line(const std::string& line) {
  return line.starts_with(build::stderr_prefix);
}

// The lines of one stream, in the order they arrived; the streams' lines may
// interleave in any way, each stream's own order is kept.
inline std::vector<std::string> stream_lines_of(const RecordingEventSink& sink, bool from_stderr) {
  std::vector<std::string> lines;
  for (auto& line : log_lines(sink)) {
    if (is_stderr_line(line) == from_stderr)
      lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace velmoria::testing
