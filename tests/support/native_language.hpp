// Tests in another UI language: a small German catalog and a scope that installs one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/native_texts.hpp"

namespace velmoria::testing_support {

// A few keys only: the rest show English, as with an incomplete translation.
inline constexpr std::string_view german_native_catalog = R"json({
  "button.cancel": "_Abbrechen",
  "button.no": "_Nein",
  "button.ok": "_OK",
  "button.open": "_Öffnen",
  "button.select": "_Auswählen",
  "button.yes": "_Ja",
  "close.caption": "Velmoria Launcher",
  "close.question": "Ein Spiel wird gerade erstellt. Abbrechen und beenden?",
  "launch.failureCaption": "Velmoria Launcher – Spielstart",
  "panic.caption": "Velmoria Launcher – Fehler",
  "picker.allFilesFilter": "Alle Dateien (*.*)",
  "picker.folderTitle": "Ordner für Spieldaten auswählen",
  "picker.isoFilter": "Xbox 360-Spielabbild (*.iso)",
  "picker.isoTitle": "Grendo-ISO auswählen",
  "webView.giveUp": "Die Oberfläche des Launchers ist wiederholt ausgefallen."
})json";

// Installs `catalog` as the texts of `language` for the scope's life; English after.
class ScopedNativeLanguage {
 public:
  ScopedNativeLanguage(std::string_view language, std::optional<std::string_view> catalog)
      : problem_(platform::install_native_texts(language, catalog)) {}
  ~ScopedNativeLanguage() { (void)platform::install_native_texts("en", std::nullopt); }
  ScopedNativeLanguage(const ScopedNativeLanguage&) = delete;
  ScopedNativeLanguage& operator=(const ScopedNativeLanguage&) = delete;

  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::optional<std::string> problem_;
};

}  // namespace velmoria::testing_support
