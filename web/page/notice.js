// The page's lines: the notice over the view, the status line that follows
// the pointer, and the live line that says what a click did.
import {$} from './state.js';
import {formatComplex, restingCaption} from './core.js';

// One line over the top of the view, never in the layout (it moves no
// picture). An error (lasting) stays until the user's next action; any
// other line goes by itself after a few seconds.
const NOTICE_SECONDS = 6;
let shown = '';
let lasts = false;
let timer = 0;

export function notice(line, {lasting = false} = {}) {
  clearTimeout(timer);
  shown = line;
  lasts = Boolean(line) && lasting;
  $('notice').textContent = line;
  $('notice').hidden = !line;
  if (line && !lasting) {
    timer = setTimeout(() => { if (shown === line) notice(''); }, NOTICE_SECONDS * 1000);
  }
}
export const error = (line) => notice(line, {lasting: true});
export const noticeLine = () => shown;
export const noticeLasts = () => lasts;

// The status line follows the pointer and is not live; what a click (or its
// key) did is said once, in a live line of its own.
export function statusAt([re, im]) { $('status').value = formatComplex(re, im); }
export function restStatus() { $('status').value = restingCaption(); }
export function say(line) { $('said').textContent = line; }
