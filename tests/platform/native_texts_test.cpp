// Also built into the Windows test program and run under Wine.
// The native texts: English built in, a translated catalog over it, and every fallback.
#include "platform/native_texts.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/native_language.hpp"

namespace velmoria::platform {
namespace {

using testing_support::german_native_catalog;
using testing_support::ScopedNativeLanguage;

// Counts characters, not bytes.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so they are skipped and each character counts
  // once, by its first byte. "Ö" is C3 96: C3 masks to C0 and counts, 96 masks to 80 and does not.
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(NativeTexts, EnglishIsBuiltInAndEveryKeyTheLauncherUsesIsInIt) {
  EXPECT_EQ(native_text("close.question"), "A game build is running. Stop it and quit?");
  EXPECT_EQ(native_text("panic.caption"), "Velmoria Launcher Error");
  EXPECT_EQ(native_text("button.yes"), "_Yes");
  EXPECT_EQ(native_text("no.such.key"), "no.such.key") << "the key itself, never nothing";
  const auto english = nlohmann::json::parse(english_native_catalog());
  // Kept by hand: a key added to or dropped from the launcher's texts has to change here too.
  // Comparing whole sets catches a difference in either direction.
  const std::set<std::string> used = {
      "button.cancel",
      "button.no",
      "button.ok",
      "button.open",
      "button.select",
      "button.yes",
      "close.caption",
      "close.question",
      "launch.failureCaption",
      "panic.caption",
      "picker.allFilesFilter",
      "picker.folderTitle",
      "picker.isoFilter",
      "picker.isoTitle",
      "runtime.caption",
      "runtime.loaderLacksFunction",
      "runtime.loaderMissing",
      "runtime.notInstalled",
      "runtime.notStarted",
      "runtime.tooOld",
      "webView.giveUp",
      "webView.giveUpCaption",
      "webView.overlayCaption",
      "webView.overlayGuidance",
  };
  std::set<std::string> keys;
  for (const auto& [key, value] : english.items()) {
    EXPECT_TRUE(value.is_string()) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys, used) << "a key in use without its English text, or one no code uses";
}

TEST(NativeTexts, ATranslationReplacesItsKeysAndTheRestStayEnglish) {
  const ScopedNativeLanguage german("de", german_native_catalog);
  EXPECT_EQ(native_text("close.question"),
            "Ein Spiel wird gerade erstellt. Abbrechen und beenden?");
  EXPECT_EQ(native_text("button.open"), "_Öffnen");
  EXPECT_EQ(native_text("webView.overlayCaption"), "Velmoria Launcher - RTSS / MSI Afterburner");
  // An ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(german.problem());
  EXPECT_NE(german.problem()->find("native catalog 'de'"), std::string::npos) << *german.problem();
  EXPECT_NE(german.problem()->find("webView.overlayGuidance"), std::string::npos);
  // A key that was translated must not be listed among the problems.
  EXPECT_EQ(german.problem()->find("close.question"), std::string::npos);
  EXPECT_EQ(german.problem()->find('\n'), std::string::npos) << "one record";
}

TEST(NativeTexts, ABrokenOrMissingCatalogShowsEnglishAndSaysWhatWasWrong) {
  const struct {
    const char* what;
    // nullopt stands for a catalog that is not there at all. One that is there but does not parse
    // to an object gets a different message.
    std::optional<std::string_view> catalog;
    const char* problem;
  } cases[] = {
      {"missing", std::nullopt,
       "The native catalog 'fr' is missing; its texts are shown in English."},
      {"broken JSON", R"({"close.question": "Une construction)",
       "The native catalog 'fr' is not a JSON object; its texts are shown in English."},
      {"not an object", R"(["close.question"])",
       "The native catalog 'fr' is not a JSON object; its texts are shown in English."},
      {"empty", "",
       "The native catalog 'fr' is not a JSON object; its texts are shown in English."},
  };
  for (const auto& c : cases) {
    // Made anew for each case and undone at the end of the iteration, so no case sees the catalog
    // of the one before.
    const ScopedNativeLanguage french("fr", c.catalog);
    EXPECT_EQ(french.problem(), std::optional<std::string>(c.problem)) << c.what;
    EXPECT_EQ(native_text("close.question"), "A game build is running. Stop it and quit?")
        << c.what;
  }
}

TEST(NativeTexts, AValueThatIsNoTextFallsBackToEnglishAndIsNamed) {
  // Starts from the full English catalog, so no key is missing and the problem text can name only
  // the values spoiled below.
  nlohmann::json catalog = nlohmann::json::parse(english_native_catalog());
  // A braced list of pairs with string first members becomes a JSON object, so this value is
  // {"one": "Une", "other": "Des"} and not a text.
  catalog["close.question"] = {{"one", "Une"}, {"other", "Des"}};
  catalog["panic.caption"] = nullptr;
  catalog["picker.isoTitle"] = "Sélectionner l’ISO de Grendo";
  // Declared before the scope object and so destroyed after it, which keeps the bytes alive for as
  // long as the catalog is in use.
  const std::string text = catalog.dump();
  const ScopedNativeLanguage french("fr", text);
  EXPECT_EQ(native_text("close.question"), "A game build is running. Stop it and quit?");
  EXPECT_EQ(native_text("panic.caption"), "Velmoria Launcher Error");
  EXPECT_EQ(native_text("picker.isoTitle"), "Sélectionner l’ISO de Grendo");
  // The whole message is compared, so the order of the keys counts as well. picker.isoTitle is
  // absent from it because its translation was usable.
  EXPECT_EQ(french.problem(),
            std::optional<std::string>("The native catalog 'fr' shows some texts in English: not a "
                                       "text: close.question, panic.caption."));
}

TEST(NativeTexts, EnglishNeedsNoCatalogAndTheScopeGoesBackToIt) {
  {
    // The same nullopt is a problem for 'fr' but not here, since the English texts are built in.
    const ScopedNativeLanguage english("en", std::nullopt);
    EXPECT_FALSE(english.problem());
  }
  {
    const ScopedNativeLanguage german("de", german_native_catalog);
    EXPECT_EQ(native_text("button.no"), "_Nein");
  }
  EXPECT_EQ(native_text("button.no"), "_No");
}

TEST(NativeTexts, PlaceholdersAreFilledByName) {
  const ScopedNativeLanguage english("en", std::nullopt);
  // The value for `reason` itself holds "{function}". Filling in the result again would turn the
  // end into "not found CreateEnvironment", so inserted values must not be searched for
  // placeholders.
  EXPECT_EQ(native_text("runtime.loaderLacksFunction",
                        {{"function", "CreateEnvironment"}, {"reason", "not found {function}"}}),
            "It has no CreateEnvironment: not found {function}")
      << "a value is not filled in again";
  EXPECT_EQ(native_text("runtime.loaderLacksFunction", {{"reason", "x"}}),
            "It has no {function}: x")
      << "a placeholder without a value stays";
  // A value whose placeholder the text does not have is ignored.
  EXPECT_EQ(native_text("close.question", {{"reason", "x"}}),
            "A game build is running. Stop it and quit?");
}

TEST(NativeTexts, ThePseudoLanguageLengthensEveryTextAndKeepsPlaceholdersAndMnemonics) {
  // This language also needs no catalog: its texts are derived from the English ones, so there is
  // no problem to report.
  const ScopedNativeLanguage pseudo("qps-ploc", std::nullopt);
  EXPECT_FALSE(pseudo.problem());
  const auto english = nlohmann::json::parse(english_native_catalog());
  for (const auto& [key, value] : english.items()) {
    const std::string source = value.get<std::string>();
    const std::string text = native_text(key);
    EXPECT_NE(text, source) << key;
    // At least 40 percent longer, in whole numbers: the 4 characters of "_Yes" ask for 56, so 5
    // are too few and 6 will do. Characters are compared because accented letters take more than
    // one byte and would pass for added length.
    EXPECT_GE(characters(text) * 10, characters(source) * 14) << key << ": " << text;
  }
  // The underscore marks the mnemonic and has to stay in front of its letter, with no padding or
  // bracket before it.
  EXPECT_EQ(native_text("button.yes").substr(0, 1), "_");
  const std::string filled =
      native_text("runtime.loaderLacksFunction", {{"function", "Create"}, {"reason", "gone"}});
  // The values appear only if the names inside the braces came through unaltered; an accented
  // {function} would match nothing and stay in the text.
  EXPECT_NE(filled.find("Create"), std::string::npos) << filled;
  EXPECT_NE(filled.find("gone"), std::string::npos) << filled;
}

}  // namespace
}  // namespace velmoria::platform
