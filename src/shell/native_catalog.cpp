// Reads the UI language's native catalog from the embedded assets; marks the page's language.
#include "shell/native_catalog.hpp"

#include "platform/native_texts.hpp"
#include "shell/embedded_assets.hpp"

namespace velmoria::shell {

std::optional<std::string> install_native_catalog(std::string_view language) {
  std::optional<std::string> catalog;
  if (const EmbeddedAsset* asset =
          find_embedded_asset("/locales/native/" + std::string(language) + ".json")) {
    // An asset that does not decode counts as a missing catalog.
    if (auto bytes = decompress_asset(*asset))
      catalog = std::move(*bytes);
  }
  return platform::install_native_texts(language, catalog);
}

std::string with_page_language(std::string_view html, std::string_view language) {
  const std::size_t root = html.find("<html");
  if (root == std::string_view::npos)
    return std::string(html);
  const std::size_t end = html.find('>', root);
  const std::string_view marker = " lang=\"en\"";
  const std::size_t lang = html.substr(0, end).find(marker, root);
  if (lang == std::string_view::npos)
    return std::string(html);
  std::string marked(html.substr(0, lang));
  marked += " lang=\"";
  marked += language;
  marked += '"';
  marked += html.substr(lang + marker.size());
  return marked;
}

}  // namespace velmoria::shell
