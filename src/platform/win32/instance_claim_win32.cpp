// The installation claim on Windows: a named mutex and a named event per installation path.
#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <thread>

#include "platform/instance_claim.hpp"
#include "platform/os_error.hpp"
#include "platform/system.hpp"

namespace velmoria::platform {
namespace {

constexpr std::chrono::milliseconds claim_poll{100};

// Names of the session's objects for one installation: its absolute path in
// lower case (Windows paths ignore case), as an FNV-1a hash, since object
// names take no backslashes.
std::wstring object_name(const std::filesystem::path& root, std::wstring_view suffix) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(root, ignored);
  if (absolute.empty())
    absolute = root;
  std::wstring text = absolute.lexically_normal().wstring();
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
    text.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : text) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 1099511628211ull;
  }
  wchar_t hex[17];
  for (int i = 15; i >= 0; --i) {
    hex[i] = L"0123456789abcdef"[hash & 0xf];
    hash >>= 4;
  }
  hex[16] = L'\0';
  return L"Local\\VelmoriaLauncher-" + std::wstring(hex) + std::wstring(suffix);
}

class MutexClaim : public InstanceClaim {
 public:
  MutexClaim(HANDLE mutex, std::wstring event_name)
      : mutex_(mutex), event_name_(std::move(event_name)) {}
  ~MutexClaim() override {
    // A let-go claim stops answering: the next holder of the installation
    // waits on the same named event.
    if (stop_ != nullptr)
      SetEvent(stop_);
    CloseHandle(mutex_);
  }

  void on_raise_request(std::function<void()> raise) override {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, event_name_.c_str());
    if (event == nullptr)
      return;
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_ == nullptr) {
      CloseHandle(event);
      return;
    }
    // The thread owns both handles and closes them when it stops.
    std::thread([event, stop = stop_, raise = std::move(raise)] {
      const HANDLE waited[] = {event, stop};
      while (WaitForMultipleObjects(2, waited, FALSE, INFINITE) == WAIT_OBJECT_0)
        raise();
      CloseHandle(event);
      CloseHandle(stop);
    }).detach();
  }

 private:
  HANDLE mutex_;
  std::wstring event_name_;
  HANDLE stop_ = nullptr;
};

}  // namespace

std::expected<ClaimOutcome, std::string> claim_installation(
    const std::filesystem::path& installation_root, std::chrono::milliseconds wait) {
  const std::wstring name = object_name(installation_root, L"");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // The mutex exists while any launcher of the installation holds a handle
    // to it; the system closes a process's handles however it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
      return std::unexpected("cannot create the launcher's mutex: " + last_os_error_text());
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return std::make_unique<MutexClaim>(mutex, object_name(installation_root, L"-raise"));
    CloseHandle(mutex);
    if (std::chrono::steady_clock::now() >= deadline)
      return ClaimHeld{};
    sleep_for(claim_poll);
  }
}

std::expected<void, std::string> ask_holder_to_raise(
    const std::filesystem::path& installation_root) {
  HANDLE event =
      OpenEventW(EVENT_MODIFY_STATE, FALSE, object_name(installation_root, L"-raise").c_str());
  if (event == nullptr)
    return std::unexpected("the running launcher does not answer: " + last_os_error_text());
  // The holder runs in the background; this process was just started by the
  // user and may hand it the right to come to the front.
  (void)AllowSetForegroundWindow(ASFW_ANY);
  const BOOL set = SetEvent(event);
  auto error = set ? std::string() : last_os_error_text();
  CloseHandle(event);
  if (!set)
    return std::unexpected("cannot signal the running launcher: " + error);
  return {};
}

}  // namespace velmoria::platform
