// The bridge to the core: the only module that calls it or reads its memory.
// Everything it offers takes and gives plain values (numbers, strings, arrays,
// copied bytes); every name, limit, list and command comes from the core's
// facts (qv_facts), read once as the page starts.

const encoder = new TextEncoder();
let core = null;

// What the core knows, as it said it when the page started: the table of the
// settings (in save order), those the page works with by their field's name,
// the settings file's section and usual name, the limits, the lists, the
// dialog's commands and the bits of what a command leaves to redraw.
export const facts = {
  settings: [], setting: {}, section: '', settingsFile: '', limits: {}, lists: {}, commands: {}, work: {},
};

// The palette file's count of palettes, as the core read it last.
let palettes = 0;

function withBytes(bytes, use) {
  const at = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    core._free(at);
  }
}
const text = (pointer) => core.UTF8ToString(pointer);
const pair = (pointer) => {
  const at = pointer >> 3;
  return [core.HEAPF64[at], core.HEAPF64[at + 1]];
};

// The one place where the core's facts become the page's. A setting,
// command or bit that the page names and the core lacks stops the page here
// rather than misbehaving later.
function takeFacts() {
  const read = JSON.parse(text(core._qv_facts()));
  const take = (table, what, names) => Object.fromEntries(names.map((name) => {
    if (!Object.hasOwn(table, name)) throw new Error(`the core has no ${what} called "${name}"`);
    return [name, table[name]];
  }));
  facts.settings = read.settings;
  facts.setting = take(Object.fromEntries(read.settings.map((row) => [row.name, row])), 'setting',
                       ['redrawSpeed', 'masterTempo', 'instrument', 'juliaConstant', 'coloringAlgorithm',
                        'paletteIndex', 'cycleForward', 'mute', 'cycleOffset']);
  facts.section = read.section;
  facts.settingsFile = read.settingsFile;
  facts.limits = read.limits;
  facts.lists = {algorithms: read.algorithms, presetConstants: read.presetConstants, instruments: read.instruments};
  facts.commands = take(read.commands, 'command', ['home', 'algorithm', 'palette', 'constant']);
  facts.work = take(read.work, 'picture work', ['renderView', 'refreshPixels', 'renderSmallMap']);
}

// Takes the core the loader made and its facts. It renders nothing itself:
// the render worker's core does.
export function useCore(made) {
  core = made;
  takeFacts();
}

// ---- Settings ----------------------------------------------------------------

// A setting as the core holds it, not as it is saved: a complex number's two
// doubles, a window's four, an integer (the cycle offset unreduced), a flag's 0 or 1.
export function held(row) {
  const at = core._qv_setting_numbers(row.index) >> 3;
  return Array.from(core.HEAPF64.subarray(at, at + row.numbers));
}
// The same as the large view shows it: a window fitted to the view's shape
// (what the link holds), every other setting as it is held.
export function shown(row) {
  const at = core._qv_shown_setting_numbers(row.index) >> 3;
  return Array.from(core.HEAPF64.subarray(at, at + row.numbers));
}
export const value = (row) => held(row)[0];
// A flag's field: true exactly when it holds its true value.
export const isOn = (flag) => value(flag) === flag.trueValue;
export const flagText = (flag, on) => String(on ? flag.trueValue : 1 - flag.trueValue);
export const setNumber = (row, i, number) => core._qv_set_setting_number(row.index, i, number);

// The settings as the settings file holds them: key -> text.
export function settingsTexts() {
  const values = {};
  for (const line of text(core._qv_settings_text()).split(/\r\n/)) {
    const equals = line.indexOf('=');
    if (equals > 0 && !line.startsWith('[')) values[line.slice(0, equals)] = line.slice(equals + 1);
  }
  return values;
}

// Sets the keys given, each read from its text by the settings file's rules.
export function setKeys(partial) {
  let ini = `[${facts.section}]\r\n`;
  for (const [key, given] of Object.entries(partial)) {
    if (!facts.settings.some((row) => row.key === key)) throw new TypeError(`no setting is called "${key}"`);
    const line = String(given);
    if (/[\r\n]/.test(line)) throw new RangeError(`a settings value holds no line break ("${key}")`);
    ini += `${key}=${line}\r\n`;
  }
  withBytes(encoder.encode(ini), (at, size) => core._qv_set_keys(at, size));
}

// A whole settings file: every key it lacks takes its default.
export const loadSettings = (bytes) => withBytes(bytes, (at, size) => core._qv_load_ini(at, size));
export const holdsSettings = (bytes) => Boolean(withBytes(bytes, (at, size) => core._qv_ini_holds_settings(at, size)));
export const settingsFileBytes = () => encoder.encode(text(core._qv_settings_file()));

export const formatComplex = (re, im) => text(core._qv_format_complex(re, im));
export const constantText = () => text(core._qv_constant_text());
export const setConstantText = (typed) =>
  Boolean(withBytes(encoder.encode(typed + '\0'), (at) => core._qv_set_constant_text(at)));
export const restingCaption = () => text(core._qv_resting_caption());
export const instrumentProgram = (position) => core._qv_instrument_program(position);
export const instrumentPosition = (program) => core._qv_instrument_position(program);
export const cycleInterval = (redrawSpeed) => core._qv_cycle_interval(redrawSpeed);
export const timerInterval = (ms) => core._qv_timer_interval(ms);

// ---- Palettes ------------------------------------------------------------------

// Reads a palette file: the palettes it holds (0: none, the grey ramp is used).
export function loadPalettes(bytes) {
  palettes = withBytes(bytes, (at, size) => core._qv_palette_file(at, size));
  return palettes;
}
export const paletteCount = () => palettes;
export const paletteFound = () => Boolean(core._qv_palette_found());
// The palette in use: 256 entries of blue, green, red, 0.
export const paletteBytes = () => core.HEAPU8.slice(core._qv_palette(), core._qv_palette() + 1024);
// Palette k of the file as 256 entries 0x00RRGGBB, or null.
export function paletteOf(k) {
  const at = core._qv_palette_of(k);
  return at ? new Uint32Array(core.HEAPU8.buffer, at, 256).slice() : null;
}
export const paletteItemText = (k) => text(core._qv_palette_item_text(k));
export const stripEntry = (k, n) => core._qv_strip_entry(k, n);

// ---- Pictures ------------------------------------------------------------------

// The pictures the render worker made, in two slots: 0 the large view, 1 the
// show's (see takePicture below).
// A copy of a slot's indices and pixels (blue, green, red, 0; row 0 at the bottom).
export const slotIndices = (slot, count) => core.HEAPU8.slice(core._qv_indices(slot), core._qv_indices(slot) + count);
export const slotPixels = (slot, count) => core.HEAPU8.slice(core._qv_pixels(slot), core._qv_pixels(slot) + 4 * count);

// Pixels at `at` as a canvas's image data, turned by the core into the
// canvas's byte order and copied out of memory the core may share with its
// workers, which image data may not view.
function canvasBytes(at, width, height) {
  const from = core._qv_canvas_pixels(at, width, height);
  return new Uint8ClampedArray(core.HEAPU8.slice(from, from + 4 * width * height).buffer);
}
export const slotImage = (slot, width, height) => canvasBytes(core._qv_pixels(slot), width, height);
export const colorPixels = (slot) => core._qv_color_pixels(slot);
// One cycling step: the offset moves, and with onCpu the slot's pixels with it.
export const cycle = (delta, onCpu, slot) => core._qv_cycle(delta, onCpu ? 1 : 0, slot);

// What a command of the dialog (by its name in the facts) leaves to redraw:
// {renderView, refreshPixels, renderSmallMap} as booleans.
export function pictureWork(command, swapped) {
  const bits = core._qv_picture_work(facts.commands[command], swapped ? 1 : 0);
  return Object.fromEntries(Object.entries(facts.work).map(([name, bit]) => [name, Boolean(bits & bit)]));
}

// ---- The dialog's geometry, in the pictures' own pixels ----------------------

export const setLargeViewSize = (width, height, swapped) => core._qv_large_view_size(width, height, swapped ? 1 : 0);
// Zooms about (x, y): at an end of the zoom the line that says so, else ''.
export function zoom(x, y, factor) {
  const end = core._qv_zoom(x, y, factor);
  return end ? text(end) : '';
}
// Shows the part of the view under the rectangle (left, top, right, bottom)
// of its pixels (a pinch, a two-finger move): at an end the line that says so, else ''.
export function showRectangle(left, top, right, bottom) {
  const end = core._qv_show_rectangle(left, top, right, bottom);
  return end ? text(end) : '';
}
// A window's four numbers fitted to width x height, as the view would show it.
export function fitWindow(numbers, width, height) {
  const at = core._qv_fit_window(...numbers, width, height) >> 3;
  return Array.from(core.HEAPF64.subarray(at, at + 4));
}
export const home = (swapped) => core._qv_home(swapped ? 1 : 0);
export const largeViewPoint = (x, y) => pair(core._qv_large_view_point(x, y));
export const smallMapPoint = (x, y, width, height, swapped) =>
  pair(core._qv_small_map_point(x, y, width, height, swapped ? 1 : 0));
export const pickOnMap = (x, y, width, height, swapped) =>
  Boolean(core._qv_pick_on_map(x, y, width, height, swapped ? 1 : 0));
export const pickOnView = (x, y) => core._qv_pick_on_view(x, y);
// The marker of c (on the small map, or on the large view while swapped).
export function marker() {
  const at = core._qv_marker() >> 2;
  return {x: core.HEAP32[at], y: core.HEAP32[at + 1]};
}
// The orbit of the large view's point (x, y) as points of the view.
export function orbit(x, y) {
  const count = core._qv_orbit(x, y);
  const at = core._qv_points() >> 2;
  const points = [];
  for (let k = 0; k < count; ++k) points.push({x: core.HEAP32[at + 2 * k], y: core.HEAP32[at + 2 * k + 1]});
  return points;
}
export const wheelStep = (forwardChecked, wheelForward) => core._qv_wheel_step(forwardChecked ? 1 : 0, wheelForward ? 1 : 0);

// ---- Music: the sequencer's MIDI messages, packed ------------------------------

function messages(count) {
  const at = core._qv_messages() >> 2;
  return Array.from(core.HEAPU32.slice(at, at + count));
}
export const musicStart = () => messages(core._qv_music_start());
export const musicTick = () => messages(core._qv_music_tick());
export const instrumentSetup = () => messages(core._qv_instrument_setup());

// ---- The render worker's side: what a render needs, and its pictures taken in --

// The state a render needs, as plain values for the render worker's core: the
// settings as the file holds them, every setting's numbers as they are held
// (its core sets the doubles the file would round), the cycle offset
// unreduced and the palette in use.
export function renderState({fitTo = null} = {}) {
  // Fitted to a picture's [width, height], the window is the one it shows:
  // its pixels square, the plane around it widened on the longer side.
  const numbers = (row) => (fitTo && row.kind === 'window' ? fitWindow(held(row), ...fitTo) : held(row));
  return {
    ini: text(core._qv_settings_text()),
    numbers: facts.settings.map((row) => [row.index, numbers(row)]),
    cycleOffset: value(facts.setting.cycleOffset),
    palette: paletteBytes(),
  };
}

// A picture the worker rendered into a slot of the page's core (where the
// CPU's colours and cycling and the test hook read it); without pixels the
// slot's pixels are left as they were.
export function takePicture(slot, width, height, indices, pixels) {
  if (!core._qv_picture_size(slot, width, height)) return;
  core.HEAPU8.set(indices, core._qv_indices(slot));
  if (pixels) core.HEAPU8.set(pixels, core._qv_pixels(slot));
}

// The threaded build's memory in 64 KiB pages: [initial, most].
export function threadedMemory() {
  const at = core._qv_threaded_memory() >> 2;
  return [core.HEAP32[at], core.HEAP32[at + 1]];
}
