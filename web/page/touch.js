// Fingers on the large view: a tap zooms in (as a click), a two-finger tap
// zooms out (as a right click), a long press traces an orbit (as the middle
// button; while swapped it picks c), two fingers pinch and move the view. While they move, the picture on show is only scaled and
// moved (a CSS transform); when they lift, the part of the plane they leave in
// sight is rendered exactly. One finger that moves is the page's: it scrolls.
import {$} from './state.js';
import {zoom, middleAt, showPart, pointText, viewSize} from './view.js';

const LONG_PRESS_MS = 550;
const SLOP = 8;           // CSS pixels a tap or a long press may wander
const STILL_SCALE = 0.02;  // a pinch that scaled and moved less than this and the slop changed nothing
const TAP_MS = 300;        // two fingers still and lifted within this: a two-finger tap

let gesture = null;

const layers = () => ['view', 'view-cpu', 'view-overlay'].map($);

// A finger's point in the view's box (CSS pixels; the box is not transformed, the canvases are).
function boxPoint(touch) {
  const box = $('view-box').getBoundingClientRect();
  return {x: touch.clientX - box.left, y: touch.clientY - box.top};
}

// From the box's CSS pixels to the canvas's device pixels.
function toCanvas() {
  const box = $('view-box').getBoundingClientRect();
  const [width, height] = viewSize();
  return {sx: width / box.width, sy: height / box.height, box};
}

function setTransform(value) {
  for (const canvas of layers()) canvas.style.transform = value;
}

const middle = (a, b) => ({x: (a.x + b.x) / 2, y: (a.y + b.y) / 2});
const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const find = (list, id) => Array.from(list).find((t) => t.identifier === id);

// The pinch as it stands: scale s about the first centre, moved to the centre now.
function pinchNow(g) {
  const scale = Math.max(1e-3, distance(g.a, g.b) / Math.max(1, distance(g.a0, g.b0)));
  const from = middle(g.a0, g.b0);
  const to = middle(g.a, g.b);
  return {scale, from, to, shift: {x: to.x - from.x * scale, y: to.y - from.y * scale}};
}

function startPinch(touches) {
  clearTimeout(gesture?.timer);
  setTransform('');  // a picture still awaited from the last pinch: the fingers start from what is drawn
  const [t0, t1] = touches;
  const a0 = boxPoint(t0);
  const b0 = boxPoint(t1);
  gesture = {kind: 'pinch', ids: [t0.identifier, t1.identifier], a0, b0, a: a0, b: b0, time: performance.now()};
}

function endPinch(g) {
  const {scale, from, to, shift} = pinchNow(g);
  gesture = {kind: 'done'};
  const {sx, sy, box} = toCanvas();
  if (Math.abs(scale - 1) < STILL_SCALE && distance(from, to) < SLOP) {
    setTransform('');
    if (performance.now() - g.time < TAP_MS) zoom(Math.floor(from.x * sx), Math.floor(from.y * sy), 2.0);
    return;
  }
  // The box's point q shows what stood at (q - shift) / scale: the new view is
  // what stood under the box moved back and scaled down.
  const rect = [-shift.x / scale * sx, -shift.y / scale * sy,
                (box.width - shift.x) / scale * sx, (box.height - shift.y) / scale * sy];
  const at = pointText(Math.floor(from.x * sx), Math.floor(from.y * sy));
  const said = Math.abs(scale - 1) < STILL_SCALE ? `Moved the view from ${at}`
    : `${scale > 1 ? 'Zoomed in' : 'Zoomed out'} about ${at}`;
  // The canvases are sized by their boxes, which the transform would scale:
  // it goes while the render is asked for (in this task: nothing is painted
  // meanwhile) and comes back until the new picture is drawn in its place.
  const scaled = layers()[0].style.transform;
  setTransform('');
  if (!showPart(...rect, said)) return;
  setTransform(scaled);
  $('view').addEventListener('quorvane-picture', () => setTransform(''), {once: true});
}

export function setUpTouch() {
  const canvas = $('view');
  canvas.addEventListener('touchstart', (event) => {
    if (gesture?.kind === 'pinch' || gesture?.kind === 'done') return;
    if (event.touches.length >= 2) {
      event.preventDefault();
      startPinch(event.touches);
      return;
    }
    const start = boxPoint(event.touches[0]);
    gesture = {kind: 'press', start, at: start};
    gesture.timer = setTimeout(() => {
      if (gesture?.kind !== 'press') return;
      gesture.kind = 'done';
      const {sx, sy} = toCanvas();
      middleAt(Math.floor(start.x * sx), Math.floor(start.y * sy));
    }, LONG_PRESS_MS);
  }, {passive: false});
  canvas.addEventListener('touchmove', (event) => {
    if (!gesture) return;
    if (gesture.kind === 'press') {
      gesture.at = boxPoint(event.touches[0]);
      // A finger that travels is a swipe: the page scrolls, nothing is zoomed.
      if (distance(gesture.at, gesture.start) > SLOP) {
        clearTimeout(gesture.timer);
        gesture = null;
      }
    } else if (gesture.kind === 'pinch') {
      event.preventDefault();
      const [ta, tb] = gesture.ids.map((id) => find(event.touches, id));
      if (!ta || !tb) return;
      gesture.a = boxPoint(ta);
      gesture.b = boxPoint(tb);
      const {scale, shift} = pinchNow(gesture);
      setTransform(`translate(${shift.x}px, ${shift.y}px) scale(${scale})`);
    }
  }, {passive: false});
  const lift = (event) => {
    if (!gesture) return;
    if (gesture.kind === 'press') {
      clearTimeout(gesture.timer);
      const {start} = gesture;
      gesture = null;
      if (event.type === 'touchcancel') return;
      // A tap: as a click, without the mouse events the browser would make of it.
      event.preventDefault();
      const {sx, sy, box} = toCanvas();
      if (start.x < 0 || start.y < 0 || start.x >= box.width || start.y >= box.height) return;
      zoom(Math.floor(start.x * sx), Math.floor(start.y * sy), 0.5);
    } else if (gesture.kind === 'pinch') {
      event.preventDefault();
      const still = gesture.ids.every((id) => find(event.touches, id));
      if (still) return;
      if (event.type === 'touchcancel') {
        setTransform('');
        gesture = {kind: 'done'};
      } else {
        endPinch(gesture);
      }
    }
    // The gesture ends with its last finger.
    if (event.touches.length === 0) gesture = null;
  };
  canvas.addEventListener('touchend', lift, {passive: false});
  canvas.addEventListener('touchcancel', lift, {passive: false});
}
