#include "support/test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velmoria::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmoria-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_text(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file)
    throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> log_lines_without_times(std::string_view log_content) {
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )");
  std::vector<std::string> lines;
  std::istringstream stream{std::string(log_content)};
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
  }
  return lines;
}

ProgramDoubles::ProgramDoubles() : bin_(folder_ / "bin") {
  std::filesystem::create_directories(bin_);
  for (const char* name : {"pwsh", "tasklist", "wevtutil"}) {
    std::filesystem::create_symlink(VELMORIA_PROGRAM_DOUBLE, bin_ / name);
  }
  if (const char* path = std::getenv("PATH"))
    saved_path_ = path;
  ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  ::setenv("VELMORIA_DOUBLE_RECORD", (folder_ / "calls").c_str(), 1);
  ::unsetenv("VELMORIA_DOUBLE_BEHAVIOUR");
  ::unsetenv("VELMORIA_DOUBLE_ENV");
}

ProgramDoubles::~ProgramDoubles() {
  ::setenv("PATH", saved_path_.c_str(), 1);
  ::unsetenv("VELMORIA_DOUBLE_RECORD");
  ::unsetenv("VELMORIA_DOUBLE_BEHAVIOUR");
  ::unsetenv("VELMORIA_DOUBLE_ENV");
}

void ProgramDoubles::set_behaviour(std::string_view bash) {
  write_text(folder_ / "behaviour.sh", bash);
  ::setenv("VELMORIA_DOUBLE_BEHAVIOUR", (folder_ / "behaviour.sh").c_str(), 1);
}

void ProgramDoubles::record_environment(std::string_view comma_separated_names) {
  ::setenv("VELMORIA_DOUBLE_ENV", std::string(comma_separated_names).c_str(), 1);
}

void ProgramDoubles::remove(std::string_view name) {
  std::filesystem::remove(bin_ / name);
}

std::vector<ProgramDoubles::Call> ProgramDoubles::calls() const {
  std::vector<Call> calls;
  for (int n = 1;; ++n) {
    const auto call = folder_ / "calls" / ("call-" + std::to_string(n));
    if (!std::filesystem::exists(call / "args"))
      return calls;
    Call recorded;
    recorded.name = read_text(call / "name");
    const std::string arguments = read_text(call / "args");
    for (std::size_t start = 0; start < arguments.size();) {
      const std::size_t end = arguments.find('\0', start);
      recorded.arguments.push_back(arguments.substr(start, end - start));
      start = end + 1;
    }
    std::string cwd = read_text(call / "cwd");
    if (!cwd.empty() && cwd.back() == '\n')
      cwd.pop_back();
    recorded.working_dir = cwd;
    std::istringstream environment(read_text(call / "env"));
    for (std::string line; std::getline(environment, line);)
      recorded.environment.push_back(line);
    calls.push_back(std::move(recorded));
  }
}

Finished run_to_end(platform::SpawnRequest request) {
  using Kind = platform::Stdio::Kind;
  if (request.stdout_stream.kind == Kind::inherit)
    request.stdout_stream = platform::Stdio::pipe();
  if (request.stderr_stream.kind == Kind::inherit)
    request.stderr_stream = platform::Stdio::pipe();
  auto child = platform::spawn(request);
  if (!child)
    throw std::runtime_error("cannot start " + request.program + ": " + child.error());
  Finished finished;
  std::thread err_reader([&] {
    if (child->stderr_pipe)
      finished.err = child->stderr_pipe->read_to_end().value_or("");
  });
  if (child->stdout_pipe)
    finished.out = child->stdout_pipe->read_to_end().value_or("");
  err_reader.join();
  finished.status = child->wait().value();
  return finished;
}

}  // namespace velmoria::testing
