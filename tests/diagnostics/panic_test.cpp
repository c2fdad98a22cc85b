// Panics, through the panic probe: a thread's, the main thread's, the error box.
#include "diagnostics/panic.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/native_language.hpp"
#include "support/test_support.hpp"

namespace velmoria::diagnostics {
namespace {

using velmoria::testing::read_text;
using velmoria::testing::run_to_end;
using velmoria::testing::TempDir;

// Runs a copy of the panic probe from its own folder (the log goes beside it)
// with no display, so the error box text goes to standard error.
velmoria::testing::Finished run_probe(const TempDir& folder, std::vector<std::string> arguments) {
  const auto probe = folder / "panic-probe";
  if (!std::filesystem::exists(probe))
    std::filesystem::copy_file(VELMORIA_PANIC_PROBE, probe);
  platform::SpawnRequest request;
  request.program = probe.string();
  request.arguments = std::move(arguments);
  request.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  return run_to_end(request);
}

TEST(Panic, ThreadPanicIsReportedAndOnlyThatThreadEnds) {
  TempDir folder;
  const auto result = run_probe(folder, {"thread", "--debug"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(7));  // the process went on
  EXPECT_NE(result.err.find("Velmoria Launcher Error: PANIC: thread 'probe-worker' failed"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("panic_probe.cpp:"), std::string::npos);
  const std::string log = read_text(folder / "launcher-debug.log");
  EXPECT_NE(log.find("] [MAIN] PANIC: thread 'probe-worker' failed"), std::string::npos) << log;
  EXPECT_NE(log.find(":\nworker broke\n"), std::string::npos) << log;  // two lines, no tag
}

TEST(Panic, MainThreadPanicEndsTheProcessWith101) {
  TempDir folder;
  const auto result = run_probe(folder, {"main"});
  EXPECT_EQ(result.status, platform::ExitStatus::exited(101));
  EXPECT_NE(result.err.find("PANIC: thread 'main' failed"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("main broke"), std::string::npos);
  // Outside diagnostic mode the box is still shown but no log file appears.
  EXPECT_FALSE(std::filesystem::exists(folder / "launcher-debug.log"));
}

std::string boxed_caption;
std::string boxed_text;

TEST(Panic, GuardedBodyReportsThroughTheErrorBox) {
  install_panic_hook();
  set_error_box_for_testing([](const std::string& caption, const std::string& text) {
    boxed_caption = caption;
    boxed_text = text;
  });
  bool after_throw = false;
  auto worker = start_guarded_thread("unit-worker", [&] {
    throw std::logic_error("bad state");
    after_throw = true;
  });
  worker.join();
  set_error_box_for_testing(nullptr);
  EXPECT_FALSE(after_throw);
  EXPECT_EQ(boxed_caption, "Velmoria Launcher Error");
  EXPECT_TRUE(boxed_text.starts_with("PANIC: thread 'unit-worker' failed in the body started at "))
      << boxed_text;
  EXPECT_TRUE(boxed_text.ends_with(":\nbad state")) << boxed_text;
}

TEST(Panic, TheErrorBoxsCaptionIsInTheUiLanguageAndItsDescriptionAsWritten) {
  install_panic_hook();
  set_error_box_for_testing([](const std::string& caption, const std::string& text) {
    boxed_caption = caption;
    boxed_text = text;
  });
  {
    const testing_support::ScopedNativeLanguage german("de",
                                                       testing_support::german_native_catalog);
    report_panic("thread 'x' failed:\nbad state");
  }
  set_error_box_for_testing(nullptr);
  EXPECT_EQ(boxed_caption, "Velmoria Launcher – Fehler");
  EXPECT_EQ(boxed_text, "PANIC: thread 'x' failed:\nbad state");
}

}  // namespace
}  // namespace velmoria::diagnostics
