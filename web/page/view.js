// The large view: its picture (indices coloured by WebGL2, or pixels on the
// CPU where WebGL2 is missing), the colours' cycle, the overlay (marker,
// orbit, keyboard cross) and what the pointer and keys do on it.
import * as core from './core.js';
import {$, page, fitCanvas, canvasPoint} from './state.js';
import {GpuView} from './gpu.js';
import * as renderer from './renderer.js';
import {notice, error, noticeLine, statusAt, restStatus, say} from './notice.js';
import {renderMap, drawMapOverlay, drawMarker} from './map.js';
import {showControls} from './controls.js';
import {keepLink} from './link.js';

const view = {
  gpu: null,           // the WebGL2 drawing, or null: colours on the CPU
  width: 0, height: 0,  // in device pixels
  renderOffset: 0,     // the cycle offset its indices were made with
  showPixels: false,   // the anti-aliased preview or the map is on show, not indices
  cursor: null,        // the keyboard's cross
  trace: null,         // the orbit on show, until the next render
  firstShown: false,
  zoomEnd: '',         // the line an end of the zoom put up
  shown: null,         // the picture in the core's slot 0 and on show: {width, height, exact}
  asked: Promise.resolve(true),  // the newest view's render, true once its exact picture is on show
  askedAt: 0,          // when it was asked for, for its progress bar
};

// The coarse picture's block side for a view of count pixels: a big view
// shows a picture of 1/64 of the samples at once, a small one needs none.
const coarseFactor = (count) => (count >= 1 << 18 ? 8 : count >= 1 << 15 ? 4 : 1);
// A render that takes longer than this shows its progress.
const PROGRESS_AFTER_MS = 150;

export const hasGpu = () => Boolean(view.gpu);
export const viewSize = () => [view.width, view.height];

// Resolves once the newest view asked for is on show exactly (or could not be).
export async function viewSettled() {
  let asked;
  do {
    asked = view.asked;
    await asked.catch(() => {});
  } while (asked !== view.asked);
}
// The cycle's steps since the indices on show were made.
export const shiftNow = () => (core.value(core.facts.setting.cycleOffset) - view.renderOffset) | 0;

// The view as it is on show: its size and its indices, cycling included.
export function shownView() {
  const {width, height, exact} = view.shown || {width: 0, height: 0, exact: false};
  const count = width * height;
  const shift = shiftNow();
  const indices = count ? core.slotIndices(0, count) : new Uint8Array(0);
  if (view.gpu) for (let i = 0; i < count; ++i) indices[i] = (indices[i] + shift) & 255;
  return {width, height, indices, gpu: Boolean(view.gpu), exact};
}

// From the CPU's canvas to WebGL2, which from now on colours the indices the
// view holds (with every step the CPU took on them); without it the CPU goes on.
export function startGpu() {
  try {
    view.gpu = new GpuView($('view'));
  } catch {
    view.gpu = null;
    return;
  }
  $('view-cpu').hidden = true;
  if (!view.shown) return;  // the first picture is drawn by WebGL2 when it comes
  const {width, height} = view.shown;
  const count = width * height;
  // The CPU's cycling moved the indices themselves.
  view.renderOffset = core.value(core.facts.setting.cycleOffset);
  view.gpu.setBlock(1);
  view.gpu.setIndices(width, height, core.slotIndices(0, count));
  view.gpu.setPalette(core.paletteBytes());
  if (view.showPixels) view.gpu.setPixels(width, height, core.slotPixels(0, count));
  drawView();
}

function drawView() {
  if (!view.shown) return;
  if (view.gpu) {
    view.gpu.draw(shiftNow(), view.showPixels);
  } else {
    const {width, height} = view.shown;
    $('view-cpu').getContext('2d').putImageData(new ImageData(core.slotImage(0, width, height), width, height), 0, 0);
  }
  drawViewOverlay();
}

// Renders the view at the canvas's size: the 2x preview when asked, the
// parameter plane while swapped. The render runs in the worker; a coarse
// picture comes first where the view is big, then the exact one. Resolves
// true once the exact one is on show, false when a newer view replaced it.
export function renderView({antialias = false} = {}) {
  [view.width, view.height] = fitCanvas($('view'));
  fitCanvas($('view-cpu'));
  fitCanvas($('view-overlay'));
  const {width, height} = view;
  const swapped = page.swapped;
  core.setLargeViewSize(width, height, swapped);
  // What the picture will be made with: the indices hold this cycle offset.
  const made = {offset: core.value(core.facts.setting.cycleOffset), showPixels: antialias || swapped};
  view.trace = null;
  drawViewOverlay();
  // A view the user asked for, once the page has started; a link being followed is not one.
  page.newView = page.started && !page.following;
  keepLink();
  view.askedAt = performance.now();
  view.asked = renderer.renderView(
    {width, height, antialias, swapped, pixels: made.showPixels, coarse: coarseFactor(width * height)},
    (picture, exact) => showPicture(picture, exact, made),
    showProgress).catch((failed) => {
    error(`The view could not be rendered: ${failed.message}`);
    return false;
  });
  view.asked.then((shown) => { if (shown) showProgress(null); });
  return view.asked;
}

let uploads = 0;  // the pictures sent to WebGL2: an upload goes on while its picture is the newest

// A picture from the worker into the core's slot 0 and on show.
async function showPicture({width, height, indices, pixels, coarse}, exact, made) {
  const mine = ++uploads;
  if (view.gpu) {
    // A coarse picture goes up as its samples, 1/64 of the bytes; a big exact one in bands.
    const up = coarse || {factor: 1, width, height, indices, pixels};
    const wanted = () => uploads === mine;
    if (!await view.gpu.setInBands(0, up.width, up.height, up.indices, wanted)) return;
    if (made.showPixels && !await view.gpu.setInBands(2, up.width, up.height, up.pixels, wanted)) return;
    view.gpu.setBlock(up.factor);
    view.gpu.setPalette(core.paletteBytes());
  }
  core.takePicture(0, width, height, indices, pixels);
  view.shown = {width, height, exact};
  view.showPixels = made.showPixels;
  view.renderOffset = made.offset;
  if (!view.gpu) {
    if (!pixels) core.colorPixels(0);
    // The CPU cycles the indices themselves: the steps taken since the render was asked for.
    const shift = shiftNow();
    if (shift && !view.showPixels) {
      core.cycle(shift, true, 0);
      core.cycle(-shift, false, 0);  // the offset stays where it is
    }
    view.renderOffset = core.value(core.facts.setting.cycleOffset);
  }
  drawView();
  if (!view.firstShown) {
    view.firstShown = true;
    performance.mark('quorvane-first-picture');
  }
  // For whoever watches the pictures come (the page's test): coarse, then exact.
  $('view').dispatchEvent(new CustomEvent('quorvane-picture', {detail: {exact, width, height}}));
  if (exact && !view.firstExact) {
    view.firstExact = true;
    performance.mark('quorvane-first-exact-picture');
  }
}

// The thin bar over the view, for a render that takes long: fraction done, null hides it.
function showProgress(fraction) {
  const bar = $('view-progress');
  if (fraction === null || performance.now() - view.askedAt < PROGRESS_AFTER_MS) {
    if (fraction === null) bar.hidden = true;
    return;
  }
  bar.hidden = false;
  bar.value = fraction;
}

// Re-colours the view's indices with the palette in use.
function refreshView() {
  if (!view.shown) return;
  view.showPixels = false;
  if (view.gpu) view.gpu.setPalette(core.paletteBytes());
  else core.colorPixels(0);
  drawView();
}

export function cycle(delta) {
  core.cycle(delta, !view.gpu && Boolean(view.shown), 0);
  view.showPixels = false;
  drawView();
  keepLink();
}

// What a command of the dialog leaves to redraw, as the core decides.
export function applyWork(command) {
  const work = core.pictureWork(command, page.swapped);
  if (work.renderSmallMap) renderMap();
  if (work.renderView) renderView();
  if (work.refreshPixels) refreshView();
  drawMapOverlay();
  drawViewOverlay();
  showControls();
  keepLink();
}

let overlayDrawn = true;  // whether the overlay may hold a drawing

export function drawViewOverlay() {
  const overlay = $('view-overlay');
  // An empty overlay stays as it is: a big canvas cleared for nothing costs the GPU a frame.
  const drawing = page.swapped || view.trace || view.cursor;
  if (!drawing && !overlayDrawn) return;
  overlayDrawn = Boolean(drawing);
  const g = overlay.getContext('2d');
  g.clearRect(0, 0, overlay.width, overlay.height);
  const ratio = window.devicePixelRatio || 1;
  if (page.swapped) drawMarker(g, ratio);
  if (view.trace) {
    g.strokeStyle = '#fff';
    g.lineWidth = Math.max(1, ratio);
    g.fillStyle = '#ff9a3c';
    g.beginPath();
    g.arc(view.trace[0].x, view.trace[0].y, 2 * ratio, 0, 2 * Math.PI);
    g.fill();
    g.beginPath();
    g.moveTo(view.trace[0].x, view.trace[0].y);
    for (const p of view.trace.slice(1)) g.lineTo(p.x, p.y);
    g.stroke();
  }
  if (view.cursor) {
    const {x, y} = view.cursor;
    g.strokeStyle = '#ff9a3c';
    g.lineWidth = Math.max(1, ratio);
    g.beginPath();
    g.moveTo(x - 8 * ratio, y + 0.5); g.lineTo(x + 8 * ratio, y + 0.5);
    g.moveTo(x + 0.5, y - 8 * ratio); g.lineTo(x + 0.5, y + 8 * ratio);
    g.stroke();
  }
}

// The orbit of the view's point (x, y), drawn over the view until the next render.
function traceOrbit(x, y) {
  view.trace = [{x, y}, ...core.orbit(x, y)];
  drawViewOverlay();
}

function viewPointText(x, y) {
  const [re, im] = core.largeViewPoint(x, y);
  return core.formatComplex(re, im);
}

// At an end of the zoom the view stays as it is, and a line says so.
export function zoom(x, y, factor) {
  const point = viewPointText(x, y);
  const end = core.zoom(x, y, factor);
  if (end) {
    view.zoomEnd = end;
    notice(end);
    return;
  }
  if (view.zoomEnd && noticeLine() === view.zoomEnd) notice('');
  renderView();
  say(`${factor < 1 ? 'Zoomed in' : 'Zoomed out'} about ${point}`);
}

// Shows the part of the view under a rectangle of its pixels (where a pinch
// or a two-finger move leaves it), and says so: true once its render is asked
// for. At an end of the zoom the view stays and a line says so, as for a zoom.
export function showPart(left, top, right, bottom, said) {
  const end = core.showRectangle(left, top, right, bottom);
  if (end) {
    view.zoomEnd = end;
    notice(end);
    return false;
  }
  if (view.zoomEnd && noticeLine() === view.zoomEnd) notice('');
  renderView();
  say(said);
  return true;
}

export const pointText = (x, y) => viewPointText(x, y);

// The middle button: while swapped the point is c, else its orbit is traced.
export function middleAt(x, y) {
  if (page.swapped) {
    core.pickOnView(x, y);
    applyWork('constant');
    say(`C = ${core.constantText()}`);
  } else {
    traceOrbit(x, y);
    say(`The orbit of ${viewPointText(x, y)}`);
  }
}

export function setUpView() {
  const canvas = $('view');
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('pointermove', (event) => {
    const {x, y} = canvasPoint(canvas, event);
    statusAt(core.largeViewPoint(x, y));
  });
  canvas.addEventListener('pointerleave', restStatus);
  // Fingers are the touch gestures' (touch.js): a tap, a long press, a pinch.
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button === 1) event.preventDefault();  // no scrolling by the middle button
  });
  canvas.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') return;
    const {x, y} = canvasPoint(canvas, event);
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return;
    if (event.button === 0 && event.altKey) middleAt(x, y);
    else if (event.button === 0) zoom(x, y, 0.5);
    else if (event.button === 2) zoom(x, y, 2.0);
    else if (event.button === 1) middleAt(x, y);
  });
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    if (page.swapped || event.deltaY === 0) return;
    // A wheel turned away from the user is the positive delta of the dialog's message.
    cycle(core.wheelStep($('forward').checked, event.deltaY < 0));
  }, {passive: false});
  canvas.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 1 : Math.max(1, Math.round(8 * (window.devicePixelRatio || 1)));
    const cursor = view.cursor || {x: view.width >> 1, y: view.height >> 1};
    const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
    if (moves[event.key]) {
      view.cursor = {x: Math.min(view.width - 1, Math.max(0, cursor.x + moves[event.key][0])),
                     y: Math.min(view.height - 1, Math.max(0, cursor.y + moves[event.key][1]))};
      statusAt(core.largeViewPoint(view.cursor.x, view.cursor.y));
      drawViewOverlay();
    } else if (event.key === 'Enter' || event.key === '+') {
      view.cursor = cursor;
      zoom(cursor.x, cursor.y, 0.5);
    } else if (event.key === 'Backspace' || event.key === '-') {
      view.cursor = cursor;
      zoom(cursor.x, cursor.y, 2.0);
    } else if (event.key === 'o' || event.key === 'O') {
      view.cursor = cursor;
      middleAt(cursor.x, cursor.y);
    } else if (event.key === '[' || event.key === ']') {
      if (!page.swapped) cycle(event.key === ']' ? 1 : -1);
    } else {
      return;
    }
    event.preventDefault();
  });
  canvas.addEventListener('blur', () => { view.cursor = null; drawViewOverlay(); });
}
