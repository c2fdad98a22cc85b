// A small page that exercises the native bridge: window buttons and drag,
// a few commands on start, and the "build-log" event.

const bridge = window.__velmoria;

const byId = (id) => document.getElementById(id);

function errorText(error) {
  return error instanceof Error ? error.message : String(error);
}

function showProblem(text) {
  const problem = byId('pageProblem');
  problem.textContent = text;
  problem.hidden = false;
}

function invoke(cmd, args = {}) {
  return bridge.invoke(cmd, args);
}

// Window actions answer nothing useful; a refusal is shown, not thrown.
function windowAction(cmd) {
  invoke(cmd).catch((error) => showProblem(`${cmd}: ${errorText(error)}`));
}

function wireWindowChrome() {
  byId('btnWindowMinimize').addEventListener('click', () => windowAction('minimize_window'));
  byId('btnWindowMaximize').addEventListener('click', () =>
    windowAction('toggle_maximize_window'),
  );
  byId('btnWindowClose').addEventListener('click', () => windowAction('close_window'));
  byId('appHeader').addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest('button')) return;
    windowAction('start_drag_window');
  });
}

function describeStatus(status) {
  if (status === null || typeof status !== 'object') {
    return `Unexpected answer: ${JSON.stringify(status)}`;
  }
  const mark = (present) => (present ? 'present' : 'missing');
  const headline = status.isReady ? 'Game Ready' : 'Setup Required';
  return (
    `${headline} (game data ${mark(status.hasGameData)}, ` +
    `unpacked image ${mark(status.hasUnpackedImage)}, executable ${mark(status.hasExecutable)})`
  );
}

function appendBuildLine(payload) {
  const log = byId('buildLog');
  const line = document.createElement('div');
  // Script output is shown as text, never parsed as markup.
  line.textContent = typeof payload === 'string' ? payload : JSON.stringify(payload);
  log.append(line);
  log.scrollTop = log.scrollHeight;
}

// Fills `id` from a command's answer, or with its error text.
async function fill(id, cmd, render) {
  const target = byId(id);
  try {
    target.textContent = render(await invoke(cmd));
  } catch (error) {
    target.textContent = `Error: ${errorText(error)}`;
    target.classList.add('problem');
  }
}

async function init() {
  if (!bridge || typeof bridge.invoke !== 'function' || typeof bridge.listen !== 'function') {
    showProblem(
      'The launcher bridge (window.__velmoria) is missing: this page only works inside the ' +
        'Velmoria Launcher window.',
    );
    for (const id of ['gameStatusText', 'devModeText', 'pingArea']) {
      byId(id).textContent = 'Unavailable';
    }
    document.body.dataset.bridge = 'missing';
    document.body.dataset.ready = 'true';
    return;
  }

  wireWindowChrome();
  await Promise.allSettled([
    bridge.listen('build-log', appendBuildLine).catch((error) =>
      showProblem(`build-log: ${errorText(error)}`),
    ),
    fill('gameStatusText', 'check_game_status', describeStatus),
    fill('devModeText', 'is_dev_mode', (on) =>
      typeof on === 'boolean' ? (on ? 'on' : 'off') : `Unexpected answer: ${JSON.stringify(on)}`,
    ),
    fill('pingArea', 'load_settings', (settings) =>
      settings !== null && typeof settings === 'object' && typeof settings.WindowSize === 'string'
        ? `WindowSize ${settings.WindowSize}`
        : `Unexpected answer: ${JSON.stringify(settings)}`,
    ),
  ]);
  await invoke('log_message', { msg: 'init() completed successfully' }).catch((error) =>
    showProblem(`log_message: ${errorText(error)}`),
  );
  document.body.dataset.ready = 'true';
}

init();
