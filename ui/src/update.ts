// The header's update button and the update dialog. The shell's update
// component does the check, the download, the signature test and the hand-over;
// the page only asks and shows what it reports.
import { errorText, invoke, isPlainObject, listen, unlisten } from './bridge';
import { announce } from './announce';
import { byId, setShown } from './dom';
import { focusIsLost, focusIsOn, moveFocusTo } from './focus';
import { formatPercent, t } from './i18n';
import { ICON_CHECK, ICON_REFRESH } from './icons';
import { logToNative } from './logging';

export type UpdateButtonState = 'default' | 'checking' | 'up-to-date' | 'available' | 'error';

interface UpdateDescription {
  rid?: unknown;
  version?: unknown;
  body?: unknown;
  [key: string]: unknown;
}

// The keys of the button's texts.
const DEFAULT_TEXTS: Record<UpdateButtonState, string> = {
  default: 'header.checkUpdates',
  checking: 'update.button.checking',
  'up-to-date': 'update.button.upToDate',
  available: 'update.button.available',
  error: 'update.button.failed',
};

const RESET_AFTER_MS = 4000;
// Failures that mean "no release to be had" rather than a fault of the launcher.
const NO_RELEASE_PHRASES = [
  '404',
  'not found',
  'no release',
  'could not fetch',
  'status code',
  'network',
];

let pendingUpdate: UpdateDescription | null = null;
let checking = false;
let installing = false;
let resetTimer = 0;
let channelCounter = 0;
let focusWasOnCheck = false;

function knownState(state: string): UpdateButtonState {
  return state in DEFAULT_TEXTS ? (state as UpdateButtonState) : 'default';
}

export function setUpdateButtonState(requested: string, text?: string): void {
  const state = knownState(requested);
  const button = byId<HTMLButtonElement>('btnCheckUpdates');
  const icon = byId('updateBtnIcon');
  const wasChecking = button.disabled;
  const hadFocus = focusIsOn(button);
  button.dataset.state = state;
  button.disabled = state === 'checking';
  // The check's own press disabled the button under the focus; the focus
  // comes back to it with the outcome (unless the dialog took it).
  if (state === 'checking' && hadFocus) focusWasOnCheck = true;
  if (state !== 'checking' && wasChecking && focusWasOnCheck && focusIsLost()) moveFocusTo(button);
  if (state !== 'checking') focusWasOnCheck = false;
  byId('btnCheckUpdatesText').textContent =
    state === 'default' ? t(DEFAULT_TEXTS.default) : (text ?? t(DEFAULT_TEXTS[state]));
  if (state === 'up-to-date') icon.innerHTML = ICON_CHECK;
  else if (state !== 'error') icon.innerHTML = ICON_REFRESH;
  icon.classList.toggle('spin', state === 'checking');
}

function setButtonText(text: string): void {
  byId('btnCheckUpdatesText').textContent = text;
}

function scheduleReset(): void {
  window.clearTimeout(resetTimer);
  resetTimer = window.setTimeout(() => {
    resetTimer = 0;
    if (!pendingUpdate && !checking) setUpdateButtonState('default');
  }, RESET_AFTER_MS);
}

export async function checkForUpdates(): Promise<void> {
  if (checking || installing) return;
  checking = true;
  // A reset left over from the last outcome must not land in the middle of this check.
  window.clearTimeout(resetTimer);
  setUpdateButtonState('checking');
  logToNative('checkForUpdates: start (userClick=true)');
  try {
    const found = await invoke('shell:updater.check');
    if (isPlainObject(found)) {
      const update = found as UpdateDescription;
      logToNative(`checkForUpdates: update available: v${String(update.version)}`);
      pendingUpdate = update;
      setUpdateButtonState('available');
      showUpdateModal(update);
    } else {
      logToNative('checkForUpdates: up to date');
      pendingUpdate = null;
      setUpdateButtonState('up-to-date');
      announce(t('update.button.upToDate'));
      scheduleReset();
    }
  } catch (error) {
    const message = errorText(error);
    logToNative(`checkForUpdates: error: ${message}`);
    console.warn('Update check response:', error);
    const lower = message.toLowerCase();
    if (NO_RELEASE_PHRASES.some((phrase) => lower.includes(phrase))) {
      pendingUpdate = null;
      setUpdateButtonState('up-to-date', t('update.button.upToDate'));
      announce(t('update.button.upToDate'));
    } else {
      setUpdateButtonState('error', t('update.button.failed'));
      announce(t('update.button.failed'), true);
    }
    scheduleReset();
  } finally {
    checking = false;
  }
}

export function showUpdateModal(update: UpdateDescription): void {
  byId('updateModalVersion').textContent = `v${String(update.version)}`;
  const notes = byId('updateModalNotesContainer');
  const body = typeof update.body === 'string' ? update.body : '';
  if (body.trim() !== '') {
    notes.textContent = body;
    setShown(notes, true);
  } else {
    notes.textContent = '';
    setShown(notes, false);
  }
  setShown(byId('updateProgressContainer'), false);
  setShown(byId('updateModalActions'), true);
  setShown(byId('updateModal'), true);
  // A dialog takes the focus, and gives it back to the update button.
  moveFocusTo(byId('btnUpdateNow'));
}

export function hideUpdateModal(): void {
  const modal = byId('updateModal');
  const hadFocus = focusIsOn(modal) || focusIsLost();
  setShown(modal, false);
  if (hadFocus) moveFocusTo(byId('btnCheckUpdates'));
}

// The Tab key stays inside the shown dialog: past its last control to its
// first and back.
function keepTabInDialog(event: KeyboardEvent): void {
  if (event.key !== 'Tab' || byId('updateModal').hidden) return;
  const controls = Array.from(
    byId('updateModal').querySelectorAll<HTMLButtonElement>('button'),
  ).filter((control) => !control.disabled && control.getClientRects().length > 0);
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (!first || !last) return;
  const active = document.activeElement;
  const inside = byId('updateModal').contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export async function installUpdate(): Promise<void> {
  if (!pendingUpdate || installing) return;
  const update = pendingUpdate;
  installing = true;
  const actions = byId('updateModalActions');
  const actionsHadFocus = focusIsOn(actions);
  setShown(byId('updateProgressContainer'), true);
  setShown(actions, false);
  if (actionsHadFocus) moveFocusTo(byId('btnCloseUpdateModal'));
  setButtonText(t('update.button.downloading'));

  let total = 0;
  let received = 0;
  const status = byId('updateProgressStatus');
  const onProgress = (message: unknown): void => {
    if (!isPlainObject(message)) return;
    const data = isPlainObject(message.data) ? message.data : {};
    if (message.event === 'Started') {
      total = numberOr(data.contentLength, 0);
      status.textContent = t('update.dialog.downloading');
    } else if (message.event === 'Progress') {
      received += numberOr(data.chunkLength, 0);
      const percent = total > 0 ? Math.min(100, Math.round((received / total) * 100)) : 0;
      byId('updateProgressPercent').textContent = formatPercent(percent);
      byId('updateProgressBar').style.width = `${percent}%`;
      setButtonText(t('update.button.updating', { percent: formatPercent(percent) }));
    } else if (message.event === 'Finished') {
      status.textContent = t('update.dialog.installing');
      setButtonText(t('update.button.restarting'));
    }
  };

  // Each attempt has its own channel, so a late message of a failed attempt
  // cannot move the bar of the next one.
  channelCounter += 1;
  const channel = `update-download-progress-${channelCounter}`;
  let listenerId: number | null = null;
  try {
    listenerId = await listen(channel, onProgress);
    await invoke('shell:updater.download_and_install', { rid: update.rid, channel });
    // On success the updater hands over and this launcher ends.
  } catch (error) {
    console.error('Failed to install update:', error);
    status.textContent = t('update.dialog.error', { message: errorText(error) });
    setShown(byId('updateModalActions'), true);
    if (focusIsLost()) moveFocusTo(byId('btnUpdateNow'));
    installing = false;
    if (listenerId !== null) unlisten(listenerId).catch(() => {});
  }
}

export function installUpdateFlow(): void {
  byId('btnCheckUpdates').addEventListener('click', () => {
    if (pendingUpdate) showUpdateModal(pendingUpdate);
    else void checkForUpdates();
  });
  byId('btnCloseUpdateModal').addEventListener('click', hideUpdateModal);
  byId('btnUpdateLater').addEventListener('click', hideUpdateModal);
  byId('btnUpdateNow').addEventListener('click', () => void installUpdate());
  document.addEventListener('keydown', keepTabInDialog);
}
