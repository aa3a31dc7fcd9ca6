// Show: the saver, full screen, until a key, a button, a touch or the mouse's travel.
import * as core from './core.js';
import {$, fitCanvas, putImage} from './state.js';
import {GpuView} from './gpu.js';
import {hasGpu} from './view.js';
import {renderPicture} from './renderer.js';
import {error} from './notice.js';
import {unlockSound, startMusic, stopMusic, stopSample} from './music.js';
import {cyclingAllowed} from './calm.js';

// run counts the shows started: a start that resumes after its awaits goes on
// only while its own show is the one running, never into a later one.
let running = false;
let run = 0;
let gpu = null;         // the show's own WebGL2 drawing, made at its first show
let shift = 0;          // the cycle's steps since the show's picture was made
let cycleTimer = 0;
let musicTimer = 0;
let start = null;       // where the mouse was first seen, for its travel

export const showing = () => running;
export const showShift = () => shift;

export async function startShow() {
  if (running) return;
  running = true;
  const mine = ++run;
  const current = () => running && run === mine;
  // Input ends the show from its first moment, also while it starts.
  start = null;
  for (const [type, handler] of enders) window.addEventListener(type, handler, true);
  stopSample();
  const screen = $('show-screen');
  screen.hidden = false;
  try { await screen.requestFullscreen(); } catch { /* a window-filling show instead */ }
  await new Promise((resolve) => requestAnimationFrame(resolve));
  if (!current()) return;
  const canvas = $('show-canvas');
  const [width, height] = fitCanvas(canvas);
  let picture;
  try {
    // Square pixels on any screen: the window widened to the screen's shape.
    picture = await renderPicture({width, height, antialias: false, swapped: false, fitted: true});
  } catch (failed) {
    error(`The show could not be rendered: ${failed.message}`);
    endShow();
    return;
  }
  if (!current()) return;
  core.takePicture(1, width, height, picture.indices, picture.pixels);
  shift = 0;
  if (hasGpu() && !gpu) {
    try { gpu = new GpuView(canvas); } catch { gpu = null; }
  }
  if (gpu) {
    gpu.setIndices(width, height, picture.indices);
    gpu.setPalette(core.paletteBytes());
  }
  const {setting} = core.facts;
  const direction = core.isOn(setting.cycleForward) ? 1 : -1;
  const step = () => {
    if (gpu) {
      shift = (shift + direction) & 255;
      gpu.draw(shift, false);
    } else {
      core.cycle(direction, true, 1);
      core.cycle(-direction, false, 1);  // the explorer's offset stays
      putImage(canvas, core.slotImage(1, width, height), width, height);
    }
  };
  if (gpu) gpu.draw(0, false); else putImage(canvas, core.slotImage(1, width, height), width, height);
  // For whoever watches the pictures come (the page's test), as the view's.
  canvas.dispatchEvent(new CustomEvent('quorvane-picture', {detail: {exact: true, width, height}}));
  // Where less motion is asked for, the colours stay until the user asks them to cycle.
  if (cyclingAllowed()) cycleTimer = setInterval(step, core.cycleInterval(core.value(setting.redrawSpeed)));
  if (!core.isOn(setting.mute)) {
    unlockSound().then(() => { if (current()) musicTimer = startMusic(); }).catch(() => {});
  }
}

function endShow() {
  if (!running) return;
  running = false;
  clearInterval(cycleTimer);
  stopMusic(musicTimer);
  musicTimer = 0;
  for (const [type, handler] of enders) window.removeEventListener(type, handler, true);
  $('show-screen').hidden = true;
  // Back where the show was started from, not to the page's start: once
  // the full screen is left, which takes the focus with it.
  const back = () => { if (!running) $('show').focus(); };
  if (document.fullscreenElement) document.exitFullscreen().then(back, back);
  else back();
}

// The saver ends on a key, a button, a touch or mouse travel beyond the core's limit.
const enders = [
  // The input that ends the show goes no further (a key would also reach the explorer's keys).
  ['keydown', (event) => { event.preventDefault(); event.stopPropagation(); endShow(); }],
  ['pointerdown', (event) => { event.preventDefault(); event.stopPropagation(); endShow(); }],
  ['pointermove', (event) => {
    if (event.pointerType === 'touch') return;
    if (!start) { start = {x: event.screenX, y: event.screenY}; return; }
    // Travel as the saver measures it: |dx| + |dy|.
    const travel = Math.abs(event.screenX - start.x) + Math.abs(event.screenY - start.y);
    if (travel > core.facts.limits.mouseTravel) endShow();
  }],
];

export function setUpShow() {
  $('show').addEventListener('click', startShow);
  document.addEventListener('fullscreenchange', () => { if (!document.fullscreenElement) endShow(); });
}
