import { invoke } from './icons.js';
import './window.js';

// No trade cards yet: keep the window hidden.
invoke('set_trade_visible', { visible: false }).catch(() => {});
