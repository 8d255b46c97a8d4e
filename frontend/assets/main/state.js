// What the main window knows of the game, shared by its pages.
export const shell = {
  game: null, // last game state: start_watch's answer, then each game-state event
  focused: false,
  current: 'home',
};

export function charName() {
  const n = shell.game && shell.game.char_name;
  return typeof n === 'string' && n ? n : null;
}
