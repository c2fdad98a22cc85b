// The runner's arguments for the default settings, written out in full, as
// the launch tests and the sample installation's tests expect them.
#pragma once

#include <string>
#include <vector>

namespace velmoria::testing {

// Everything after the script's path. Text values follow "-Name:", so that
// PowerShell never reads one as a parameter; numbers and switches keep the
// plain form.
inline std::vector<std::string> default_runner_setting_arguments() {
  return {"-WindowSize:",
          "1280x720",
          "-Fullscreen:$false",
          "-VSync:$false",
          "-RenderScale",
          "1",
          "-PostEffect:",
          "none",
          "-Upscaler:",
          "bilinear",
          "-RenderingPath:",
          "Vulkan",
          "-FrameRateMode:",
          "30",
          "-InputMode:",
          "Controller",
          "-MouseSensitivity",
          "1",
          "-SkipIntroLogos:$true",
          "-SkipCutscenes:$true",
          "-CutsceneSpeed",
          "4",
          "-GameDataRoot:",
          "game-data",
          "-Language:",
          "English",
          "-StepFix:$false",
          "-AnimSpeedFix:$false",
          "-DtSmoothing:$false",
          "-FovScale",
          "1",
          "-PauseBlur:$false",
          "-DepthOfField:$false",
          "-Bloom:$false",
          "-Configuration:",
          "Release"};
}

}  // namespace velmoria::testing
