// The link: every setting as the core holds it and the swap, in the page's
// address, which keeps it; Back and Forward move between views.
import * as core from './core.js';
import {$, page, devicePixels} from './state.js';
import {notice, error} from './notice.js';
import {renderView} from './view.js';
import {renderMap} from './map.js';
import {showControls, showCommandLines} from './controls.js';

const SWAP_LETTER = 'x';  // the link's part for the swap, which is the page's, not a setting
const SWAP_WORD = 'Swap';

// How the link reads a part, by the kind of its setting: a whole number as
// the settings file's text (by its rules), or doubles exactly.
const LINK_READS = {integer: 'text', flag: 'text', complex: 'doubles', window: 'doubles'};

// The settings with a part in the link, in the link's order. A setting the
// link cannot hold, or two parts with one letter, stop the page as it starts.
function linkRows() {
  return core.facts.settings.filter((row) => row.letter !== null).sort((a, b) => a.linkPlace - b.linkPlace);
}
export function checkLink() {
  const rows = linkRows();
  for (const row of rows) {
    if (!Object.hasOwn(LINK_READS, row.kind)) throw new Error(`the link cannot hold a ${row.kind} ("${row.key}")`);
  }
  const letters = [...rows.map((row) => row.letter), SWAP_LETTER];
  if (new Set(letters).size !== letters.length) throw new Error(`two parts of the link share a letter: ${letters}`);
}

// The shortest decimal that reads back as the same double; -0 keeps its sign.
const shortest = (x) => (Object.is(x, -0) ? '-0' : String(x));
// One way to match each number, so that a long run of digits is read in one pass.
const NUMBER = /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[-+]?\d+)?$|^[-+]?Infinity$|^NaN$/i;
const readNumber = (t) => (NUMBER.test(t) ? Number(t) : undefined);
function readInt(t) {
  if (!/^-?\d{1,10}$/.test(t)) return undefined;
  const n = Number(t);
  return n >= -2147483648 && n <= 2147483647 ? n : undefined;
}

// Each setting's part as the core holds it (doubles the file would round;
// the cycle offset unreduced), the window as the view shows it, then the swap.
export function link() {
  const parts = linkRows().map((row) => `${row.letter}=${core.shown(row).map(shortest).join(',')}`);
  parts.push(`${SWAP_LETTER}=${page.swapped ? 1 : 0}`);
  return `${location.origin}${location.pathname}#${parts.join('&')}`;
}

// Reads a fragment into the settings: what it cannot read keeps its default.
// The names of the parts it could not read, empty when all were read.
export function applyLink(fragment) {
  core.loadSettings(new Uint8Array(0));
  page.swapped = false;
  const found = new Map();
  for (const part of fragment.replace(/^#/, '').split('&')) {
    const equals = part.indexOf('=');
    if (equals <= 0) continue;
    let value = part.slice(equals + 1);
    try { value = decodeURIComponent(value); } catch { value = ''; }
    found.set(part.slice(0, equals), value);
  }
  const unread = [];
  const texts = {};
  for (const row of linkRows()) {
    // A link made before an extension setting existed lacks its part: that
    // setting's default is what the link showed, and nothing went unread.
    if (row.extension && !found.has(row.letter)) continue;
    if (LINK_READS[row.kind] === 'text') {
      const number = found.has(row.letter) ? readInt(found.get(row.letter)) : undefined;
      if (number === undefined) unread.push(row.key); else texts[row.key] = String(number);
    } else {
      const values = found.has(row.letter) ? found.get(row.letter).split(',').map(readNumber) : [];
      if (values.length !== row.numbers || values.some((v) => v === undefined)) unread.push(row.key);
      else values.forEach((v, i) => core.setNumber(row, i, v));
    }
  }
  core.setKeys(texts);
  takeAskedWindows(unread);
  const swap = found.get(SWAP_LETTER);
  if (swap === '1' || swap === '0') page.swapped = swap === '1';
  else unread.push(SWAP_WORD);
  return unread;
}

// The link holds the window as it was shown; the window asked for then (a
// link's, Home's, a file's) goes with the history entry. Where the entry's
// link is that window as this view shows it, Back, Forward and a reload ask
// for it again rather than for what was shown of it: a view of another shape
// then shows what was asked, not more and more of the plane around it.
const windowRows = () => linkRows().filter((row) => row.kind === 'window');
const askedWindows = () => ({asked: Object.fromEntries(windowRows().map((row) => [row.key, core.held(row)]))});
const same = (a, b) => a.length === b.length && a.every((x, i) => Object.is(x, b[i]));
function takeAskedWindows(unread) {
  const asked = history.state?.asked;
  if (!asked || typeof asked !== 'object') return;
  const [width, height] = devicePixels($('view'));
  for (const row of windowRows()) {
    const was = asked[row.key];
    if (unread.includes(row.key) || !Array.isArray(was) || was.length !== row.numbers ||
        was.some((x) => typeof x !== 'number')) continue;
    if (same(core.fitWindow(was, width, height), core.held(row))) was.forEach((x, i) => core.setNumber(row, i, x));
  }
}

// The settings as the page's controls name them, for lines a user reads;
// a setting the page has no word for goes by its key.
const WORDS = {juliaConstant: 'the constant C', viewWindow: 'the view', coloringAlgorithm: 'the algorithm',
               paletteIndex: 'the palette', cycleForward: 'the cycling direction', mute: 'Mute',
               cycleOffset: 'the colours\' cycle', redrawSpeed: 'Redraw Speed', masterTempo: 'Master Tempo',
               instrument: 'the instrument'};
const wordFor = (key) => {
  const row = core.facts.settings.find((r) => r.key === key);
  return (row && WORDS[row.name]) || key;
};
const unreadLine = (unread) => `The link could not be read whole: ${unread.map(wordFor).join(', ')} took the defaults.`;
// What a link could not give, and what it holds that the dialog would refuse (in the dialog's words).
export const linkLine = (unread) => [unread.length ? unreadLine(unread) : '', ...linkWarnings()].filter(Boolean).join(' ');
// What a link holds that the dialog would refuse, in the dialog's words.
function linkWarnings() {
  const algorithm = core.value(core.facts.setting.coloringAlgorithm);
  return algorithm < 0 || algorithm >= core.facts.lists.algorithms.length
    ? [`The link's algorithm ${algorithm}: Algorithm not implemented yet!`] : [];
}

// The address keeps the link. A new view (a render the user asked for:
// a zoom, Home, Swap, another constant) is an entry of its own in the
// browser's history, so that Back and Forward move between views; any other
// change (colours, speed, music) rewrites the entry it is in.
let linkTimer = 0;
export function keepLink() {
  clearTimeout(linkTimer);
  linkTimer = setTimeout(() => {
    const now = link();
    if (now !== location.href) {
      if (page.newView) history.pushState(askedWindows(), '', now);
      else history.replaceState(askedWindows(), '', now);
    } else {
      history.replaceState(askedWindows(), '', now);
    }
    page.newView = false;
    showCommandLines();
  }, 150);
}

// A link typed into the address, or Back and Forward between views.
export function followAddress() {
  if (location.hash === new URL(link()).hash) return;
  page.following = true;
  try {
    const unread = applyLink(location.hash);
    // An entry without a link (where the page was opened bare) is the defaults.
    const says = location.hash.length > 1 ? linkLine(unread) : '';
    if (says) error(says); else notice('');
    renderMap();
    renderView();
    showControls();
  } finally {
    page.following = false;
  }
}
