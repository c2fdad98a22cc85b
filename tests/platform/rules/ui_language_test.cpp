// Also built into the Windows test program and run under Wine.
// The UI language chosen from the system's language names, POSIX and BCP-47 alike.
#include "platform/rules/ui_language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmoria::platform {
namespace {

TEST(UiLanguage, EachNameNamesItsLanguageOrNone) {
  const struct {
    const char* name;
    const char* language;
  } cases[] = {
      {"de_DE.UTF-8", "de"},
      {"de_AT@euro", "de"},
      {"de", "de"},
      {"de-CH", "de"},
      {"DE_de.utf8", "de"},
      {"de.UTF-8", "de"},
      {"pt_BR", "pt"},
      {"pt-PT", "pt"},
      {"ja_JP.UTF-8", "ja"},
      {"ko-KR", "ko"},
      {"es_419", "es"},
      {"fr_CA.ISO-8859-1", "fr"},
      {"it-IT", "it"},
      {"en_GB.UTF-8", "en"},
      {"en-US", "en"},
      {"qps-ploc", "qps-ploc"},
      {"qps_PLOC", "qps-ploc"},
      {"qps-PLOC.UTF-8", "qps-ploc"},
      {"qps-ploca", ""},
      {"qps", ""},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"C.utf8", ""},
      {"zh-Hant-TW", ""},
      {"nl_NL", ""},
      {"", ""},
      {"deu", ""},
      {"d", ""},
      {"_DE", ""},
      {"sr_RS@latin", ""},
      {"ptx", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui_language_of(c.name), c.language) << c.name;
}

TEST(UiLanguage, TheFirstSupportedNameWinsElseEnglish) {
  const struct {
    std::vector<std::string> names;
    const char* language;
  } cases[] = {
      // What GLib lists for LANG=de_DE.UTF-8 with LANGUAGE unset.
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C.UTF-8", "C"}, "de"},
      // LANGUAGE's list in order: an unsupported first entry is skipped.
      {{"nl_NL", "nl", "fr_FR", "fr", "C"}, "fr"},
      {{"C.UTF-8", "C"}, "en"},
      {{"POSIX"}, "en"},
      {{}, "en"},
      {{"zh-Hans-CN", "zh-CN"}, "en"},
      // Windows' preferred UI languages.
      {{"ja-JP", "en-US"}, "ja"},
      {{"en-US", "ja-JP"}, "en"},
      {{"qps-ploc", "en-US"}, "qps-ploc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_ui_language(c.names), c.language) << testing::PrintToString(c.names);
}

}  // namespace
}  // namespace velmoria::platform
