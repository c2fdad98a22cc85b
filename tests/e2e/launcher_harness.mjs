// Starts the real launcher in a temporary copy of the sample installation and
// drives its page through WebKit's inspector server (one WebSocket per page,
// inspector commands wrapped in Target.sendMessageToTarget).
import {spawn, execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, existsSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {createServer} from 'node:net';

export const stageDir = process.env.VELMORIA_STAGE_DIR;
if (!stageDir) throw new Error('VELMORIA_STAGE_DIR must name the staged installation');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
    const port = await freePort();
    const launcher = new Launcher(root, port);
    launcher.child = spawn(join(root, 'velmoria-launcher'), args, {
      cwd: root,
      env: {...process.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, ...env},
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    launcher.output = '';
    launcher.child.stdout.on('data', (d) => { launcher.output += d; });
    launcher.child.stderr.on('data', (d) => { launcher.output += d; });
    launcher.exited = new Promise((resolve) => {
      launcher.child.on('exit', (code, signal) => resolve({code, signal}));
    });
    return launcher;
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
