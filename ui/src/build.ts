// The Setup Game tab: the two browse actions, the build start with its checks,
// the four build events and the console's Copy Log and Clear.
import { errorText, invoke, isPlainObject, listen } from './bridge';
import { appendConsoleLine, clearConsole, consoleText } from './console';
import { byId, maybeById, setShown } from './dom';
import { saveSettings } from './settings';
import { refreshGameStatus } from './status';

export { appendConsoleLine };

const COMPILE_CONFIRMATION = [
  'Recompiling the game binary requires Visual Studio 2022 with C++ x64 tools installed on this PC.',
  'If you only want to extract and play using the included precompiled executable (grendo.exe), click Cancel and leave this checkbox unchecked.',
  'Proceed with C++ source compilation?',
].join('\n\n');

const COPIED_FOR_MS = 2000;

function setProgress(percent: number): void {
  byId('buildProgressBar').style.width = `${percent}%`;
  byId('buildPercentText').textContent = `${percent}%`;
}

function setStageText(text: string, error = false): void {
  const stage = byId('buildStageText');
  stage.textContent = text;
  stage.classList.toggle('error', error);
}

function setBuildControlsEnabled(enabled: boolean): void {
  byId<HTMLButtonElement>('btnStartBuild').disabled = !enabled;
  byId<HTMLButtonElement>('btnBrowseIso').disabled = !enabled;
  setShown(byId('buildSpinner'), !enabled);
}

// Text for a payload that should have been a string.
function payloadText(payload: unknown): string | null {
  if (typeof payload === 'string') return payload;
  if (payload === null || payload === undefined) return null;
  if (typeof payload === 'object') {
    try {
      return JSON.stringify(payload);
    } catch {
      return String(payload);
    }
  }
  return String(payload);
}

function finiteNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function onBuildStage(payload: unknown): void {
  const progress = isPlainObject(payload) ? payload : {};
  const stage = finiteNumber(progress.stage);
  const total = finiteNumber(progress.total);
  const description = typeof progress.description === 'string' ? progress.description : '';
  if (stage !== null && total !== null && total + 1 > 0) {
    setProgress(Math.min(100, Math.max(0, Math.round((stage / (total + 1)) * 100))));
  }
  setStageText(`[${stage ?? '?'}/${total ?? '?'}] ${description}`);
}

function onBuildLog(payload: unknown): void {
  const text = payloadText(payload);
  if (text !== null) appendConsoleLine(text);
}

function onBuildComplete(): void {
  setProgress(100);
  setStageText('Build Pipeline Completed Successfully!');
  setBuildControlsEnabled(true);
  void refreshGameStatus();
}

function onBuildError(payload: unknown): void {
  setStageText(`Error: ${payloadText(payload) ?? ''}`, true);
  setBuildControlsEnabled(true);
  void refreshGameStatus();
}

async function browseGameData(): Promise<void> {
  try {
    const chosen = await invoke('select_game_data_folder');
    if (typeof chosen !== 'string' || chosen === '') return;
    byId<HTMLInputElement>('gameDataRoot').value = chosen;
    await saveSettings();
    await refreshGameStatus();
  } catch (error) {
    window.alert(`Error selecting folder: ${errorText(error)}`);
  }
}

async function browseIso(): Promise<void> {
  try {
    const chosen = await invoke('select_iso_file');
    if (typeof chosen !== 'string' || chosen === '') return;
    byId<HTMLInputElement>('txtIsoPath').value = chosen;
  } catch (error) {
    window.alert(`Error selecting ISO file: ${errorText(error)}`);
  }
}

async function startBuild(): Promise<void> {
  const isoPath = byId<HTMLInputElement>('txtIsoPath').value.trim();
  if (isoPath === '') {
    window.alert('Please select your game disc image (.iso) first.');
    return;
  }
  const compile = maybeById<HTMLInputElement>('chkCompileBinary');
  const compileBinary = compile ? compile.checked : false;
  if (compileBinary && !window.confirm(COMPILE_CONFIRMATION)) {
    if (compile) compile.checked = false;
    return;
  }

  setBuildControlsEnabled(false);
  setShown(byId('buildProgressSection'), true);
  clearConsole();
  setProgress(5);
  setStageText('Starting pipeline...');
  appendConsoleLine(`[Setup] Target ISO: ${isoPath}`);
  appendConsoleLine(`[Setup] Compile Native Executable: ${compileBinary ? 'YES' : 'NO'}`);

  try {
    await invoke('start_game_build', { isoPath, compileBinary });
  } catch (error) {
    appendConsoleLine(`ERROR starting build: ${errorText(error)}`);
    setBuildControlsEnabled(true);
  }
}

function copyLog(): void {
  const text = consoleText();
  const label = byId('btnCopyLogText');
  const button = byId('btnCopyLog');
  Promise.resolve()
    .then(() => navigator.clipboard.writeText(text))
    .then(
      () => {
        label.textContent = 'Copied!';
        button.classList.add('copied');
      },
      (error: unknown) => console.warn('Failed to copy log to clipboard:', error),
    );
  window.setTimeout(() => {
    label.textContent = 'Copy Log';
    button.classList.remove('copied');
  }, COPIED_FOR_MS);
}

export function installBuildTab(): void {
  byId('btnBrowseGameData').addEventListener('click', () => void browseGameData());
  byId('btnBrowseIso').addEventListener('click', () => void browseIso());
  byId('btnStartBuild').addEventListener('click', () => void startBuild());
  byId('btnCopyLog').addEventListener('click', copyLog);
  byId('btnClearLog').addEventListener('click', clearConsole);
}

// Made once at module start and never removed; not awaited.
export function subscribeBuildEvents(): void {
  const subscriptions: Array<[string, (payload: unknown) => void]> = [
    ['build-stage', onBuildStage],
    ['build-log', onBuildLog],
    ['build-complete', onBuildComplete],
    ['build-error', onBuildError],
  ];
  for (const [event, handler] of subscriptions) {
    listen(event, handler).catch((error: unknown) => console.error(`Could not subscribe to ${event}:`, error));
  }
}
