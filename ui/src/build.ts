// The Setup Game tab: the two browse actions and dropped disc images, the build
// start with its checks, cancelling, the build events, taking up a build that
// runs on across a reload, the console's Copy Log and Clear, and the buttons
// that open the build log and the game data folder.
import { errorText, invoke, isPlainObject, listen } from './bridge';
import { switchTab } from './chrome';
import { appendConsoleLine, clearConsole, consoleText } from './console';
import { announce } from './announce';
import { byId, maybeById, setShown } from './dom';
import { focusIsLost, focusIsOn, moveFocusTo } from './focus';
import { formatElapsed, formatPercent, t } from './i18n';
import { saveSettings } from './settings';
import { page } from './state';
import { offerLaunchFocus, refreshGameStatus, setBuildRunning } from './status';

export { appendConsoleLine };

const COPIED_FOR_MS = 2000;

// The native answer when there was nothing to cancel.
const NO_BUILD_RUNNING = 'No build is running.';
const ISO_NAME = /\.iso$/i;

function setProgress(percent: number): void {
  byId('buildProgressBar').style.width = `${percent}%`;
  byId('buildPercentText').textContent = formatPercent(percent);
  byId('buildProgressBar').parentElement?.setAttribute('aria-valuenow', String(percent));
}

function setStageText(text: string, error = false): void {
  const stage = byId('buildStageText');
  stage.textContent = text;
  stage.classList.toggle('error', error);
  byId('buildStageClock').textContent = '';
}

// A running stage shows the time it has taken beside its text. The time is
// hidden from assistive technology: the stage text is a live region, and a
// time inside it would have it read out again every second.
const stageClock: { startedAt: number; timer: number | undefined } = {
  startedAt: 0,
  timer: undefined,
};

// 2:14 or, past an hour, 1:02:14.
function showStageClock(): void {
  byId('buildStageClock').textContent = formatElapsed(Date.now() - stageClock.startedAt);
}

function startStageClock(line: string, elapsedMs = 0): void {
  setStageText(line);
  stageClock.startedAt = Date.now() - elapsedMs;
  showStageClock();
  if (stageClock.timer === undefined) stageClock.timer = window.setInterval(showStageClock, 1000);
}

function stopStageClock(): void {
  if (stageClock.timer !== undefined) window.clearInterval(stageClock.timer);
  stageClock.timer = undefined;
  byId('buildStageClock').textContent = '';
}

function setBuildControlsEnabled(enabled: boolean): void {
  byId<HTMLButtonElement>('btnStartBuild').disabled = !enabled;
  byId<HTMLButtonElement>('btnBrowseIso').disabled = !enabled;
  setShown(byId('buildSpinner'), !enabled);
}

// Where the focus waits while the control that had it is out of use and the
// next one is not there yet (the build accepted, the cancel answered): the
// progress card, named by the stage text; the tab shown when the build runs
// behind another tab.
function holdFocus(): void {
  if (!moveFocusTo(byId('buildProgressSection'))) {
    const shownTab = document.querySelector<HTMLElement>('#tabBar .tab-button.active');
    if (shownTab) moveFocusTo(shownTab);
  }
}

function focusIsHeld(): boolean {
  return document.activeElement === byId('buildProgressSection');
}

// Set while the focus waits for Cancel to appear.
let focusToCancel = false;

// A press waiting for its answer keeps the button disabled until it is hidden.
function showCancel(shown: boolean): void {
  const cancel = byId<HTMLButtonElement>('btnCancelBuild');
  if (shown === !cancel.hidden) return;
  setShown(cancel, shown);
  cancel.disabled = false;
  if (shown && focusToCancel && (focusIsHeld() || focusIsLost())) moveFocusTo(cancel);
  if (shown) focusToCancel = false;
}

function beginBuild(): void {
  const controls = ['btnStartBuild', 'btnBrowseIso', 'btnLaunch'].map((id) => byId(id));
  const hadFocus = controls.some((control) => focusIsOn(control));
  setBuildControlsEnabled(false);
  setBuildRunning(true);
  if (hadFocus) {
    focusToCancel = true;
    holdFocus();
  }
}

// Whichever way the build ended: the buttons come back, and a focus that was
// on the build's own controls goes to the build button (and on to the launch
// button if the status then finds the game ready).
function endBuild(): void {
  stopStageClock();
  const cancel = byId('btnCancelBuild');
  const hadFocus = focusIsOn(cancel) || focusIsHeld() || focusIsLost();
  setBuildControlsEnabled(true);
  setBuildRunning(false);
  showCancel(false);
  focusToCancel = false;
  if (hadFocus) {
    const start = byId('btnStartBuild');
    moveFocusTo(start);
    offerLaunchFocus(start);
  }
}

// A console line in the error look whatever it begins with (the console picks
// a line's look by its first characters otherwise).
function appendErrorLine(text: string): void {
  appendConsoleLine(text, 'error');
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

// The keys of the texts of the steps the native side names.
const STEP_TEXTS: Readonly<Record<string, string>> = {
  extract: 'build.stage.extract',
  unpack: 'build.stage.unpack',
  compile: 'build.stage.compile',
};

// The stage's own text for a step the page knows; the native description
// otherwise (an older or newer native side, an extract without its folder).
function stageText(stage: Record<string, unknown>): string {
  const step = typeof stage.step === 'string' ? stage.step : '';
  const description = typeof stage.description === 'string' ? stage.description : '';
  const folder = typeof stage.folder === 'string' ? stage.folder : null;
  const key = Object.hasOwn(STEP_TEXTS, step) ? STEP_TEXTS[step] : undefined;
  if (key === undefined || (step === 'extract' && folder === null)) return description;
  return t(key, folder === null ? {} : { folder });
}

function stageLine(stage: number | string, total: number | string, text: string): string {
  return t('build.stage.line', { stage, total, text });
}

function onBuildStage(payload: unknown): void {
  const progress = isPlainObject(payload) ? payload : {};
  const stage = finiteNumber(progress.stage);
  const total = finiteNumber(progress.total);
  // A build the page did not start here (one still running across a reload)
  // holds the launch all the same.
  if (!page.buildRunning) beginBuild();
  showCancel(true);
  if (stage !== null && total !== null && total + 1 > 0) {
    setProgress(Math.min(100, Math.max(0, Math.round((stage / (total + 1)) * 100))));
  }
  startStageClock(stageLine(stage ?? '?', total ?? '?', stageText(progress)));
}

// Within a long stage the bar moves on; the stage text stays.
function onBuildStageProgress(payload: unknown): void {
  const percent = finiteNumber(isPlainObject(payload) ? payload.percent : null);
  if (percent === null || !page.buildRunning) return;
  setProgress(Math.min(100, Math.max(0, Math.round(percent))));
}

// After a reload (or a start of the page while the installation builds): the
// native side keeps the running build, and the page shows it as it stands.
// Its events that came before the answer are in it, so the console is filled
// from the answer alone; the later ones follow as usual.
export async function attachRunningBuild(): Promise<void> {
  let session: unknown;
  try {
    session = await invoke('get_build_session');
  } catch (error) {
    console.warn('Could not read the running build:', error);
    return;
  }
  if (!isPlainObject(session) || session.running !== true) return;
  if (!page.buildRunning) beginBuild();
  setShown(byId('buildProgressSection'), true);
  clearConsole();
  for (const line of Array.isArray(session.lines) ? session.lines : []) {
    if (typeof line === 'string') appendConsoleLine(line);
  }
  const percent = finiteNumber(session.percent);
  if (percent !== null) setProgress(Math.min(100, Math.max(0, Math.round(percent))));
  const stage = finiteNumber(session.stage);
  const total = finiteNumber(session.total);
  if (stage !== null && stage > 0) {
    startStageClock(
      stageLine(stage, total ?? '?', stageText(session)),
      finiteNumber(session.stageElapsedMs) ?? 0,
    );
  } else {
    setStageText(t('build.stage.starting'));
  }
  showCancel(true);
  // A cancel asked for before the reload is under way: the button stays pressed.
  if (session.cancelling === true) byId<HTMLButtonElement>('btnCancelBuild').disabled = true;
}

function onBuildLog(payload: unknown): void {
  const text = payloadText(payload);
  if (text !== null) appendConsoleLine(text);
}

function onBuildComplete(): void {
  setProgress(100);
  setStageText(t('build.stage.completed'));
  endBuild();
  void refreshGameStatus();
}

function onBuildError(payload: unknown): void {
  setStageText(t('build.stage.error', { message: payloadText(payload) ?? '' }), true);
  endBuild();
  void refreshGameStatus();
}

function onBuildCancelled(): void {
  setStageText(t('build.cancelled'), true);
  appendErrorLine(t('build.cancelled'));
  endBuild();
  void refreshGameStatus();
}

// The build ends with "build-cancelled"; until then the button stays pressed.
async function cancelBuild(): Promise<void> {
  const cancel = byId<HTMLButtonElement>('btnCancelBuild');
  const hadFocus = focusIsOn(cancel);
  cancel.disabled = true;
  if (hadFocus) holdFocus();
  try {
    await invoke('cancel_game_build');
  } catch (error) {
    const text = errorText(error);
    const line = t('build.console.cancelError', { message: text });
    appendErrorLine(line);
    announce(line, true);
    if (text === NO_BUILD_RUNNING && page.buildRunning) {
      // It ended without the page hearing of it: nothing is left to wait for.
      endBuild();
      void refreshGameStatus();
    } else {
      cancel.disabled = false;
      if (cancel.isConnected && !cancel.hidden && (focusIsHeld() || focusIsLost()))
        moveFocusTo(cancel);
    }
  }
}

async function browseGameData(): Promise<void> {
  try {
    const chosen = await invoke('select_game_data_folder');
    if (typeof chosen !== 'string' || chosen === '') return;
    byId<HTMLInputElement>('gameDataRoot').value = chosen;
    await saveSettings();
    await refreshGameStatus();
  } catch (error) {
    window.alert(t('build.alert.folderError', { message: errorText(error) }));
  }
}

// Where a disc image comes in, from the picker or dropped on the window.
function chooseIso(path: string): void {
  byId<HTMLInputElement>('txtIsoPath').value = path;
}

async function browseIso(): Promise<void> {
  try {
    // The picker opens in the folder of the path shown now.
    const chosen = await invoke('select_iso_file', {
      isoPath: byId<HTMLInputElement>('txtIsoPath').value,
    });
    if (typeof chosen !== 'string' || chosen === '') return;
    chooseIso(chosen);
  } catch (error) {
    window.alert(t('build.alert.isoError', { message: errorText(error) }));
  }
}

async function startBuild(): Promise<void> {
  const isoPath = byId<HTMLInputElement>('txtIsoPath').value.trim();
  if (isoPath === '') {
    window.alert(t('build.alert.selectIso'));
    return;
  }
  const compile = maybeById<HTMLInputElement>('chkCompileBinary');
  const compileBinary = compile ? compile.checked : false;
  if (compileBinary && !window.confirm(t('build.confirm.compile'))) {
    if (compile) compile.checked = false;
    return;
  }

  beginBuild();
  setShown(byId('buildProgressSection'), true);
  clearConsole();
  setProgress(5);
  setStageText(t('build.stage.starting'));
  appendConsoleLine(t('build.console.targetIso', { path: isoPath }));
  appendConsoleLine(
    t('build.console.compile', {
      answer: t(compileBinary ? 'build.console.yes' : 'build.console.no'),
    }),
  );

  try {
    await invoke('start_game_build', { isoPath, compileBinary });
    // Offered only once the build runs, and not if it has ended already.
    if (page.buildRunning) showCancel(true);
  } catch (error) {
    const line = t('build.console.startError', { message: errorText(error) });
    appendErrorLine(line);
    announce(line, true);
    endBuild();
  }
}

// One local .iso file dropped on the window is chosen as the picker would
// choose it; anything else is refused on the Setup Game tab's console.
function onFilesDropped(payload: unknown): void {
  if (!Array.isArray(payload) || payload.length === 0) return;
  switchTab('build');
  const [path] = payload as unknown[];
  if (payload.length !== 1 || typeof path !== 'string' || !ISO_NAME.test(path)) {
    appendErrorLine(t('build.console.onlyIso'));
    announce(t('build.console.onlyIso'), true);
  } else if (page.buildRunning) {
    // As the ISO picker, which is disabled while a build runs.
    appendErrorLine(t('build.console.isoDuringBuild'));
    announce(t('build.console.isoDuringBuild'), true);
  } else {
    chooseIso(path);
  }
}

// `failure` is the key of the alert, whose {message} is the native error.
async function openWithSystem(command: string, failure: string): Promise<void> {
  try {
    await invoke(command);
  } catch (error) {
    window.alert(t(failure, { message: errorText(error) }));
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
        label.textContent = t('build.copied');
        button.classList.add('copied');
        announce(t('build.copiedAnnouncement'));
      },
      (error: unknown) => console.warn('Failed to copy log to clipboard:', error),
    );
  window.setTimeout(() => {
    label.textContent = t('build.copyLog');
    button.classList.remove('copied');
  }, COPIED_FOR_MS);
}

export function installBuildTab(): void {
  byId('btnBrowseGameData').addEventListener('click', () => void browseGameData());
  byId('btnBrowseIso').addEventListener('click', () => void browseIso());
  byId('btnStartBuild').addEventListener('click', () => void startBuild());
  byId('btnCancelBuild').addEventListener('click', () => void cancelBuild());
  byId('btnCopyLog').addEventListener('click', copyLog);
  byId('btnOpenLog').addEventListener(
    'click',
    () => void openWithSystem('open_build_log', 'build.alert.openLogError'),
  );
  byId('btnOpenGameData').addEventListener(
    'click',
    () => void openWithSystem('open_game_data_folder', 'build.alert.openFolderError'),
  );
  byId('btnClearLog').addEventListener('click', clearConsole);
}

// Made once at module start and never removed; not awaited. Dropped files
// come in here too: a dropped disc image is the build's input.
export function subscribeBuildEvents(): void {
  const subscriptions: Array<[string, (payload: unknown) => void]> = [
    ['build-stage', onBuildStage],
    ['build-stage-progress', onBuildStageProgress],
    ['build-log', onBuildLog],
    ['build-complete', onBuildComplete],
    ['build-error', onBuildError],
    ['build-cancelled', onBuildCancelled],
    ['files-dropped', onFilesDropped],
  ];
  for (const [event, handler] of subscriptions) {
    listen(event, handler).catch((error: unknown) =>
      console.error(`Could not subscribe to ${event}:`, error),
    );
  }
}
