// Running one installation script with PowerShell, its output cut into "build-log" lines.
#include "build/script_runner.hpp"

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "commands/child_output.hpp"
#include "platform/exit_status.hpp"
#include "platform/files.hpp"
#include "platform/programs.hpp"
#include "platform/rules/utf8.hpp"
#include "platform/utf8_path.hpp"

namespace velmoria::build {
namespace {

// Build output is nearly all ASCII; checking eight bytes at a time keeps the
// full UTF-8 check for the lines that need it.
bool is_ascii(std::string_view bytes) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (word & high_bits)
      return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) & 0x80u)
      return false;
  }
  return true;
}

void emit_line(platform::EventSink& shell, std::string_view prefix, std::string_view line) {
  if (!is_ascii(line) && !platform::is_valid_utf8(line))
    return;
  nlohmann::ordered_json text = nlohmann::ordered_json::string_t();
  auto& characters = text.get_ref<nlohmann::ordered_json::string_t&>();
  characters.reserve(prefix.size() + line.size());
  characters.append(prefix).append(line);
  try {
    shell.emit(build_log_event, text);
  } catch (const std::exception&) {
    // A line the page could not take is lost; the build goes on.
  }
}

// A line cut at LF: the LF is already gone, one CR before it goes too.
void emit_terminated_line(platform::EventSink& shell, std::string_view prefix,
                          std::string_view line) {
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  emit_line(shell, prefix, line);
}

// The script path as PowerShell receives it. A path that is not Unicode text
// cannot be passed faithfully, so it is passed as nothing rather than mangled.
std::string script_argument(const std::filesystem::path& path) {
  std::string text = platform::path_to_utf8(path);
  if (platform::path_from_utf8(text) != path)
    return {};
  return text;
}

}  // namespace

std::filesystem::path script_path(const std::filesystem::path& base_folder,
                                  std::string_view script_name) {
  return base_folder / "scripts" / platform::path_from_utf8(script_name);
}

std::expected<void, std::string> run_script(const std::filesystem::path& base_folder,
                                            const std::shared_ptr<platform::EventSink>& shell,
                                            std::string_view script_name,
                                            const std::vector<std::string>& script_arguments,
                                            BuildCancellation* cancellation) {
  const auto path = script_path(base_folder, script_name);
  if (!platform::path_exists(path))
    return std::unexpected("Script not found: " + platform::path_to_utf8(path));

  platform::SpawnRequest request;
  request.program = platform::path_from_utf8(platform::powershell_program);
  request.arguments.assign(std::begin(powershell_fixed_arguments),
                           std::end(powershell_fixed_arguments));
  request.arguments.push_back(script_argument(path));
  request.arguments.insert(request.arguments.end(), script_arguments.begin(),
                           script_arguments.end());
  request.working_dir = base_folder;
  request.stdout_stream = platform::Stdio::pipe();
  request.stderr_stream = platform::Stdio::pipe();
  request.creation_flags = platform::create_no_window;
  request.own_process_group = cancellation != nullptr;

  // Each stream's lines are its own reader's alone.
  StreamLines out(shell, "");
  StreamLines err(shell, stderr_prefix);
  commands::ChildOutputReaders readers;
  readers.on_stdout = [&out](std::string_view piece) { out.take(piece); };
  readers.on_stderr = [&err](std::string_view piece) { err.take(piece); };
  const auto drained = commands::run_and_drain(
      request, readers, "build-log stderr", [cancellation](const platform::Child& child) {
        if (cancellation)
          cancellation->script_started(child.process_group());
      });
  if (!drained)
    return std::unexpected("Failed to spawn " + std::string(script_name) + ": " + drained.error());
  if (cancellation)
    cancellation->script_ended();
  out.finish();
  err.finish();

  const auto& status = drained->status;
  if (!status)
    return std::unexpected("Process error: " + status.error());
  if (!status->success()) {
    return std::unexpected(std::string(script_name) +
                           " exited with status: " + platform::exit_status_text(*status));
  }
  if (const auto& failure = drained->read_errors.first())
    return std::unexpected("Failed to read the output of " + std::string(script_name) + ": " +
                           *failure);
  return {};
}

void StreamLines::take(std::string_view chunk) {
  for (std::size_t line_feed; (line_feed = chunk.find('\n')) != std::string_view::npos;) {
    const auto piece = chunk.substr(0, line_feed);
    if (pending_.empty()) {
      emit_terminated_line(*shell_, prefix_, piece);
    } else {
      pending_.append(piece);
      emit_terminated_line(*shell_, prefix_, pending_);
      pending_.clear();
    }
    chunk.remove_prefix(line_feed + 1);
  }
  pending_.append(chunk);
}

void StreamLines::finish() {
  if (!pending_.empty())
    emit_line(*shell_, prefix_, pending_);
  pending_.clear();
}

}  // namespace velmoria::build
