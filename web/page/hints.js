// What the view does, said on it (the mouse's, the keys' and, on a touch
// screen, the fingers' lines) until the user hides it; the hiding is kept.
// And the colour buttons over the view, the wheel's and [ ] keys' work for
// fingers: a press cycles one step, a held one goes on at the redraw speed.
import * as core from './core.js';
import {$, page} from './state.js';
import {cycle} from './view.js';

const HIDDEN_KEY = 'quorvane.hintsHidden';
const HOLD_MS = 400;  // a press held this long goes on cycling

function stored() {
  try { return localStorage.getItem(HIDDEN_KEY) === '1'; } catch { return false; }
}

function hide() {
  $('hints').hidden = true;
  try { localStorage.setItem(HIDDEN_KEY, '1'); } catch { /* kept for this visit only */ }
  $('view').focus();
}

function setUpColourButtons() {
  let timer = 0;
  const stop = () => { clearTimeout(timer); clearInterval(timer); timer = 0; };
  for (const [id, delta] of [['cycle-backward', -1], ['cycle-forward', 1]]) {
    const button = $(id);
    const step = () => { if (!page.swapped) cycle(delta); };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      stop();
      step();
      timer = setTimeout(() => {
        timer = setInterval(step, core.cycleInterval(core.value(core.facts.setting.redrawSpeed)));
      }, HOLD_MS);
    });
    for (const type of ['pointerup', 'pointerleave', 'pointercancel', 'blur']) button.addEventListener(type, stop);
    // A key's click (no pointer pressed it) is one step.
    button.addEventListener('click', (event) => { if (event.detail === 0) step(); });
    // A long press on a touch screen asks for no menu.
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }
}

export function setUpHints() {
  $('hints').hidden = stored();
  $('hints-close').addEventListener('click', hide);
  setUpColourButtons();
}
