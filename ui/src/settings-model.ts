// The settings record as the page holds it, and its defaults. The native side
// keeps an identical set of defaults; both must agree.

export interface Settings {
  WindowSize: string;
  Fullscreen: boolean;
  RenderScale: number;
  RenderingPath: string;
  FrameRateMode: string;
  VSync: boolean;
  PostEffect: string;
  Upscaler: string;
  SkipIntroLogos: boolean;
  SkipCutscenes: boolean;
  CutsceneSpeed: number;
  InputMode: string;
  MouseSensitivity: number;
  RecordPerformance: boolean;
  GameDataRoot: string;
  Configuration: string;
  Language: string;
  StepFix: boolean;
  AnimSpeedFix: boolean;
  DtSmoothing: boolean;
  FovScale: number;
  PauseBlur: boolean;
  DepthOfField: boolean;
  Bloom: boolean;
  // Keys only a loaded record has are kept in memory, untouched.
  [key: string]: unknown;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  WindowSize: '1280x720',
  Fullscreen: false,
  RenderScale: 1,
  RenderingPath: 'Vulkan',
  FrameRateMode: '30',
  VSync: false,
  PostEffect: 'none',
  Upscaler: 'bilinear',
  SkipIntroLogos: true,
  SkipCutscenes: true,
  CutsceneSpeed: 4,
  InputMode: 'Controller',
  MouseSensitivity: 1,
  RecordPerformance: false,
  GameDataRoot: 'game-data',
  Configuration: 'Release',
  Language: 'English',
  StepFix: false,
  AnimSpeedFix: false,
  DtSmoothing: false,
  FovScale: 1,
  PauseBlur: false,
  DepthOfField: false,
  Bloom: false,
});
