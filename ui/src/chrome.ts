// The window chrome the frameless window lacks: title bar buttons, drag
// region, tabs, keyboard reload, and the compositor keep-alive.
import { invoke } from './bridge';
import { byId, setShown } from './dom';
import { closeOpenDropdown } from './dropdown';
import { focusIsOn, moveFocusTo } from './focus';
import { t } from './i18n';
import { logHeartbeat, logKeyDown, logToNative } from './logging';

export type TabName = 'settings' | 'fixes' | 'build';

const TABS: ReadonlyArray<{ name: TabName; panel: string; button: string }> = [
  { name: 'settings', panel: 'tabSettings', button: 'tabBtnSettings' },
  { name: 'fixes', panel: 'tabFixes', button: 'tabBtnFixes' },
  { name: 'build', panel: 'tabBuild', button: 'tabBtnBuild' },
];

// The tabs in the order the tab bar shows them.
export const TAB_ORDER: readonly TabName[] = TABS.map((tab) => tab.name);

export function currentTab(): TabName {
  return TABS.find((tab) => !byId(tab.panel).hidden)?.name ?? 'build';
}

export function tabPanel(name: TabName): HTMLElement {
  return byId(TABS.find((tab) => tab.name === name)?.panel ?? 'tabBuild');
}

export function switchTab(name: string): void {
  // Any unknown name lands on the Setup Game tab.
  const chosen = name === 'settings' || name === 'fixes' ? name : 'build';
  // A list left open would float over the next tab, its trigger hidden.
  if (chosen !== currentTab()) closeOpenDropdown();
  // A control on the panel that goes (the banner's Setup Game button) would
  // take the focus with it: the chosen tab keeps it.
  const leaving = TABS.find((tab) => tab.name !== chosen && focusIsOn(byId(tab.panel)));
  for (const tab of TABS) {
    const active = tab.name === chosen;
    setShown(byId(tab.panel), active);
    const button = byId(tab.button);
    button.classList.toggle('active', active);
    button.setAttribute('aria-selected', String(active));
  }
  if (leaving) moveFocusTo(byId(TABS.find((tab) => tab.name === chosen)?.button ?? 'tabBtnBuild'));
}

// The tab list's own keys: Left and Right go to the tab before or after
// (round the ends), Home and End to the first and the last; the tab shown
// follows the focus.
function onTabKey(event: KeyboardEvent): void {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const index = TABS.findIndex((tab) => tab.button === (event.currentTarget as HTMLElement).id);
  const last = TABS.length - 1;
  const next =
    event.key === 'ArrowRight'
      ? (index + 1) % TABS.length
      : event.key === 'ArrowLeft'
        ? (index + last) % TABS.length
        : event.key === 'Home'
          ? 0
          : event.key === 'End'
            ? last
            : -1;
  if (next < 0) return;
  event.preventDefault();
  const tab = TABS[next] as (typeof TABS)[number];
  switchTab(tab.name);
  byId(tab.button).focus();
}

export function installTabs(): void {
  byId('tabBtnSettings').addEventListener('click', () => switchTab('settings'));
  byId('tabBtnFixes').addEventListener('click', () => switchTab('fixes'));
  byId('tabBtnBuild').addEventListener('click', () => switchTab('build'));
  byId('btnGoToSetup').addEventListener('click', () => switchTab('build'));
  for (const tab of TABS) byId(tab.button).addEventListener('keydown', onTabKey);
}

export async function refreshMaximizeIcon(): Promise<void> {
  let maximized: unknown;
  try {
    maximized = await invoke('is_window_maximized');
  } catch {
    return;
  }
  if (typeof maximized !== 'boolean') return;
  setShown(byId('iconMaximize'), !maximized);
  setShown(byId('iconRestore'), maximized);
  // The tooltip stays "Maximize"; the name says what a press does.
  byId('btnWindowMaximize').setAttribute(
    'aria-label',
    t(maximized ? 'window.restore' : 'window.maximize'),
  );
}

const NOT_A_DRAG_HANDLE = 'button, a, input, select, textarea';

export function installWindowChrome(): void {
  byId('btnWindowMinimize').addEventListener('click', () => {
    invoke('minimize_window').catch((error: unknown) =>
      console.error('Failed to minimize window:', error),
    );
  });
  byId('btnWindowMaximize').addEventListener('click', () => {
    invoke('toggle_maximize_window').then(
      () => refreshMaximizeIcon(),
      (error: unknown) => console.error('Failed to toggle maximize window:', error),
    );
  });
  byId('btnWindowClose').addEventListener('click', () => {
    // The command ends the process; if it cannot, the web view closes the window.
    invoke('close_window').catch(() => window.close());
  });
  byId('appHeader').addEventListener('mousedown', (event: MouseEvent) => {
    if (event.button !== 0) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target && target.closest(NOT_A_DRAG_HANDLE)) return;
    invoke('start_drag_window').catch(() => {});
  });
  // A maximize or restore done by the system arrives only as a resize.
  window.addEventListener('resize', () => {
    void refreshMaximizeIcon();
  });
}

export function installHeaderRecovery(): void {
  const install = (): void => {
    byId('appHeader').addEventListener('dblclick', () => {
      logToNative('Header double-click emergency recovery: reload()');
      window.location.reload();
    });
  };
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', install, { once: true });
  else install();
}

export function installKeyboard(): void {
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    logKeyDown(event);
    if (event.key === 'F5' || (event.ctrlKey && event.key.toLowerCase() === 'r')) {
      event.preventDefault();
      logToNative('Manual reload triggered via keyboard shortcut');
      window.location.reload();
    }
  });
  window.addEventListener('contextmenu', (event) => event.preventDefault());
}

// One 1 x 1 px element and one canvas pixel change every second, so that the
// web view's compositor keeps producing frames. `everySecond` runs in the
// same tick, so that its change lands in the same frame instead of one more.
export function startCompositorKeepAlive(everySecond: () => void): void {
  const heartbeat = document.createElement('div');
  heartbeat.id = 'compositor-heartbeat';
  heartbeat.className = 'compositor-keepalive';
  heartbeat.style.transform = 'translateZ(0)';
  const canvas = document.createElement('canvas');
  canvas.id = 'compositor-canvas-keepalive';
  canvas.className = 'compositor-keepalive';
  canvas.width = 1;
  canvas.height = 1;
  document.body.append(heartbeat, canvas);
  const context = canvas.getContext('2d');

  let flag = false;
  let ticks = 0;
  window.setInterval(() => {
    flag = !flag;
    ticks += 1;
    heartbeat.style.transform = flag ? 'translateZ(1px)' : 'translateZ(0)';
    if (context) {
      context.fillStyle = flag ? '#0f172b' : '#0f172a';
      context.fillRect(0, 0, 1, 1);
    }
    everySecond();
    if (ticks % 3 === 0) logHeartbeat(ticks);
  }, 1000);
}
