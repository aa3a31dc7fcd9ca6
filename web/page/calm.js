// Calm when asked: where the system asks for reduced motion, nothing cycles
// by itself (Show holds its colours still) until the "Cycle the colours"
// control is pressed. At the faster redraw speeds a short line warns of
// flashing, beside the speed and that control, before anything cycles so.
import * as core from './core.js';
import {$} from './state.js';

// Faster than this many milliseconds a step (Redraw Speed 17 and up: more
// than 20 steps a second), the colours can flash.
const FLASHING_INTERVAL_MS = 50;

const reduced = window.matchMedia('(prefers-reduced-motion: reduce)');
let asked = false;  // the control pressed: cycle even so

// Whether Show may cycle the colours by itself.
export const cyclingAllowed = () => !reduced.matches || asked;

// The warning shows while the speed set would flash.
export function showFlashWarning() {
  const interval = core.cycleInterval(core.value(core.facts.setting.redrawSpeed));
  $('flash-warning').hidden = interval >= FLASHING_INTERVAL_MS;
}

export function setUpCalm() {
  const control = $('motion');
  control.addEventListener('click', () => {
    asked = !asked;
    control.setAttribute('aria-pressed', String(asked));
  });
  $('speed').addEventListener('input', showFlashWarning);
  showFlashWarning();
}
