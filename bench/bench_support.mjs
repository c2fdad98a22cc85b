// What the benches share: their command line, the launcher's process tree and
// what it costs, and the median of the rounds.
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Of an even count, the mean of the two middle values (the upper one alone
// leaned every four-round figure towards its worse half).
export const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The positional arguments, each `--compare LABEL=STAGE_DIR` as {label, stage},
// and which of the bench's own switches (`flags`, e.g. '--startup-only') were given.
export function benchArguments(argv = process.argv.slice(2), flags = []) {
  const positional = [];
  const compared = [];
  const given = new Set();
  for (let i = 0; i < argv.length; i++) {
    if (flags.includes(argv[i])) {
      given.add(argv[i]);
    } else if (argv[i] === '--compare') {
      const [label, dir] = (argv[++i] || '').split('=');
      if (!label || !dir) throw new Error('--compare takes LABEL=STAGE_DIR');
      compared.push({label, stage: resolve(dir)});
    } else {
      positional.push(argv[i]);
    }
  }
  return {positional, compared, given};
}

// The process and all its descendants, parents before children.
export function descendants(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString();
  const children = new Map();
  for (const line of out.trim().split('\n')) {
    const [child, parent] = line.trim().split(/\s+/).map(Number);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(child);
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) || []));
  return all;
}

// Proportional set size, so pages shared between the processes count once;
// and private dirty memory, which no other process's use of the same
// libraries changes.
export function memoryKiB(pids) {
  let pss = 0;
  let privateDirty = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
      privateDirty += Number(rollup.match(/^Private_Dirty:\s+(\d+)/m)[1]);
    } catch { /* the process has gone */ }
  }
  return {pss, privateDirty};
}

function cpuTicks(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime + stime
  } catch {
    return 0;
  }
}

// % of one core used by the process and its descendants over `ms`.
export async function idleCpu(pid, ms) {
  const pids = descendants(pid);
  const before = pids.map(cpuTicks);
  const began = process.hrtime.bigint();
  await sleep(ms);
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  const ticks = pids.reduce((sum, p, i) => sum + cpuTicks(p) - before[i], 0);
  return (ticks / 100 / seconds) * 100;
}
