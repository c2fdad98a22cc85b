// The settings controls of the Settings, Fixes & Patches and Setup Game tabs:
// writing a record into them, reading one back, and saving after every change.
import { invoke } from './bridge';
import { byId } from './dom';
import { formatOneDecimal, t } from './i18n';
import { DEFAULT_SETTINGS, type Settings } from './settings-model';
import { page } from './state';
import { refreshGameStatus } from './status';

export { DEFAULT_SETTINGS, type Settings };

// A number stays; a string is read as a decimal from its start.
function asDecimal(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return Number.parseFloat(value);
  return Number.NaN;
}

// A number stays; a string is read as a base-10 integer from its start.
function asWhole(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return Number.parseInt(value, 10);
  return Number.NaN;
}

function finiteOr(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback;
}

// Drop-downs and the text field: absent, null, empty, false and zero fall back.
function textOr(value: unknown, fallback: string): string {
  return value ? String(value) : fallback;
}

// Checkboxes: only absent and null fall back.
function flagOr(value: unknown, fallback: boolean): boolean {
  return Boolean(value ?? fallback);
}

const select = (id: string): HTMLSelectElement => byId<HTMLSelectElement>(id);
const checkbox = (id: string): HTMLInputElement => byId<HTMLInputElement>(id);

function setSelect(id: string, value: string): void {
  select(id).value = value;
}

function setChecked(id: string, checked: boolean): void {
  checkbox(id).checked = checked;
}

export function sensitivityLabel(value: number): string {
  return t('settings.mouseSensitivity.value', { value: formatOneDecimal(value) });
}

export function applySettings(s: Partial<Settings>): void {
  setSelect('windowSize', textOr(s.WindowSize, '1280x720'));
  setSelect('fullscreen', s.Fullscreen ? 'true' : 'false');
  setSelect('renderScale', textOr(s.RenderScale, '1'));
  setSelect('frameRateMode', textOr(s.FrameRateMode, '30'));
  const path = textOr(s.RenderingPath, 'Vulkan');
  setSelect('renderingPath', path === 'Vulkan_FSI' ? 'Vulkan' : path);
  setSelect('upscaler', textOr(s.Upscaler, 'bilinear'));
  setSelect('postEffect', textOr(s.PostEffect, 'none'));
  setChecked('vsync', flagOr(s.VSync, false));
  setSelect('inputMode', textOr(s.InputMode, 'Controller'));
  setSelect('cutsceneSpeed', textOr(s.CutsceneSpeed, '4'));

  const sensitivity = finiteOr(asDecimal(s.MouseSensitivity), 1);
  byId<HTMLInputElement>('mouseSensitivity').value = String(sensitivity);
  showSensitivity(sensitivity);

  setChecked('skipCutscenes', flagOr(s.SkipCutscenes, true));
  setChecked('skipIntroLogos', flagOr(s.SkipIntroLogos, true));
  byId<HTMLInputElement>('gameDataRoot').value = textOr(s.GameDataRoot, 'game-data');
  setSelect('language', textOr(s.Language, 'English'));
  setChecked('stepFix', flagOr(s.StepFix, false));
  setChecked('animSpeedFix', flagOr(s.AnimSpeedFix, false));
  setChecked('dtSmoothing', flagOr(s.DtSmoothing, false));

  const fov = finiteOr(asDecimal(s.FovScale), 1);
  const fovSelect = select('fovScale');
  const match = Array.from(fovSelect.options).find(
    (option) => Math.abs(asDecimal(option.value) - fov) < 0.001,
  );
  fovSelect.value = match ? match.value : '1.0';

  setChecked('depthOfField', flagOr(s.DepthOfField, false));
  setChecked('bloom', flagOr(s.Bloom, false));
  setChecked('pauseBlur', flagOr(s.PauseBlur, false));
}

function valueOr(id: string, fallback: string): string {
  return select(id).value || fallback;
}

function checked(id: string): boolean {
  return checkbox(id).checked;
}

export function readSettings(): Settings {
  const loaded = page.currentSettings;
  // Only a value of the record's own type is carried over, so that one odd
  // loaded value cannot make every later save fail.
  const loadedLanguage =
    typeof loaded.Language === 'string' && loaded.Language !== '' ? loaded.Language : '';
  const gameDataRoot = byId<HTMLInputElement>('gameDataRoot').value.trim();
  return {
    WindowSize: valueOr('windowSize', '1280x720'),
    Fullscreen: select('fullscreen').value === 'true',
    RenderScale: finiteOr(asWhole(select('renderScale').value), 1),
    RenderingPath: valueOr('renderingPath', 'Vulkan'),
    FrameRateMode: valueOr('frameRateMode', '30'),
    VSync: checked('vsync'),
    PostEffect: valueOr('postEffect', 'none'),
    Upscaler: valueOr('upscaler', 'bilinear'),
    SkipIntroLogos: checked('skipIntroLogos'),
    SkipCutscenes: checked('skipCutscenes'),
    CutsceneSpeed: finiteOr(asWhole(select('cutsceneSpeed').value), 4),
    InputMode: valueOr('inputMode', 'Controller'),
    MouseSensitivity: finiteOr(asDecimal(byId<HTMLInputElement>('mouseSensitivity').value), 1),
    RecordPerformance:
      typeof loaded.RecordPerformance === 'boolean' ? loaded.RecordPerformance : false,
    GameDataRoot: gameDataRoot === '' ? 'game-data' : gameDataRoot,
    Configuration: 'Release',
    Language: select('language').value || loadedLanguage || 'English',
    StepFix: checked('stepFix'),
    AnimSpeedFix: checked('animSpeedFix'),
    DtSmoothing: checked('dtSmoothing'),
    FovScale: finiteOr(asDecimal(select('fovScale').value), 1),
    PauseBlur: checked('pauseBlur'),
    DepthOfField: checked('depthOfField'),
    Bloom: checked('bloom'),
  };
}

export function saveSettings(): Promise<unknown> {
  return invoke('save_settings', { settings: readSettings() });
}

// The value label, which the slider also gives assistive technology as its value.
function showSensitivity(value: number): void {
  const label = sensitivityLabel(value);
  byId('mouseSensitivityVal').textContent = label;
  byId('mouseSensitivity').setAttribute('aria-valuetext', label);
}

const SETTINGS_PANELS = ['tabSettings', 'tabFixes', 'tabBuild'];

export function installSettingsControls(): void {
  const slider = byId<HTMLInputElement>('mouseSensitivity');
  slider.addEventListener('input', () => {
    const value = asDecimal(slider.value);
    if (Number.isFinite(value)) showSensitivity(value);
  });

  // Every committed change inside the three tabs stores the whole record.
  document.addEventListener('change', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !SETTINGS_PANELS.some((id) => byId(id).contains(target))) return;
    const saved = saveSettings().catch(() => {});
    if (target.id === 'gameDataRoot') void saved.then(() => refreshGameStatus());
  });
}
