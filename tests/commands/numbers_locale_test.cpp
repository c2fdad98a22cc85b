// Numbers under a locale that writes a decimal comma: what the launcher writes and reads stays C.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/game_launch.hpp"
#include "commands/settings.hpp"
#include "platform/message_box.hpp"
#include "support/test_support.hpp"

namespace velmoria::commands {
namespace {

using velmoria::testing::ScopedEnvironment;
using velmoria::testing::TempDir;

// The machine has no German locale installed and none may be added to the
// system: one is compiled into a folder of the test's own and found through
// LOCPATH. The test runs with the whole process in that locale, as GTK sets it
// on a German desktop, and the C locale again afterwards.
class GermanNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder_ / "de_DE.UTF-8"))
      GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    locale_path_.emplace("LOCPATH", folder_.path().string());
    language_.emplace("LC_ALL", "de_DE.UTF-8");
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.1f", 1.5);
    ASSERT_STREQ(comma, "1,5") << "the locale writes a decimal comma, as German does";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  TempDir folder_;
  std::optional<ScopedEnvironment> locale_path_;
  std::optional<ScopedEnvironment> language_;
};

TEST_F(GermanNumbers, SettingsRunnerArgumentsAndJsonKeepTheDecimalPoint) {
  EXPECT_EQ(runner_float_text(1.5), "1.5");
  EXPECT_EQ(runner_float_text(0.25), "0.25");

  Settings settings;
  settings.MouseSensitivity = 1.5;
  settings.FovScale = 0.75;
  const std::string file = render_settings_file(settings);
  EXPECT_NE(file.find("\"MouseSensitivity\": 1.5"), std::string::npos) << file;
  EXPECT_EQ(file.find("1,5"), std::string::npos) << file;
  const auto read = settings_from_text(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->MouseSensitivity, 1.5);
  EXPECT_EQ(read->FovScale, 0.75);

  EXPECT_EQ(nlohmann::json(1.5).dump(), "1.5");
  EXPECT_EQ(nlohmann::json::parse("2.25").get<double>(), 2.25);
}

// GTK's start sets every category from the environment; the launcher sets
// the numbers back to C at once, and the texts keep the user's locale. Without
// a display the box's text goes to standard error, after the toolkit's start.
TEST_F(GermanNumbers, TheToolkitsStartLeavesNumbersInTheCLocale) {
  const ScopedEnvironment no_x("DISPLAY", "");
  const ScopedEnvironment no_wayland("WAYLAND_DISPLAY", "");
  platform::show_error_box("locale test", "no display: this goes to standard error");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
  char point[16];
  std::snprintf(point, sizeof point, "%.1f", 1.5);
  EXPECT_STREQ(point, "1.5");
}

}  // namespace
}  // namespace velmoria::commands
