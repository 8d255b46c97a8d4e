// What the benchmarks measure of a whole process tree: its CPU time (user
// and system, finished children included) and its memory with each physical
// page counted once (bench_tree_memory), and the median of several runs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const buildDir = () => process.env.MORVI_BUILD || path.join(repo, 'build');
export const bareProgram = () => path.join(buildDir(), 'bench', 'bench_bare_webengine');

export function treePids(root) {
  const pids = [root];
  for (let i = 0; i < pids.length; i++) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pids[i]}/task`); } catch (_) {}
    for (const t of tasks) {
      try {
        const children = fs.readFileSync(`/proc/${pids[i]}/task/${t}/children`, 'utf8').trim();
        for (const c of children ? children.split(/\s+/).map(Number) : []) if (!pids.includes(c)) pids.push(c);
      } catch (_) {}
    }
  }
  return pids;
}

// CPU time in nanoseconds, as the scheduler counts it (not in 10 ms clock
// ticks), of every thread of every process in `pids()`, finished ones
// included: each thread's figure is read every half second, so one that
// ends between two looks loses at most that much.
//   const m = new CpuMeter(() => treePids(pid)); m.start(); ...; const s = m.stop(); // seconds
export class CpuMeter {
  constructor(pids) {
    this.pids = pids;
    this.seen = new Map(); // "pid/tid" -> [first, last] ns
  }
  look() {
    for (const pid of this.pids()) {
      let tasks = [];
      try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch (_) { continue; }
      for (const t of tasks) {
        let ns;
        try { ns = Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]); } catch (_) { continue; }
        const key = `${pid}/${t}`;
        const had = this.seen.get(key);
        // A thread first seen after the start counts from zero.
        if (had) had[1] = ns; else this.seen.set(key, [this.started ? 0 : ns, ns]);
      }
    }
  }
  start() {
    this.started = false;
    this.look();
    this.started = true;
    this.timer = setInterval(() => this.look(), 500);
  }
  stop() {
    clearInterval(this.timer);
    this.look();
    let ns = 0;
    for (const [first, last] of this.seen.values()) ns += last - first;
    return ns / 1e9;
  }
}

// Message-bus processes started for a display by the toolkit's fallback
// when there is no session bus: they are the program's cost although they
// are not its children.
export function displayBusPids(display) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const name = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      if (!/dbus-(launch|daemon)$/.test(name)) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${display}`)) found.push(Number(pid));
    } catch (_) {}
  }
  return found;
}

// { processes, unique_mib, pss_mib, frames_known, each: [{ pid, kind, rss_mib, alone_mib, pss_mib }] }
export function treeMemory(root) {
  const out = execFileSync(path.join(buildDir(), 'bench', 'bench_tree_memory'), [String(root)], { encoding: 'utf8' });
  return JSON.parse(out);
}

export function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
}

// "median (min–max, n runs)" of numbers, with `digits` decimals.
export function spread(values, digits = 2) {
  const v = [...values].sort((a, b) => a - b);
  return `${median(v).toFixed(digits)} (${v[0].toFixed(digits)}–${v[v.length - 1].toFixed(digits)}, ${v.length} runs)`;
}
