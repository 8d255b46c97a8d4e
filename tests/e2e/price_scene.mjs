// The scene every price-check run needs: the program built against the
// loopback trade API, the stand-in trade server, the stand-in game holding the
// item texts it answers the copy keystrokes with, and the game in front.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startGame, startProgram, until, xdotool } from './harness.mjs';
import { startMockTrade } from './mock_trade.mjs';

const program = process.env.MORVI_MOCK_BUILD ? path.join(process.env.MORVI_MOCK_BUILD, 'morvi-overlay') : null;

// Test options for a run that needs that build.
export const needsMockBuild = { skip: program ? false : 'needs MORVI_MOCK_BUILD (a build against the loopback trade API)' };

export async function gameInFront(app, game) {
  await until('overlay over the game', async () =>
    (await app.evaluate('overlay.html', 'document.visibilityState')) === 'visible');
  assert.equal(Number(xdotool(app.display, 'getwindowfocus').trim()), game.window);
}

// Runs body({ app, game, mock }) with the scene set up, and takes it all down
// afterwards whatever happened. `item` is what the game copies on Ctrl+C,
// `advanced` what it copies on Ctrl+Alt+C; `game` holds the stand-in's window
// options.
export async function withPriceScene({ total, item, advanced = null, game: gameOptions = {} }, body) {
  const mock = await startMockTrade({ total });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvi-item-'));
  const itemFile = path.join(dir, 'item.txt');
  fs.writeFileSync(itemFile, item);
  let advancedFile = null;
  if (advanced !== null) {
    advancedFile = path.join(dir, 'advanced.txt');
    fs.writeFileSync(advancedFile, advanced);
  }
  const app = await startProgram({ program });
  let game;
  try {
    await app.waitForPage('index.html');
    await app.waitForPage('price.html');
    game = await startGame(app.display, { width: 1600, height: 900, ...gameOptions, itemFile, advancedFile });
    await gameInFront(app, game);
    await body({ app, game, mock });
  } finally {
    if (game) game.stop();
    await app.stop();
    await mock.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
