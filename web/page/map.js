// The small map: the parameter plane where c is picked (while swapped, the
// Julia set of c), with c's marker over it.
import * as core from './core.js';
import {$, page, fitCanvas, canvasPoint, putImage} from './state.js';
import {error, statusAt, restStatus, say} from './notice.js';
import * as renderer from './renderer.js';
import {applyWork} from './view.js';

let width = 0;
let height = 0;

export const mapSize = () => [width, height];

let asked = Promise.resolve();

// Renders the map at its canvas's size, in the render worker; resolves once it is on show
// (or a newer map replaced it).
export function renderMap() {
  const canvas = $('map');
  const [w, h] = fitCanvas(canvas);
  const swapped = page.swapped;
  [width, height] = [w, h];
  fitCanvas($('map-overlay'));
  // The marker's rule reads the small map's size from the dialog state.
  core.smallMapPoint(0, 0, width, height, swapped);
  drawMapOverlay();
  asked = renderer.renderMapImage(w, h, swapped).then((image) => {
    if (image && canvas.width === w && canvas.height === h) putImage(canvas, image, w, h);
  }, (failed) => error(`The map could not be rendered: ${failed.message}`));
  return asked;
}

// Resolves once the newest map asked for is on show.
export async function mapSettled() {
  let now;
  do {
    now = asked;
    await now;
  } while (now !== asked);
}

export function drawMapOverlay() {
  const overlay = $('map-overlay');
  const g = overlay.getContext('2d');
  g.clearRect(0, 0, overlay.width, overlay.height);
  if (page.swapped) return;
  // The marker's rule reads the small map's size from the dialog state.
  core.smallMapPoint(0, 0, width, height, false);
  drawMarker(g, window.devicePixelRatio || 1);
}

// c's marker, where the core puts it (on the map, or on the view while swapped).
export function drawMarker(g, ratio) {
  const {x, y} = core.marker();
  g.strokeStyle = '#000';
  g.fillStyle = '#ff9a3c';
  g.lineWidth = Math.max(1, ratio);
  g.beginPath();
  g.arc(x, y, 3 * ratio, 0, 2 * Math.PI);
  g.fill();
  g.stroke();
}

function pickOnMap(x, y) {
  if (core.pickOnMap(x, y, width, height, page.swapped)) {
    applyWork('constant');
    say(`C = ${core.constantText()}`);
  }
}

export function setUpMap() {
  const map = $('map');
  map.addEventListener('pointermove', (event) => {
    const {x, y} = canvasPoint(map, event);
    statusAt(core.smallMapPoint(x, y, width, height, page.swapped));
  });
  map.addEventListener('pointerleave', restStatus);
  map.addEventListener('pointerup', (event) => {
    if (event.button !== 0) return;
    const {x, y} = canvasPoint(map, event);
    pickOnMap(x, y);
  });
  map.addEventListener('keydown', (event) => {
    const moves = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
    if (!moves[event.key] || page.swapped) return;
    event.preventDefault();
    const at = core.marker();
    pickOnMap(at.x + moves[event.key][0], at.y + moves[event.key][1]);
  });
}
