#include "build/script_runner.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "diagnostics/panic.hpp"
#include "platform/exit_status.hpp"
#include "platform/files.hpp"
#include "platform/programs.hpp"
#include "platform/utf8.hpp"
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

// Reader threads borrow their stream from the runner, which joins them before
// the stream goes away. std::nullopt when the thread could not be started; the
// stream is then still the runner's.
std::optional<std::thread> start_reader(std::string name,
                                        const std::shared_ptr<platform::EventSink>& shell,
                                        platform::PipeReader& stream, std::string_view prefix) {
  try {
    return diagnostics::start_guarded_thread(std::move(name), [shell, stream = &stream, prefix] {
      stream_lines(shell, *stream, prefix);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// Both streams must be read side by side, or a script that fills one pipe
// while the other is being read would block forever. When a reader thread
// cannot be started, the runner's own thread reads that stream; when neither
// can, standard error is closed (its writes fail in the script) and standard
// output is read here, so the run still ends.
void drain_output(const std::shared_ptr<platform::EventSink>& shell, platform::Child& child) {
  platform::PipeReader out = std::move(child.stdout_pipe).value_or(platform::PipeReader{});
  platform::PipeReader err = std::move(child.stderr_pipe).value_or(platform::PipeReader{});
  child.stdout_pipe.reset();
  child.stderr_pipe.reset();

  auto out_reader = start_reader("build-log stdout", shell, out, "");
  auto err_reader = start_reader("build-log stderr", shell, err, stderr_prefix);
  if (!out_reader && !err_reader)
    err.close();
  if (!out_reader)
    stream_lines(shell, out, "");
  else if (!err_reader)
    stream_lines(shell, err, stderr_prefix);

  if (out_reader)
    out_reader->join();
  if (err_reader)
    err_reader->join();
}

}  // namespace

std::filesystem::path script_path(const std::filesystem::path& base_folder,
                                  std::string_view script_name) {
  return base_folder / "scripts" / script_name;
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

  auto child = platform::spawn(request);
  if (!child)
    return std::unexpected("Failed to spawn " + std::string(script_name) + ": " + child.error());
  if (cancellation)
    cancellation->script_started(child->process_group());

  drain_output(shell, *child);

  const auto status = child->wait();
  if (cancellation)
    cancellation->script_ended();
  if (!status)
    return std::unexpected("Process error: " + status.error());
  if (!status->success()) {
    return std::unexpected(std::string(script_name) +
                           " exited with status: " + platform::exit_status_text(*status));
  }
  return {};
}

void stream_lines(std::shared_ptr<platform::EventSink> shell, platform::PipeReader& stream,
                  std::string_view prefix) {
  std::array<char, stream_buffer_size> buffer;
  // The start of a line whose LF has not arrived yet.
  std::string pending;
  for (;;) {
    const auto count = stream.read(buffer);
    // A read error is not retried: it would most likely repeat, and the run
    // must come to an end.
    if (!count || *count == 0)
      break;
    std::string_view chunk(buffer.data(), *count);
    for (std::size_t line_feed; (line_feed = chunk.find('\n')) != std::string_view::npos;) {
      const auto piece = chunk.substr(0, line_feed);
      if (pending.empty()) {
        emit_terminated_line(*shell, prefix, piece);
      } else {
        pending.append(piece);
        emit_terminated_line(*shell, prefix, pending);
        pending.clear();
      }
      chunk.remove_prefix(line_feed + 1);
    }
    pending.append(chunk);
  }
  if (!pending.empty())
    emit_line(*shell, prefix, pending);
  stream.close();
}

}  // namespace velmoria::build
