// What is installed (badge, banner, tiles, launch button) and the launch itself.
import { errorText, invoke, isPlainObject } from './bridge';
import { switchTab } from './chrome';
import { byId, maybeById, setShown } from './dom';
import { focusIsOn, moveFocusTo } from './focus';
import { t } from './i18n';
import { readSettings } from './settings';
import { page, type GameStatus } from './state';

type BadgeLook = 'ready' | 'setup';

function setBadge(look: BadgeLook): void {
  const badge = byId('gameStatusBadge');
  const dot = document.createElement('span');
  dot.className = 'status-dot';
  dot.setAttribute('aria-hidden', 'true');
  const text = document.createElement('span');
  text.id = 'gameStatusBadgeText';
  text.textContent = t(look === 'ready' ? 'header.statusReady' : 'header.statusSetup');
  badge.dataset.look = look;
  badge.replaceChildren(dot, text);
}

// The status dot's pulse, one step a second (see the style sheet).
export function stepStatusPulse(): void {
  document.querySelector('#gameStatusBadge .status-dot')?.toggleAttribute('data-dim');
}

const TILES: ReadonlyArray<{
  id: string;
  flag: keyof GameStatus;
  // Keys of the tile's texts.
  yes: string;
  no: string;
  noLook: string;
}> = [
  {
    id: 'statusAssets',
    flag: 'hasGameData',
    yes: 'build.status.extracted',
    no: 'build.status.missing',
    noLook: 'missing',
  },
  {
    id: 'statusImage',
    flag: 'hasUnpackedImage',
    yes: 'build.status.unpacked',
    no: 'build.status.pending',
    noLook: 'pending',
  },
  {
    id: 'statusBinary',
    flag: 'hasExecutable',
    yes: 'build.status.compiled',
    no: 'build.status.missing',
    noLook: 'missing',
  },
];

function setLaunchButton(text: string, enabled: boolean): void {
  const button = byId<HTMLButtonElement>('btnLaunch');
  button.disabled = !enabled;
  byId('btnLaunchText').textContent = text;
}

// The control the focus was handed to when a build ended: when the next status
// refresh finds the game ready and the focus is still there, it goes on to the
// launch button.
let launchFocusFrom: HTMLElement | null = null;

export function offerLaunchFocus(from: HTMLElement): void {
  launchFocusFrom = from;
}

// A launch ends the launcher and with it a running build, so the launch button
// waits for the build to end; its text stays as the status left it.
export function setBuildRunning(running: boolean): void {
  page.buildRunning = running;
  byId<HTMLButtonElement>('btnLaunch').disabled = running;
}

// Animation frames, or a while without them: a hidden window draws none.
const FRAME_FALLBACK_MS = 250;
function frames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const fallback = window.setTimeout(resolve, FRAME_FALLBACK_MS);
    const step = (left: number): void => {
      if (left === 0) {
        window.clearTimeout(fallback);
        resolve();
      } else {
        window.requestAnimationFrame(() => step(left - 1));
      }
    };
    step(count);
  });
}

// The window shows a change only once the launcher's own main loop has drawn
// the page's frame, and the page's frames do not wait for that loop: two frames
// for the page to render it, a round trip through that loop so that it has
// taken the frame, two more for it to draw it.
async function afterShown(): Promise<void> {
  await frames(2);
  await invoke('is_window_maximized').catch(() => {});
  await frames(2);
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
  const bannerHadFocus = focusIsOn(byId('setupWarningBanner'));
  const handedFrom = launchFocusFrom;
  launchFocusFrom = null;
  if (byId('gameStatusBadge').dataset.look !== (ready ? 'ready' : 'setup'))
    setBadge(ready ? 'ready' : 'setup');
  setShown(byId('setupWarningBanner'), !ready);
  setShown(byId('tabBuildIndicator'), !ready);
  setLaunchButton(t(ready ? 'launch.ready' : 'launch.setupFirst'), !page.buildRunning);
  const launchButton = byId<HTMLButtonElement>('btnLaunch');
  // The banner goes with the focus on its button; a focus the build's end
  // left on the build button goes on to the launch.
  if (ready && (bannerHadFocus || (handedFrom && focusIsOn(handedFrom)))) {
    moveFocusTo(launchButton.disabled ? byId('tabBtnSettings') : launchButton);
  }

  for (const tile of TILES) {
    const element = byId(tile.id);
    const present = status[tile.flag] === true;
    element.textContent = t(present ? tile.yes : tile.no);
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
  const hadFocus = focusIsOn(byId('btnLaunch'));
  setLaunchButton(t('launch.launching'), false);
  // The native launch holds the window for its start-up check, so the
  // launching state must be on screen before it is called.
  await afterShown();
  try {
    await invoke('launch_game', { settings });
    // The launcher ends shortly after a successful start.
  } catch (error) {
    window.alert(t('launch.failed', { message: errorText(error) }));
    setLaunchButton(t('launch.ready'), true);
    // The runner may have failed because something of the game is missing
    // now: the badge and the button must not go on saying it is ready.
    await refreshGameStatus();
    if (hadFocus) moveFocusTo(byId('btnLaunch'));
  }
}

export function installLaunchButton(): void {
  byId('btnLaunch').addEventListener('click', () => {
    void launch();
  });
}
