// The user's game settings, their defaults, their JSON forms and the file's text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace velmoria::commands {

// The user's game settings. Members carry their JSON keys as names; the member
// order is the key order of every JSON form and the element order of the array
// form. The initialisers are the defaults.
struct Settings {
  std::string WindowSize = "1280x720";
  bool Fullscreen = false;
  std::uint32_t RenderScale = 1;
  std::string RenderingPath = "Vulkan";
  std::string FrameRateMode = "30";
  bool VSync = false;
  std::string PostEffect = "none";
  std::string Upscaler = "bilinear";
  bool SkipIntroLogos = true;
  bool SkipCutscenes = true;
  std::uint32_t CutsceneSpeed = 4;
  std::string InputMode = "Controller";
  double MouseSensitivity = 1.0;
  bool RecordPerformance = false;
  std::string GameDataRoot = "game-data";  // stored exactly as received, never trimmed here
  std::string Configuration = "Release";
  std::string Language = "English";
  bool StepFix = false;
  bool AnimSpeedFix = false;
  bool DtSmoothing = false;
  double FovScale = 1.0;
  bool PauseBlur = false;
  bool DepthOfField = false;
  bool Bloom = false;

  bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t settings_field_count = 24;

// Calls visit(key, member) for every field in order; `settings` may be const.
template <typename S, typename Visit>
requires std::is_same_v<std::remove_const_t<S>, Settings>
void visit_settings_fields(S& settings, Visit&& visit) {
  visit(std::string_view("WindowSize"), settings.WindowSize);
  visit(std::string_view("Fullscreen"), settings.Fullscreen);
  visit(std::string_view("RenderScale"), settings.RenderScale);
  visit(std::string_view("RenderingPath"), settings.RenderingPath);
  visit(std::string_view("FrameRateMode"), settings.FrameRateMode);
  visit(std::string_view("VSync"), settings.VSync);
  visit(std::string_view("PostEffect"), settings.PostEffect);
  visit(std::string_view("Upscaler"), settings.Upscaler);
  visit(std::string_view("SkipIntroLogos"), settings.SkipIntroLogos);
  visit(std::string_view("SkipCutscenes"), settings.SkipCutscenes);
  visit(std::string_view("CutsceneSpeed"), settings.CutsceneSpeed);
  visit(std::string_view("InputMode"), settings.InputMode);
  visit(std::string_view("MouseSensitivity"), settings.MouseSensitivity);
  visit(std::string_view("RecordPerformance"), settings.RecordPerformance);
  visit(std::string_view("GameDataRoot"), settings.GameDataRoot);
  visit(std::string_view("Configuration"), settings.Configuration);
  visit(std::string_view("Language"), settings.Language);
  visit(std::string_view("StepFix"), settings.StepFix);
  visit(std::string_view("AnimSpeedFix"), settings.AnimSpeedFix);
  visit(std::string_view("DtSmoothing"), settings.DtSmoothing);
  visit(std::string_view("FovScale"), settings.FovScale);
  visit(std::string_view("PauseBlur"), settings.PauseBlur);
  visit(std::string_view("DepthOfField"), settings.DepthOfField);
  visit(std::string_view("Bloom"), settings.Bloom);
}

// The read rules: an object (missing keys keep their defaults, unknown keys are
// ignored) or an array of the values in field order (at most 24; missing ones
// keep their defaults). Types are strict and null is never accepted; any fault
// fails the whole record. The error text names the key at fault.
std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value);
std::expected<Settings, std::string> settings_from_json(const nlohmann::ordered_json& value);

// The read rules applied to a whole text, as for the settings file: one JSON
// value with only JSON white space around it, no byte-order mark, no key twice.
std::expected<Settings, std::string> settings_from_text(std::string_view text);

// The JSON object handed to the page: every key, in field order.
nlohmann::ordered_json settings_to_json(const Settings& settings);

// The settings file's content: one member per line, two-space indent, floats
// always with a fraction or exponent, no line break after the closing brace.
// Text that is not valid UTF-8 is written with U+FFFD in its place (see
// check_settings_savable).
std::string render_settings_file(const Settings& settings);

// Fails, naming the key, when a string field is not valid UTF-8 or a float field
// is not finite: such a record cannot be written as JSON that reads back the
// same. Fails too when a string field holds a NUL: every text setting reaches
// the runner as a program argument, and an argument ends at its first NUL.
std::expected<void, std::string> check_settings_savable(const Settings& settings);

}  // namespace velmoria::commands
