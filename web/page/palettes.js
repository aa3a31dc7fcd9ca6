// The palette list: each item's text and its strip, drawn from the palette
// file. A file may hold 65 535 palettes, so only the items in sight are made
// (and the chosen one, which the list's active descendant names), each at its
// row's place over a list as tall as all the rows.
import * as core from './core.js';
import {$} from './state.js';
import {notice, error} from './notice.js';
import {applyWork} from './view.js';

const rows = {height: 0, items: new Map(), chosen: -1, pending: false};

// Reads a palette file into the core; a line says what it lacks.
export function loadPaletteFile(bytes, name) {
  const count = core.loadPalettes(bytes);
  if (count === 0) error(`'${name}' holds no palette: the grey ramp is used`);
  else if (!core.paletteFound()) error(`'${name}' has no palette ${core.value(core.facts.setting.paletteIndex)}: the grey ramp is used`);
  else notice('');
}

function paletteItem(k) {
  const item = document.createElement('div');
  item.className = 'item';
  item.id = `palette-${k}`;
  item.setAttribute('role', 'option');
  item.setAttribute('aria-setsize', String(core.paletteCount()));
  item.setAttribute('aria-posinset', String(k + 1));
  item.setAttribute('aria-selected', String(k === rows.chosen));
  item.dataset.index = String(k);
  const label = document.createElement('span');
  label.textContent = core.paletteItemText(k);
  item.append(label, document.createElement('canvas'));
  return item;
}

export function fillPalettes() {
  const list = $('palettes');
  list.replaceChildren();
  rows.items.clear();
  rows.height = 0;
  list.style.setProperty('--rows', String(core.paletteCount()));
  showPaletteRows();
}

// Makes the items in sight and drops the others.
function showPaletteRows() {
  const list = $('palettes');
  const count = core.paletteCount();
  const {items} = rows;
  if (!rows.height && count > 0) {
    // Every row is as tall as the first, measured once.
    const probe = paletteItem(0);
    list.append(probe);
    rows.height = probe.getBoundingClientRect().height;
    probe.remove();
    list.style.setProperty('--row-height', `${rows.height}px`);
  }
  const height = rows.height || 1;
  const first = Math.max(0, Math.floor(list.scrollTop / height) - 2);
  const last = Math.min(count - 1, Math.ceil((list.scrollTop + list.clientHeight) / height) + 2);
  const wanted = [];
  for (let k = first; k <= last; ++k) wanted.push(k);
  const chosen = rows.chosen;
  if (chosen >= 0 && chosen < count && (chosen < first || chosen > last)) wanted.push(chosen);
  wanted.sort((a, b) => a - b);
  const keep = new Set(wanted);
  for (const [k, item] of items) {
    if (!keep.has(k)) {
      item.remove();
      items.delete(k);
    }
  }
  const fresh = [];
  for (const k of wanted) {
    if (items.has(k)) continue;
    const item = paletteItem(k);
    item.style.top = `${k * height}px`;
    items.set(k, item);
    fresh.push(item);
  }
  if (!fresh.length) return;
  // In the order of the rows, as a reader of the list meets them.
  list.replaceChildren(...wanted.map((k) => items.get(k)));
  drawStrips(fresh);
}

// Draws the strips of the items given. Their width is read once, before any
// strip is drawn: each write to a strip would make the next read lay the
// page out again.
function drawStrips(which) {
  if (!which.length) return;
  const ratio = window.devicePixelRatio || 1;
  const n = Math.max(1, Math.round(which[0].querySelector('canvas').getBoundingClientRect().width * ratio) - 1);
  for (const item of which) {
    const strip = item.querySelector('canvas');
    strip.width = n + 1;
    strip.height = 1;
    const palette = core.paletteOf(Number(item.dataset.index));
    if (!palette) continue;
    const image = new ImageData(n + 1, 1);
    const out = new Uint32Array(image.data.buffer);
    for (let k = 0; k <= n; ++k) {
      const p = palette[core.stripEntry(k, n) & 255];
      out[k] = 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >>> 16 & 0xFF);
    }
    strip.getContext('2d').putImageData(image, 0, 0);
  }
}

export function selectPaletteItem(index, scroll = true) {
  rows.chosen = index;
  showPaletteRows();
  const list = $('palettes');
  const chosen = rows.items.get(index);
  if (chosen && scroll) {
    chosen.scrollIntoView({block: 'nearest'});
    showPaletteRows();
  }
  for (const [k, item] of rows.items) item.setAttribute('aria-selected', String(k === index));
  if (chosen) list.setAttribute('aria-activedescendant', chosen.id);
  else list.removeAttribute('aria-activedescendant');
}

function choosePalette(index) {
  if (index < 0 || index >= core.paletteCount()) return;
  core.setKeys({[core.facts.setting.paletteIndex.key]: String(index)});
  selectPaletteItem(index);
  applyWork('palette');
}

export function setUpPalettes() {
  const list = $('palettes');
  list.addEventListener('scroll', () => {
    if (rows.pending) return;
    rows.pending = true;
    requestAnimationFrame(() => {
      rows.pending = false;
      showPaletteRows();
    });
  });
  list.addEventListener('click', (event) => {
    const item = event.target.closest('.item');
    if (item) choosePalette(Number(item.dataset.index));
  });
  list.addEventListener('keydown', (event) => {
    const now = core.value(core.facts.setting.paletteIndex);
    const count = core.paletteCount();
    const page = Math.max(1, Math.floor(list.clientHeight / 18));
    const to = {ArrowDown: now + 1, ArrowUp: now - 1, Home: 0, End: count - 1,
                PageDown: now + page, PageUp: now - page}[event.key];
    if (to === undefined) return;
    event.preventDefault();
    choosePalette(Math.min(count - 1, Math.max(0, to)));
  });
}
