// Quorvane in the browser: the explorer of the dialog over the core compiled to
// WebAssembly. The core holds the settings and makes every picture, decision
// and note; the page's modules draw, listen and keep the link. This one starts
// the page, follows its size and offers the hook for tests.
import * as core from './core.js';
import {$, page, canvasResized} from './state.js';
import {notice, error, noticeLine, noticeLasts, restStatus} from './notice.js';
import {renderView, startGpu, hasGpu, setUpView, shownView, viewSettled} from './view.js';
import {renderMap, setUpMap, mapSettled} from './map.js';
import {fillLists, showControls, setUpControls} from './controls.js';
import {fillPalettes, loadPaletteFile, setUpPalettes} from './palettes.js';
import {setUpMusic, musicLog} from './music.js';
import {setUpShow, showing, showShift} from './show.js';
import {checkLink, applyLink, linkLine, link, followAddress} from './link.js';
import {setUpFiles} from './files.js';
import {setUpTouch} from './touch.js';
import {setUpHints} from './hints.js';
import {setUpCalm} from './calm.js';
import {startRenderer, startThreads, renderThreads, renderPicture} from './renderer.js';

performance.mark('quorvane-start');

// Until the page has started its controls say that they are loading and take
// no input; a page that cannot start says what failed where the view would be.
function showLoaded() {
  $('controls').inert = false;
  $('controls').removeAttribute('aria-busy');
  $('loading').hidden = true;
}
function showFailed(failure) {
  $('loading').textContent = `Quorvane could not start: ${failure.message}`;
  $('loading').classList.add('failed');
  $('loading').hidden = false;
}

async function start() {
  const loading = window.quorvaneLoading;
  // The render worker starts beside the page's core.
  const rendering = startRenderer(loading);
  rendering.catch(() => {});  // reported below, or by the core's own failure
  const [made, palettes] = await Promise.all([loading.core(), loading.palettes]);
  core.useCore(made);
  checkLink();
  performance.mark('quorvane-core');
  await rendering;
  const {setting} = core.facts;
  // The scroll bars' ranges are the settings', set before any value is.
  for (const [id, row] of [['speed', setting.redrawSpeed], ['tempo', setting.masterTempo]]) {
    $(id).min = row.minimum;
    $(id).max = row.maximum;
  }
  // The picture first, coloured on the CPU: a link is opened to be seen, and
  // a GPU context can take long to start (a software GL takes a second).
  const unread = location.hash.length > 1 ? applyLink(location.hash) : [];
  loadPaletteFile(new Uint8Array(palettes), 'palettes.bin');
  // The line goes up before the picture, which then keeps its size.
  const linkSays = linkLine(unread);
  notice([noticeLine(), linkSays].filter(Boolean).join(' '), {lasting: noticeLasts() || Boolean(linkSays)});
  renderView();
  renderMap();
  await viewSettled();
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  startGpu();
  if (!hasGpu()) {
    // A lasting fact of this browser: it stays until the user acts.
    error([noticeLine(), 'WebGL2 is not available here: the colours are cycled on the CPU.'].filter(Boolean).join(' '));
  }
  fillLists();
  fillPalettes();
  restStatus();
  setUpView();
  setUpMap();
  setUpControls();
  setUpPalettes();
  setUpMusic();
  setUpShow();
  setUpFiles();
  setUpTouch();
  setUpHints();
  setUpCalm();
  showControls();
  showLoaded();
  // An error line goes with the user's next action (which may put up its own).
  for (const type of ['pointerdown', 'keydown']) {
    document.addEventListener(type, () => { if (noticeLasts()) notice(''); }, true);
  }
  let resizeTimer = 0;
  const resizes = new ResizeObserver(() => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      const [width, height] = [$('view').getBoundingClientRect(), $('map').getBoundingClientRect()];
      if (!width.width || !height.width) return;
      // A picture whose size stays keeps its picture.
      if (canvasResized($('map'))) renderMap();
      if (canvasResized($('view'))) renderView();
      fillPalettes();  // a new font size may change the rows' height
    }, 120);
  });
  // The pictures' own boxes: whatever changes their size (a window, a font,
  // a line on the page) renders them again at it.
  for (const id of ['app', 'view-box', 'map-box']) resizes.observe($(id));
  window.addEventListener('hashchange', followAddress);
  window.addEventListener('popstate', followAddress);
  page.started = true;
  // The threads' worker once the first exact picture is on show, which it never delays.
  await viewSettled();
  await startThreads(loading);
  await Promise.all([viewSettled(), mapSettled()]);
}

// ---- The hook for tests: a stable contract ---------------------------------------------------

// A count as the page's lines say it: 2^26.
const countText = (n) => (Number.isInteger(Math.log2(n)) ? `2^${Math.log2(n)}` : String(n));

const ready = start();
ready.catch(showFailed);
const redrawn = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
async function settled() {
  await ready;
  await Promise.all([viewSettled(), mapSettled()]);
  await redrawn();
}
window.quorvane = {
  ready,
  state: () => core.settingsTexts(),
  async setState(partial) {
    await ready;
    core.setKeys(partial);
    renderMap();
    renderView();
    showControls();
    await settled();
  },
  // Resolves once the newest view and map asked for are on show exactly.
  settled,
  async render({width = 640, height = 480, antialias = false, swapped = false} = {}) {
    await ready;
    // The core's limits: the tool's a side, and fewer pixels in all than the tool's.
    const {pictureSide: side, picturePixels: pixels} = core.facts.limits;
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 ||
        width > side || height > side || width * height > pixels) {
      throw new RangeError(`no picture of ${width}x${height}: at most ${side} a side and ${countText(pixels)} pixels`);
    }
    return renderPicture({width, height, antialias, swapped});
  },
  link: () => link(),
  // The large view as it is on show: its size and its indices, cycling included.
  view() {
    const {width, height, indices, gpu, exact} = shownView();
    return {width, height, swapped: page.swapped, indices, notice: noticeLine(), gpu, showing: showing(),
            showShift: showShift(), threads: renderThreads(), exact};
  },
  // What the synthesizer was sent since the music last started, as `quorvane music --dump` prints.
  musicLog: () => musicLog(),
  cycleInterval: () => core.cycleInterval(core.value(core.facts.setting.redrawSpeed)),
};
