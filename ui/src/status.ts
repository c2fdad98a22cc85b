// What is installed (badge, banner, tiles, launch button) and the launch itself.
import { errorText, invoke, isPlainObject } from './bridge';
import { switchTab } from './chrome';
import { byId, maybeById, setShown } from './dom';
import { readSettings } from './settings';
import { page, type GameStatus } from './state';

type BadgeLook = 'ready' | 'setup';

function setBadge(look: BadgeLook): void {
  const badge = byId('gameStatusBadge');
  const dot = document.createElement('span');
  dot.className = 'status-dot';
  const text = document.createElement('span');
  text.id = 'gameStatusBadgeText';
  text.textContent = look === 'ready' ? 'Game Ready' : 'Setup Required';
  badge.dataset.look = look;
  badge.replaceChildren(dot, text);
}

const TILES: ReadonlyArray<{ id: string; flag: keyof GameStatus; yes: string; no: string; noLook: string }> = [
  { id: 'statusAssets', flag: 'hasGameData', yes: 'Extracted (Ready)', no: 'Missing', noLook: 'missing' },
  { id: 'statusImage', flag: 'hasUnpackedImage', yes: 'Unpacked (Ready)', no: 'Pending', noLook: 'pending' },
  { id: 'statusBinary', flag: 'hasExecutable', yes: 'Compiled (Ready)', no: 'Missing', noLook: 'missing' },
];

function setLaunchButton(text: string, enabled: boolean): void {
  const button = byId<HTMLButtonElement>('btnLaunch');
  button.disabled = !enabled;
  byId('btnLaunchText').textContent = text;
}

// A launch ends the launcher and with it a running build, so the launch button
// waits for the build to end; its text stays as the status left it.
export function setBuildRunning(running: boolean): void {
  page.buildRunning = running;
  byId<HTMLButtonElement>('btnLaunch').disabled = running;
}

// Resolves once the page has drawn a frame (two animation frames: the second
// comes only after the first was painted), or after a while when the window is
// hidden and draws none.
const PAINT_FALLBACK_MS = 250;
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = window.setTimeout(resolve, PAINT_FALLBACK_MS);
    window.requestAnimationFrame(() =>
      window.requestAnimationFrame(() => {
        window.clearTimeout(fallback);
        resolve();
      }),
    );
  });
}

export async function refreshGameStatus(): Promise<void> {
  let result: unknown;
  try {
    result = await invoke('check_game_status');
  } catch (error) {
    console.error('Failed to check game status:', error);
    return;
  }
  if (!isPlainObject(result)) return;
  const status = result as GameStatus;
  page.lastStatus = status;

  const ready = status.isReady === true;
  setBadge(ready ? 'ready' : 'setup');
  setShown(byId('setupWarningBanner'), !ready);
  setShown(byId('tabBuildIndicator'), !ready);
  setLaunchButton(ready ? 'LAUNCH GAME' : 'SETUP GAME FIRST', !page.buildRunning);

  for (const tile of TILES) {
    const element = byId(tile.id);
    const present = status[tile.flag] === true;
    element.textContent = present ? tile.yes : tile.no;
    element.dataset.look = present ? 'ready' : tile.noLook;
  }

  const compile = maybeById<HTMLInputElement>('chkCompileBinary');
  if (status.hasExecutable === true && compile) compile.checked = false;
}

async function launch(): Promise<void> {
  if (page.lastStatus.isReady !== true) {
    switchTab('build');
    return;
  }
  const settings = readSettings();
  setLaunchButton('LAUNCHING...', false);
  // The native launch holds the window for its start-up check, so the
  // launching state must be on screen before it is called.
  await afterNextPaint();
  try {
    await invoke('launch_game', { settings });
    // The launcher ends shortly after a successful start.
  } catch (error) {
    window.alert(`Failed to launch game: ${errorText(error)}`);
    setLaunchButton('LAUNCH GAME', true);
  }
}

export function installLaunchButton(): void {
  byId('btnLaunch').addEventListener('click', () => {
    void launch();
  });
}
