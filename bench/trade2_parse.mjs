// Time per item of the item text parser (with stat matching), over the test
// fixtures' item texts, against a stats index padded to a realistic size.
//   node bench/trade2_parse.mjs            ROUNDS=20000 to change the count
import { texts, statsDoc, itemsDoc, staticDoc } from '../tests/pages/trade2-fixtures.mjs';

// The live stats document holds some thousands of entries; pad the fixture so
// map look-ups work on a table of that size.
const padded = JSON.parse(JSON.stringify(statsDoc));
const filler = [];
for (let i = 0; i < 6000; i++) filler.push({ id: `explicit.pad_${i}`, text: `+#% to Padding Stat ${i}`, type: 'explicit' });
padded.result.push({ id: 'pad', label: 'pad', entries: filler });
const paddedItems = JSON.parse(JSON.stringify(itemsDoc));
paddedItems.result.push({ id: 'pad', label: 'pad', entries: Array.from({ length: 3000 }, (_, i) => ({ type: `Padding Base ${i}` })) });

globalThis.__morviBridge = {
  invoke: async (name, { kind }) => ({ stats: padded, items: paddedItems, static: staticDoc })[kind],
};
const { loadTradeData } = await import('../frontend/assets/trade/data.js');
const { parseItemText } = await import('../frontend/assets/trade/item-text.js');
await loadTradeData();

const rounds = Number(process.env.ROUNDS || 20000);
const all = Object.entries(texts);

function run(list, n) {
  let sink = 0;
  const t0 = process.hrtime.bigint();
  for (let r = 0; r < n; r++) for (const [, text] of list) sink += parseItemText(text).mods.length;
  const ns = Number(process.hrtime.bigint() - t0);
  return { us: ns / 1000 / (n * list.length), sink };
}

run(all, Math.max(1, rounds / 10)); // warm-up
const total = run(all, rounds);
console.log(`parseItemText: ${total.us.toFixed(2)} µs per item (mean over ${all.length} texts × ${rounds} rounds)`);
for (const entry of all) {
  const one = run([entry], Math.max(1, rounds / 4));
  console.log(`  ${entry[0].padEnd(13)} ${one.us.toFixed(2)} µs`);
}
