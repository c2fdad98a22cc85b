// Streams a build's worth of output through run_script and compares the wall
// time with the same producer piped into `wc -l`, measured in the same run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "build/script_runner.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// An odd number gives median() a true middle: nine sorted times are read at index 4, with four on
// either side.
constexpr int rounds = 9;
// Must equal line_count in bench/line_producer.cpp, since both checks in main compare against it.
constexpr unsigned long expected_lines = 200'000;

// Ignores what each event holds, so a round passes only if run_script emits exactly one event per
// produced line. The atomic counter stays right even if events come from several threads.
class CountingSink : public velmoria::platform::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override { ++lines; }
  std::atomic<unsigned long> lines{0};
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's list keeps its round order. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A throw-away installation whose "PowerShell" is the producer itself.
std::filesystem::path make_installation() {
  std::random_device random;
  const auto root = std::filesystem::temp_directory_path() /
                    ("velmoria-bench-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(root / "scripts");
  std::filesystem::create_directories(root / "bin");
  std::ofstream(root / "scripts" / "produce.ps1") << "# stands for a build script\n";
  std::filesystem::create_symlink(VELMORIA_LINE_PRODUCER, root / "bin" / "pwsh");
  return root;
}

}  // namespace

int main() {
  namespace platform = velmoria::platform;
  const auto root = make_installation();
  // The folder goes in front of the old PATH, so a search by name meets the linked pwsh before an
  // installed one.
  platform::set_env("PATH", (root / "bin").string() + ":" + platform::get_env("PATH").value_or(""));

  std::vector<double> runner_times;
  std::vector<double> baseline_times;
  int status = 0;
  for (int round = 1; round <= rounds; ++round) {
    auto sink = std::make_shared<CountingSink>();
    auto start = Clock::now();
    const auto result = velmoria::build::run_script(root, sink, "produce.ps1", {});
    runner_times.push_back(seconds_since(start));
    if (!result || sink->lines != expected_lines) {
      std::fprintf(stderr, "run_script: %s, %lu lines\n", result ? "ok" : result.error().c_str(),
                   sink->lines.load());
      status = 1;
    }

    platform::SpawnRequest baseline;
    baseline.program = "/bin/sh";
    // The producer writes to both streams, so 2>&1 is needed for wc to count every line.
    baseline.arguments = {"-c", std::string("'") + VELMORIA_LINE_PRODUCER + "' 2>&1 | wc -l"};
    baseline.stdout_stream = platform::Stdio::pipe();
    start = Clock::now();
    auto child = platform::spawn(baseline);
    std::string counted;
    if (child) {
      // Drain the pipe before waiting, so the child cannot block on a full one.
      counted = child->stdout_pipe->read_to_end().value_or("");
      (void)child->wait();
    }
    baseline_times.push_back(seconds_since(start));
    // The leading "0" keeps std::stoul from throwing on empty output: "" becomes 0 and fails the
    // check, while "200000\n" still reads as decimal 200000.
    if (std::stoul("0" + counted) != expected_lines) {
      std::fprintf(stderr, "wc -l counted: %s\n", counted.c_str());
      status = 1;
    }
    std::printf("round %d: run_script %.3f s, producer | wc -l %.3f s\n", round,
                runner_times.back(), baseline_times.back());
  }

  const double runner = median(runner_times);
  const double baseline = median(baseline_times);
  std::printf("median of %d rounds, %lu lines: run_script %.3f s, producer | wc -l %.3f s\n",
              rounds, expected_lines, runner, baseline);
  std::printf("ratio run_script / baseline: %.2f (goal: at most 2.00)\n", runner / baseline);

  std::error_code ignored;
  // Removes the pwsh link, not the producer it points to, and a failed clean-up does not change
  // the exit status.
  std::filesystem::remove_all(root, ignored);
  return status;
}
