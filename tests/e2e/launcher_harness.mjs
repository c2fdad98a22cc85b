// Starts the real launcher in a temporary copy of the sample installation and
// drives its page through WebKit's inspector server (one WebSocket per page,
// inspector commands wrapped in Target.sendMessageToTarget).
import {spawn, execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, readdirSync, existsSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {createServer} from 'node:net';
import {fileURLToPath} from 'node:url';

export const stageDir = process.env.VELMORIA_STAGE_DIR;
if (!stageDir) throw new Error('VELMORIA_STAGE_DIR must name the staged installation');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The installation scripts' runtime for the flows: real PowerShell as
// tools/find-pwsh.sh finds it, or, on a machine without it, the stand-in that
// plays the sample scripts. `withPowerShell` is the launcher option that puts
// it first on PATH.
export const powerShell = (() => {
  try {
    const found = execFileSync('bash', [fileURLToPath(new URL('../../tools/find-pwsh.sh', import.meta.url))])
        .toString().trim();
    if (found) return {real: true, dir: dirname(found)};
  } catch {
    // none found
  }
  console.log('# no PowerShell on this machine: the flows run the sample scripts on the stand-in');
  return {real: false, dir: fileURLToPath(new URL('../../tools/sample-pwsh', import.meta.url))};
})();
export const withPowerShell = {
  env: {PATH: `${powerShell.dir}:${process.env.PATH}`, POWERSHELL_TELEMETRY_OPTOUT: '1'},
};

// Processes running the game runner of the installation at `root` (real
// PowerShell's tool is a launcher with PowerShell as its child: both count).
export function runnerProcesses(root) {
  const script = join(root, 'scripts', 'run-usa.ps1');
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (command.includes(script)) found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

export async function eventually(check, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// A session bus of the test's own, with the accessibility bus it starts on
// request (at-spi2-core's launcher): who connects to it, and what they show
// there, are the test's to see.
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       {stdio: ['ignore', 'pipe', 'ignore']});
  let printed = '';
  daemon.stdout.on('data', (data) => { printed += data; });
  const address = await eventually(() => printed.includes('\n') && printed.split('\n')[0],
                                   'the session bus address', 10000);
  return {address, stop: () => daemon.kill()};
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export class Launcher {
  // `stage` is another staged installation than VELMORIA_STAGE_DIR (benchmarks
  // compare two builds).
  static async start({args = ['--debug'], env = {}, stage = stageDir} = {}) {
    const root = mkdtempSync(join(tmpdir(), 'velmoria-e2e-'));
    // A fresh installation: what earlier runs left in the stage stays behind.
    cpSync(stage, root, {
      recursive: true,
      filter: (source) => !/\.log$|\/private(\/|$)|\/game-data(\/|$)/.test(source),
    });
    // The free port can be taken by another program before the launcher binds
    // it; the launcher then runs without its inspector server and is started
    // again on another port.
    for (let attempt = 1; ; attempt++) {
      const launcher = new Launcher(root, await freePort());
      launcher.spawn(args, env);
      if (!(await launcher.inspectorRefused()) || attempt === 3) return launcher;
      launcher.child.kill('SIGKILL');
      await launcher.exited;
    }
  }

  spawn(args, env) {
    this.child = spawn(join(this.root, 'velmoria-launcher'), args, {
      cwd: this.root,
      env: {...process.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${this.port}`, ...env},
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.output = '';
    this.child.stdout.on('data', (d) => { this.output += d; });
    this.child.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => resolve({code, signal}));
    });
  }

  // True when the launcher says its inspector server could not bind; false once
  // the server answers, the launcher has ended, or after a while.
  async inspectorRefused() {
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline && this.child.exitCode === null && this.child.signalCode === null) {
      if (this.output.includes('Failed to start remote inspector HTTP server')) return true;
      try {
        await fetch(`http://127.0.0.1:${this.port}/`);
        return false;
      } catch {
        await sleep(50);
      }
    }
    return false;
  }

  constructor(root, port) {
    this.root = root;
    this.port = port;
    this.nextId = 1;
    this.pending = new Map();
  }

  log() {
    const file = join(this.root, 'launcher-debug.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  }

  // Records without their timestamps, one per physical line.
  logLines() {
    return this.log().split('\n').map((line) => line.replace(/^\[[^\]]+\] /, ''));
  }

  async connect() {
    this.close();
    const socketPath = await eventually(async () => {
      const page = await (await fetch(`http://127.0.0.1:${this.port}/`)).text();
      const match = page.match(/velmoria:\/\/localhost\/index\.html[\s\S]*?(\/socket\/\d+\/\d+\/WebPage)/);
      return match && match[1];
    }, 'the page to appear on the inspector server');
    this.socket = new WebSocket(`ws://127.0.0.1:${this.port}${socketPath}`);
    this.targetId = undefined;
    this.socket.onmessage = (event) => this.receive(JSON.parse(String(event.data)));
    await new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = () => reject(new Error('inspector socket failed'));
    });
    await eventually(() => this.targetId, 'the inspector target');
  }

  receive(message) {
    if (message.method === 'Target.targetCreated') {
      this.targetId = message.params.targetInfo.targetId;
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(message.params.message);
      const waiting = this.pending.get(inner.id);
      if (waiting) {
        this.pending.delete(inner.id);
        waiting(inner);
      }
    }
  }

  send(method, params) {
    const id = this.nextId++;
    const answer = new Promise((resolve) => this.pending.set(id, resolve));
    this.socket.send(JSON.stringify({
      id,
      method: 'Target.sendMessageToTarget',
      params: {targetId: this.targetId, message: JSON.stringify({id, method, params})},
    }));
    return answer;
  }

  // Evaluates an expression in the page, awaiting it when it is a promise.
  // Returns the value, or throws with the page's error text.
  async evaluate(expression) {
    const evaluated = await this.send('Runtime.evaluate', {
      expression: `Promise.resolve((${expression}))`,
      returnByValue: false,
    });
    if (evaluated.error) throw new Error(evaluated.error.message);
    if (evaluated.result.wasThrown) throw new Error(evaluated.result.result.description);
    const awaited = await this.send('Runtime.awaitPromise', {
      promiseObjectId: evaluated.result.result.objectId,
      returnByValue: true,
    });
    if (awaited.error) throw new Error(awaited.error.message);
    if (awaited.result.wasThrown) {
      const thrown = awaited.result.result;
      throw new Error(thrown.description || String(thrown.value));
    }
    return awaited.result.result.value;
  }

  // Calls a native command through the page's transport: {ok, value} or
  // {ok: false, error}.
  async invoke(cmd, args = {}) {
    return this.evaluate(`window.__velmoria.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})
        .then((value) => ({ok: true, value}), (error) => ({ok: false, error: error.message}))`);
  }

  async waitUntilReady() {
    await eventually(async () => (await this.evaluate('document.body.dataset.ready')) === 'true',
                     'the page to be ready');
  }

  webProcessIds() {
    const out = execFileSync('ps', ['-o', 'pid=,comm=', '--ppid', String(this.child.pid)]).toString();
    return out.split('\n').filter((line) => line.includes('WebKitWebProces'))
        .map((line) => Number(line.trim().split(/\s+/)[0]));
  }

  screenshot(file) {
    execFileSync('import', ['-window', 'root', file]);
  }

  close() {
    if (this.socket) {
      this.socket.onclose = null;
      this.socket.close();
      this.socket = undefined;
    }
  }

  async stop() {
    this.close();
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
    await this.exited;
    // A launched sample game would otherwise play on for a minute.
    for (const pid of runnerProcesses(this.root)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
    rmSync(this.root, {recursive: true, force: true});
  }
}

// Starts a launcher, waits for its page, runs `body` and stops it; a failure
// carries the launcher's output and log.
export async function withLauncher(options, body) {
  const launcher = await Launcher.start(options);
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await body(launcher);
  } catch (error) {
    error.message += `\n--- launcher output ---\n${launcher.output}\n--- log ---\n${launcher.log()}`;
    throw error;
  } finally {
    await launcher.stop();
  }
}

// Drags `uris` from a small window of their own (tests/drag_source) onto the
// middle of the launcher's window and drops them there.
export async function dropOnLauncher(uris, windowName = 'Velmoria Zozizo - Launcher') {
  const source = spawn(join(stageDir, '..', 'tests', 'drag_source'), ['10', '10', ...uris],
                       {stdio: ['ignore', 'pipe', 'inherit'],
                        env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'}});
  try {
    await new Promise((resolve, reject) => {
      source.stdout.on('data', (data) => String(data).includes('ready') && resolve());
      source.on('exit', () => reject(new Error('the drag source ended before it was ready')));
    });
    const [x, y] = execFileSync('xdotool', ['search', '--sync', '--name', windowName,
                                            'getwindowgeometry', '--shell'])
        .toString().match(/X=(\d+)\nY=(\d+)/).slice(1).map(Number);
    const steps = [[50, 50], [60, 60], [80, 80], [x + 200, y + 200], [x + 400, y + 300],
                   [x + 410, y + 310]];
    execFileSync('xdotool', ['mousemove', '40', '40', 'mousedown', '1']);
    for (const [px, py] of steps) {
      execFileSync('xdotool', ['mousemove', String(px), String(py)]);
      await sleep(120);
    }
    execFileSync('xdotool', ['mouseup', '1']);
    await new Promise((resolve) => (source.exitCode === null ? source.on('exit', resolve) : resolve()));
  } finally {
    source.kill();
  }
}

// Runs `body` under no window manager or under openbox, started for it and
// ended after it.
export async function withWindowManager(name, body) {
  if (name === 'no window manager') return body();
  const manager = spawn('openbox', ['--sm-disable'], {stdio: 'ignore'});
  try {
    await new Promise((resolve) => setTimeout(resolve, 800));
    return await body();
  } finally {
    manager.kill();
    await new Promise((resolve) => (manager.exitCode === null ? manager.on('exit', resolve) : resolve()));
  }
}
