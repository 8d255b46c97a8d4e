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

const TICK = 100; // clock ticks a second (getconf CLK_TCK on Linux)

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

// Seconds of CPU the tree has used so far.
export function treeCpuSeconds(root) {
  let ticks = 0;
  for (const pid of treePids(root)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime, stime, cutime, cstime are fields 14 to 17 (here 11 to 14).
      ticks += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
    } catch (_) {}
  }
  return ticks / TICK;
}

export function processCpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) / TICK;
  } catch (_) {
    return 0;
  }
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
