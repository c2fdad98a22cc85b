// The installation claim on POSIX systems: an flock and a FIFO in private/.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files.hpp"
#include "platform/instance_claim.hpp"
#include "platform/os_error.hpp"
#include "platform/system.hpp"

namespace velmoria::platform {
namespace {

constexpr std::chrono::milliseconds claim_poll{100};

std::filesystem::path private_folder(const std::filesystem::path& root) {
  return root / "private";
}
std::filesystem::path lock_path(const std::filesystem::path& root) {
  return private_folder(root) / "launcher.lock";
}
std::filesystem::path raise_path(const std::filesystem::path& root) {
  return private_folder(root) / "launcher-raise.fifo";
}

class FlockClaim : public InstanceClaim {
 public:
  FlockClaim(int lock, std::filesystem::path fifo) : lock_(lock), fifo_(std::move(fifo)) {}
  ~FlockClaim() override {
    // A let-go claim stops answering: closing the stop pipe's write end ends
    // the raise thread, which closes its own descriptors.
    if (stop_ >= 0)
      ::close(stop_);
    ::close(lock_);
  }

  void on_raise_request(std::function<void()> raise) override {
    // Made afresh: one left by an earlier holder may still have that
    // holder's reader (a launcher that let its claim go before it ended),
    // which would take the requests meant for this one.
    ::unlink(fifo_.c_str());
    if (::mkfifo(fifo_.c_str(), 0600) != 0)
      return;
    // Opened for reading and writing: the FIFO never reads as ended when a
    // later launcher closes its end, and a writer always finds a reader.
    const int fifo = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0)
      return;
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
      ::close(fifo);
      return;
    }
    stop_ = stop[1];
    std::thread([fifo, stopped = stop[0], raise = std::move(raise)] {
      pollfd waited[] = {{fifo, POLLIN, 0}, {stopped, POLLIN, 0}};
      while (true) {
        if (::poll(waited, 2, -1) < 0) {
          if (errno == EINTR)
            continue;
          break;
        }
        if (waited[1].revents != 0)
          break;
        char buffer[64];
        // One raise however many requests came together.
        bool asked = false;
        while (::read(fifo, buffer, sizeof buffer) > 0)
          asked = true;
        if (asked)
          raise();
      }
      ::close(fifo);
      ::close(stopped);
    }).detach();
  }

 private:
  int lock_;
  int stop_ = -1;
  std::filesystem::path fifo_;
};

}  // namespace

std::expected<ClaimOutcome, std::string> claim_installation(
    const std::filesystem::path& installation_root, std::chrono::milliseconds wait) {
  if (auto made = create_folders(private_folder(installation_root)); !made)
    return std::unexpected(made.error());
  const auto path = lock_path(installation_root);
  const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (lock < 0)
    return std::unexpected("cannot open " + path.string() + ": " + last_os_error_text());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK) {
      auto error = "cannot lock " + path.string() + ": " + last_os_error_text();
      ::close(lock);
      return std::unexpected(std::move(error));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(lock);
      return ClaimHeld{};
    }
    sleep_for(claim_poll);
  }
  return std::make_unique<FlockClaim>(lock, raise_path(installation_root));
}

std::expected<void, std::string> ask_holder_to_raise(
    const std::filesystem::path& installation_root) {
  const auto path = raise_path(installation_root);
  // Never blocks: without a reader the open fails at once.
  const int fifo = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fifo < 0)
    return std::unexpected("cannot open " + path.string() + ": " + last_os_error_text());
  const char request = '\n';
  const bool written = ::write(fifo, &request, 1) == 1;
  auto error = written ? std::string() : last_os_error_text();
  ::close(fifo);
  if (!written)
    return std::unexpected("cannot write " + path.string() + ": " + error);
  return {};
}

}  // namespace velmoria::platform
