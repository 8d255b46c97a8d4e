import { invoke } from './bridge.js';
invoke('get_game_running').then((v) => { document.body.dataset.running = String(v); });
