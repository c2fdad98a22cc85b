// Also built into the Windows test program and run under Wine.
// The UI language reaching the page's document and the native catalog read from the assets.
#include "shell/native_catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/native_texts.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/launcher_shell_parts.hpp"

namespace velmoria::shell {
namespace {

TEST(PageLanguage, TheRootElementsLangIsTheUiLanguage) {
  // The first two cases swap the root's lang and leave its other attributes and the body's lang
  // alone. From the fourth on, the root has no attribute that reads exactly lang="en", and the
  // markup comes back unchanged, empty input included.
  const struct {
    const char* html;
    const char* language;
    const char* served;
  } cases[] = {
      {"<!doctype html>\n<html lang=\"en\">\n<head></head></html>", "de",
       "<!doctype html>\n<html lang=\"de\">\n<head></head></html>"},
      {"<html class=\"x\" lang=\"en\" dir=\"ltr\"><body lang=\"en\"></body></html>", "qps-ploc",
       "<html class=\"x\" lang=\"qps-ploc\" dir=\"ltr\"><body lang=\"en\"></body></html>"},
      {"<html lang=\"en\">", "en", "<html lang=\"en\">"},
      // Only the root element's own attribute.
      {"<html><body lang=\"en\"></body></html>", "ja", "<html><body lang=\"en\"></body></html>"},
      {"<html lang=\"en-GB\">", "ja", "<html lang=\"en-GB\">"},
      {"<html xml:lang=\"fr\">", "ja", "<html xml:lang=\"fr\">"},
      {"<p lang=\"en\">no root</p>", "ja", "<p lang=\"en\">no root</p>"},
      {"", "ja", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_page_language(c.html, c.language), c.served) << c.html;
}

TEST(PageLanguage, TheServedDocumentCarriesTheLanguageAndNothingElseChanges) {
  const EmbeddedAsset* document = find_embedded_asset("/index.html");
  ASSERT_NE(document, nullptr);
  const auto original = decompress_asset(*document);
  ASSERT_TRUE(original) << original.error();
  // The built page must contain this exact tag. Without it the find below would return npos and
  // replace would throw.
  ASSERT_NE(original->find("<html lang=\"en\">"), std::string::npos);

  const auto served = serve_embedded_asset("/index.html", "ja");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mime_type, "text/html");
  std::string expected = *original;
  // 16 is the length of the tag being replaced, from the opening to the closing bracket.
  expected.replace(expected.find("<html lang=\"en\">"), 16, "<html lang=\"ja\">");
  EXPECT_EQ(served->body, expected);

  EXPECT_EQ(serve_embedded_asset("/index.html", "en")->body, *original);
  // Other files are served as they are, even where they say lang="en".
  const auto catalog = serve_embedded_asset("/locales/native/en.json", "ja");
  ASSERT_TRUE(catalog);
  // A decoding result that holds an error never equals a string, so a failed decompression fails
  // here too.
  EXPECT_EQ(catalog->body, decompress_asset(*find_embedded_asset("/locales/native/en.json")));
  EXPECT_FALSE(serve_embedded_asset("/index.htm", "ja"));
}

TEST(NativeCatalog, TheEmbeddedEnglishCatalogIsTheBuiltInOne) {
  const EmbeddedAsset* english = find_embedded_asset("/locales/native/en.json");
  ASSERT_NE(english, nullptr);
  // The embedded file and the catalog compiled into the platform code must agree byte for byte; a
  // text changed in only one of them fails here.
  EXPECT_EQ(decompress_asset(*english), std::string(platform::english_native_catalog()));
  // An empty result means there is nothing to report; otherwise it is the message to log or show.
  EXPECT_EQ(install_native_catalog("en"), std::nullopt);
  EXPECT_EQ(platform::native_text("panic.caption"), "Velmoria Launcher Error");
}

TEST(NativeCatalog, ALanguageWithoutACatalogIsEnglishAndSaysSo) {
  // The missing catalog is reported, yet texts stay available in English. native_text takes no
  // catalog argument, so the installed one is shared state; the last line puts English back for
  // the tests that run afterwards.
  EXPECT_EQ(install_native_catalog("xx"),
            std::optional<std::string>(
                "The native catalog 'xx' is missing; its texts are shown in English."));
  EXPECT_EQ(platform::native_text("close.question"), "A game build is running. Stop it and quit?");
  (void)install_native_catalog("en");
}

}  // namespace
}  // namespace velmoria::shell
