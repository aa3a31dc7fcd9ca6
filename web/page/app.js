// Quorvane in the browser: the explorer of the dialog over the core compiled to
// WebAssembly. The core holds the settings and makes every picture, decision
// and note; this script draws, listens and keeps the link.
'use strict';
performance.mark('quorvane-start');
(() => {
  // What the core knows, taken from it once as the page starts (takeCoreFacts).
  let SETTINGS = [];   // the table of the settings, in save order
  let SETTING = {};    // the settings this script works with, by their field's name
  let LINK = [];       // the settings with a part in the link, in the link's order
  let SECTION = '';    // the settings file's section and its usual name
  let SETTINGS_FILE = '';
  let LIMIT = {};      // settingsBytes, paletteBytes, pictureSide, picturePixels, mouseTravel
  let LISTS = {};      // the names of the algorithms, the preset constants and the instruments
  let COMMAND = {};    // the dialog's commands, as the core numbers them
  let WORK = {};       // the bits of what a command leaves to redraw
  const SWAP_LETTER = 'x';  // the link's part for the swap, which is the page's, not a setting
  const SWAP_WORD = 'Swap';
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();

  let core = null;
  const ui = {
    swapped: false,
    gpu: null,           // the large view's WebGL2 drawing, or null: colours on the CPU
    width: 0, height: 0,  // the large view in device pixels
    renderOffset: 0,     // the cycle offset its indices were made with
    showPixels: false,   // the anti-aliased preview or the map is on show, not indices
    mapWidth: 0, mapHeight: 0,
    cursor: null,        // the keyboard's cross in the large view
    paletteCount: 0,
    notice: '',
    noticeLasts: false,  // an error stays until the user's next action; the rest go by themselves
    noticeTimer: 0,
    threads: 1,          // the threads each render splits over
  };

  // ---- The core ---------------------------------------------------------------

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

  // The one place where the core's facts become the script's. A setting,
  // command or bit that the script names and the core lacks, or a setting the
  // link cannot hold, stops the page here rather than misbehaving later.
  function takeCoreFacts() {
    const facts = JSON.parse(text(core._qv_facts()));
    const take = (table, what, names) => Object.fromEntries(names.map((name) => {
      if (!Object.hasOwn(table, name)) throw new Error(`the core has no ${what} called "${name}"`);
      return [name, table[name]];
    }));
    SETTINGS = facts.settings;
    SETTING = take(Object.fromEntries(SETTINGS.map((row) => [row.name, row])), 'setting',
                   ['redrawSpeed', 'masterTempo', 'instrument', 'juliaConstant', 'coloringAlgorithm',
                    'paletteIndex', 'cycleForward', 'mute', 'cycleOffset']);
    LINK = SETTINGS.filter((row) => row.letter !== null).sort((a, b) => a.linkPlace - b.linkPlace);
    for (const row of LINK) {
      if (!Object.hasOwn(LINK_READS, row.kind)) throw new Error(`the link cannot hold a ${row.kind} ("${row.key}")`);
    }
    const letters = [...LINK.map((row) => row.letter), SWAP_LETTER];
    if (new Set(letters).size !== letters.length) throw new Error(`two parts of the link share a letter: ${letters}`);
    SECTION = facts.section;
    SETTINGS_FILE = facts.settingsFile;
    LIMIT = facts.limits;
    LISTS = {algorithms: facts.algorithms, presetConstants: facts.presetConstants, instruments: facts.instruments};
    COMMAND = take(facts.commands, 'command', ['home', 'algorithm', 'palette', 'constant']);
    WORK = take(facts.work, 'picture work', ['renderView', 'refreshPixels', 'renderSmallMap']);
  }

  // A setting as the core holds it, not as it is saved: a complex number's two
  // doubles, a window's four, an integer (the cycle offset unreduced), a flag's 0 or 1.
  function held(row) {
    const at = core._qv_setting_numbers(row.index) >> 3;
    return Array.from(core.HEAPF64.subarray(at, at + row.numbers));
  }
  const value = (row) => held(row)[0];
  // A flag's field: true exactly when it holds its true value.
  const isOn = (flag) => value(flag) === flag.trueValue;
  const flagText = (flag, on) => String(on ? flag.trueValue : 1 - flag.trueValue);

  // The settings as the settings file holds them: key -> text.
  function state() {
    const values = {};
    for (const line of text(core._qv_settings_text()).split(/\r\n/)) {
      const equals = line.indexOf('=');
      if (equals > 0 && !line.startsWith('[')) values[line.slice(0, equals)] = line.slice(equals + 1);
    }
    return values;
  }

  // Sets the keys given, each read from its text by the settings file's rules.
  function setKeys(partial) {
    let ini = `[${SECTION}]\r\n`;
    for (const [key, given] of Object.entries(partial)) {
      if (!SETTINGS.some((row) => row.key === key)) throw new TypeError(`no setting is called "${key}"`);
      const line = String(given);
      if (/[\r\n]/.test(line)) throw new RangeError(`a settings value holds no line break ("${key}")`);
      ini += `${key}=${line}\r\n`;
    }
    withBytes(encoder.encode(ini), (at, size) => core._qv_set_keys(at, size));
  }

  function settingsBytes() { return encoder.encode(text(core._qv_settings_file())); }

  // ---- The link -----------------------------------------------------------------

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
  // How the link reads a part, by the kind of its setting: a whole number as
  // the settings file's text (by its rules), or doubles exactly.
  const LINK_READS = {integer: 'text', flag: 'text', complex: 'doubles', window: 'doubles'};

  // Each setting's part as the core holds it (doubles the file would round;
  // the cycle offset unreduced), then the swap.
  function link() {
    const parts = LINK.map((row) => `${row.letter}=${held(row).map(shortest).join(',')}`);
    parts.push(`${SWAP_LETTER}=${ui.swapped ? 1 : 0}`);
    return `${location.origin}${location.pathname}#${parts.join('&')}`;
  }

  // Reads a fragment into the settings: what it cannot read keeps its default.
  // The names of the parts it could not read, empty when all were read.
  function applyLink(fragment) {
    withBytes(new Uint8Array(0), (at, size) => core._qv_load_ini(at, size));
    ui.swapped = false;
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
    for (const row of LINK) {
      // A link made before an extension setting existed lacks its part: that
      // setting's default is what the link showed, and nothing went unread.
      if (row.extension && !found.has(row.letter)) continue;
      if (LINK_READS[row.kind] === 'text') {
        const number = found.has(row.letter) ? readInt(found.get(row.letter)) : undefined;
        if (number === undefined) unread.push(row.key); else texts[row.key] = String(number);
      } else {
        const values = found.has(row.letter) ? found.get(row.letter).split(',').map(readNumber) : [];
        if (values.length !== row.numbers || values.some((v) => v === undefined)) unread.push(row.key);
        else values.forEach((v, i) => core._qv_set_setting_number(row.index, i, v));
      }
    }
    setKeys(texts);
    const swap = found.get(SWAP_LETTER);
    if (swap === '1' || swap === '0') ui.swapped = swap === '1';
    else unread.push(SWAP_WORD);
    return unread;
  }

  // A limit as the page's lines say it: 1 MiB, 2^26.
  const sizeText = (bytes) => (bytes % 2 ** 20 === 0 ? `${bytes / 2 ** 20} MiB` : `${bytes} bytes`);
  const countText = (n) => (Number.isInteger(Math.log2(n)) ? `2^${Math.log2(n)}` : String(n));

  // The settings as the page's controls name them, for lines a user reads;
  // a setting the page has no word for goes by its key.
  const WORDS = {juliaConstant: 'the constant C', viewWindow: 'the view', coloringAlgorithm: 'the algorithm',
                 paletteIndex: 'the palette', cycleForward: 'the cycling direction', mute: 'Mute',
                 cycleOffset: 'the colours\' cycle', redrawSpeed: 'Redraw Speed', masterTempo: 'Master Tempo',
                 instrument: 'the instrument'};
  const wordFor = (key) => {
    const row = SETTINGS.find((r) => r.key === key);
    return (row && WORDS[row.name]) || key;
  };
  const unreadLine = (unread) => `The link could not be read whole: ${unread.map(wordFor).join(', ')} took the defaults.`;
  // What a link could not give, and what it holds that the dialog would refuse (in the dialog's words).
  const linkLine = (unread) => [unread.length ? unreadLine(unread) : '', ...linkWarnings()].filter(Boolean).join(' ');
  // What a link holds that the dialog would refuse, in the dialog's words.
  function linkWarnings() {
    const algorithm = value(SETTING.coloringAlgorithm);
    return algorithm < 0 || algorithm >= LISTS.algorithms.length
      ? [`The link's algorithm ${algorithm}: Algorithm not implemented yet!`] : [];
  }

  // The address keeps the link. A new view (a render the user asked for:
  // a zoom, Home, Swap, another constant) is an entry of its own in the
  // browser's history, so that Back and Forward move between views; any other
  // change (colours, speed, music) rewrites the entry it is in.
  let linkTimer = 0;
  function keepLink() {
    clearTimeout(linkTimer);
    linkTimer = setTimeout(() => {
      const now = link();
      if (now !== location.href) {
        if (ui.newView) history.pushState(null, '', now);
        else history.replaceState(null, '', now);
      }
      ui.newView = false;
      showCommandLines();
    }, 150);
  }

  // ---- Drawing: WebGL2 colours the indices, the CPU only where it must ----------

  const VERTEX = `#version 300 es
    void main() {
      vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  // Row 0 of the pictures is at imMin, the bottom of the canvas: texel rows
  // run up from gl_FragCoord's origin, so no flip is needed. A palette entry
  // holds blue, green, red; so does a pixel of the core.
  const FRAGMENT = `#version 300 es
    precision highp float;
    precision highp int;
    precision highp usampler2D;
    uniform usampler2D indices;
    uniform sampler2D palette;
    uniform sampler2D pixels;
    uniform int shift;
    uniform int showPixels;
    out vec4 colour;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.xy);
      vec4 entry;
      if (showPixels == 1) {
        entry = texelFetch(pixels, at, 0);
      } else {
        int index = (int(texelFetch(indices, at, 0).r) + shift) & 255;
        entry = texelFetch(palette, ivec2(index, 0), 0);
      }
      colour = vec4(entry.b, entry.g, entry.r, 1.0);
    }`;

  class GpuView {
    constructor(canvas) {
      const gl = canvas.getContext('webgl2', {antialias: false, alpha: false, depth: false,
                                              preserveDrawingBuffer: true});
      if (!gl) throw new Error('no WebGL2');
      this.gl = gl;
      const shader = (type, source) => {
        const s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
        return s;
      };
      const program = gl.createProgram();
      gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX));
      gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      gl.useProgram(program);
      this.shift = gl.getUniformLocation(program, 'shift');
      this.showPixels = gl.getUniformLocation(program, 'showPixels');
      this.textures = ['indices', 'palette', 'pixels'].map((name, unit) => {
        const texture = gl.createTexture();
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
        for (const p of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T]) gl.texParameteri(gl.TEXTURE_2D, p, gl.CLAMP_TO_EDGE);
        gl.uniform1i(gl.getUniformLocation(program, name), unit);
        return texture;
      });
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    }
    upload(unit, internal, format, width, height, bytes) {
      const gl = this.gl;
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, this.textures[unit]);
      gl.texImage2D(gl.TEXTURE_2D, 0, internal, width, height, 0, format, gl.UNSIGNED_BYTE, bytes);
    }
    setIndices(width, height, bytes) { this.upload(0, this.gl.R8UI, this.gl.RED_INTEGER, width, height, bytes); }
    setPalette(bytes) { this.upload(1, this.gl.RGBA8, this.gl.RGBA, 256, 1, bytes); }
    setPixels(width, height, bytes) { this.upload(2, this.gl.RGBA8, this.gl.RGBA, width, height, bytes); }
    draw(shift, showPixels) {
      const gl = this.gl;
      gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
      gl.uniform1i(this.shift, shift & 255);
      gl.uniform1i(this.showPixels, showPixels ? 1 : 0);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }
  }

  // The core's pixels at `at` (blue, green, red, 0; row 0 at the bottom) onto a
  // canvas, turned by the core into the canvas's byte order and copied out of
  // memory the core may share with its workers, which image data may not view.
  function putPixels(canvas, at, width, height) {
    const from = core._qv_canvas_pixels(at, width, height);
    const bytes = core.HEAPU8.slice(from, from + 4 * width * height);
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), width, height), 0, 0);
  }

  const paletteBytes = () => core.HEAPU8.slice(core._qv_palette(), core._qv_palette() + 1024);
  const slotIndices = (slot, count) => core.HEAPU8.subarray(core._qv_indices(slot), core._qv_indices(slot) + count);
  const slotPixelBytes = (slot, count) => core.HEAPU8.subarray(core._qv_pixels(slot), core._qv_pixels(slot) + 4 * count);

  // The canvas at the device's pixels for its size on the page.
  function fitCanvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const width = Math.max(1, Math.round(box.width * ratio));
    const height = Math.max(1, Math.round(box.height * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    return [width, height];
  }

  // ---- The large view ------------------------------------------------------------

  // From the CPU's canvas to WebGL2, which from now on colours the indices the
  // view holds (with every step the CPU took on them); without it the CPU goes on.
  function startGpu() {
    try {
      ui.gpu = new GpuView($('view'));
    } catch {
      ui.gpu = null;
      return;
    }
    const count = ui.width * ui.height;
    ui.renderOffset = value(SETTING.cycleOffset);
    ui.gpu.setIndices(ui.width, ui.height, slotIndices(0, count));
    ui.gpu.setPalette(paletteBytes());
    if (ui.showPixels) ui.gpu.setPixels(ui.width, ui.height, slotPixelBytes(0, count));
    drawView();
    $('view-cpu').hidden = true;
  }

  const shiftNow = () => (value(SETTING.cycleOffset) - ui.renderOffset) | 0;

  function drawView() {
    const count = ui.width * ui.height;
    if (ui.gpu) {
      ui.gpu.draw(shiftNow(), ui.showPixels);
    } else {
      putPixels($('view-cpu'), core._qv_pixels(0), ui.width, ui.height);
    }
    drawViewOverlay();
  }

  // Renders the view at the canvas's size: the 2x preview when asked, the
  // parameter plane while swapped.
  function renderView({antialias = false} = {}) {
    [ui.width, ui.height] = fitCanvas($('view'));
    fitCanvas($('view-cpu'));
    fitCanvas($('view-overlay'));
    core._qv_large_view_size(ui.width, ui.height, ui.swapped ? 1 : 0);
    core._qv_render(0, ui.width, ui.height, antialias ? 1 : 0, ui.swapped ? 1 : 0);
    ui.renderOffset = value(SETTING.cycleOffset);
    ui.showPixels = antialias || ui.swapped;
    const count = ui.width * ui.height;
    if (ui.gpu) {
      ui.gpu.setIndices(ui.width, ui.height, slotIndices(0, count));
      ui.gpu.setPalette(paletteBytes());
      if (ui.showPixels) ui.gpu.setPixels(ui.width, ui.height, slotPixelBytes(0, count));
    }
    ui.trace = null;
    drawView();
    // A view the user asked for, once the page has started; a link being followed is not one.
    ui.newView = ui.started && !ui.following;
    if (!ui.firstShown) {
      ui.firstShown = true;
      performance.mark('quorvane-first-picture');
    }
    keepLink();
  }

  // Re-colours the view's indices with the palette in use.
  function refreshView() {
    ui.showPixels = false;
    if (ui.gpu) ui.gpu.setPalette(paletteBytes());
    else core._qv_color_pixels(0);
    drawView();
  }

  function cycle(delta) {
    core._qv_cycle(delta, ui.gpu ? 0 : 1, 0);
    ui.showPixels = false;
    drawView();
    keepLink();
  }

  function drawViewOverlay() {
    const overlay = $('view-overlay');
    const g = overlay.getContext('2d');
    g.clearRect(0, 0, overlay.width, overlay.height);
    const ratio = window.devicePixelRatio || 1;
    if (ui.swapped) drawMarker(g, ratio);
    if (ui.trace) {
      g.strokeStyle = '#fff';
      g.lineWidth = Math.max(1, ratio);
      g.fillStyle = '#ff9a3c';
      g.beginPath();
      g.arc(ui.trace[0].x, ui.trace[0].y, 2 * ratio, 0, 2 * Math.PI);
      g.fill();
      g.beginPath();
      g.moveTo(ui.trace[0].x, ui.trace[0].y);
      for (const p of ui.trace.slice(1)) g.lineTo(p.x, p.y);
      g.stroke();
    }
    if (ui.cursor) {
      const {x, y} = ui.cursor;
      g.strokeStyle = '#ff9a3c';
      g.lineWidth = Math.max(1, ratio);
      g.beginPath();
      g.moveTo(x - 8 * ratio, y + 0.5); g.lineTo(x + 8 * ratio, y + 0.5);
      g.moveTo(x + 0.5, y - 8 * ratio); g.lineTo(x + 0.5, y + 8 * ratio);
      g.stroke();
    }
  }

  function drawMarker(g, ratio) {
    const at = core._qv_marker() >> 2;
    const x = core.HEAP32[at];
    const y = core.HEAP32[at + 1];
    g.strokeStyle = '#000';
    g.fillStyle = '#ff9a3c';
    g.lineWidth = Math.max(1, ratio);
    g.beginPath();
    g.arc(x, y, 3 * ratio, 0, 2 * Math.PI);
    g.fill();
    g.stroke();
  }

  // The orbit of the large view's point (x, y), drawn over the view until the next redraw.
  function traceOrbit(x, y) {
    const count = core._qv_orbit(x, y);
    const at = core._qv_points() >> 2;
    ui.trace = [{x, y}];
    for (let k = 0; k < count; ++k) ui.trace.push({x: core.HEAP32[at + 2 * k], y: core.HEAP32[at + 2 * k + 1]});
    drawViewOverlay();
  }

  // ---- The small map ---------------------------------------------------------------

  function renderMap() {
    [ui.mapWidth, ui.mapHeight] = fitCanvas($('map'));
    fitCanvas($('map-overlay'));
    const at = core._qv_small_map(ui.mapWidth, ui.mapHeight, ui.swapped ? 1 : 0);
    putPixels($('map'), at, ui.mapWidth, ui.mapHeight);
    drawMapOverlay();
  }

  function drawMapOverlay() {
    const overlay = $('map-overlay');
    const g = overlay.getContext('2d');
    g.clearRect(0, 0, overlay.width, overlay.height);
    if (ui.swapped) return;
    // The marker's rule reads the small map's size from the dialog state.
    core._qv_small_map_point(0, 0, ui.mapWidth, ui.mapHeight, 0);
    drawMarker(g, window.devicePixelRatio || 1);
  }

  // ---- What a change redraws, as the dialog decides ----------------------------------

  function applyWork(command) {
    const work = core._qv_picture_work(command, ui.swapped ? 1 : 0);
    if (work & WORK.renderSmallMap) renderMap();
    if (work & WORK.renderView) renderView();
    if (work & WORK.refreshPixels) refreshView();
    drawMapOverlay();
    drawViewOverlay();
    showControls();
    keepLink();
  }

  // ---- Controls -----------------------------------------------------------------------

  function showConstant() { $('constant').value = text(core._qv_constant_text()); }

  function showControls() {
    const s = state();
    showConstant();
    const muted = isOn(SETTING.mute);
    showAlgorithm(s[SETTING.coloringAlgorithm.key]);
    $('forward').checked = isOn(SETTING.cycleForward);
    $('backward').checked = !isOn(SETTING.cycleForward);
    $('speed').value = s[SETTING.redrawSpeed.key];
    $('speed-value').value = s[SETTING.redrawSpeed.key];
    $('tempo').value = s[SETTING.masterTempo.key];
    $('tempo-value').value = s[SETTING.masterTempo.key];
    $('mute').checked = muted;
    $('instrument').value = String(core._qv_instrument_position(Number(s[SETTING.instrument.key])));
    for (const id of ['sample', 'instrument', 'tempo']) $(id).disabled = muted;
    $('antialias').disabled = ui.swapped;
    $('swap').setAttribute('aria-pressed', String(ui.swapped));
    selectPaletteItem(Number(s[SETTING.paletteIndex.key]), false);
    showSoundNote();
    showCommandLines();
  }

  // One line over the top of the view, never in the layout (it moves no
  // picture). An error (lasting) stays until the user's next action; any
  // other line goes by itself after a few seconds.
  const NOTICE_SECONDS = 6;
  // The algorithm box shows the algorithm held; one outside the list (a link
  // may hold any) shows as its number, in an entry of its own.
  function showAlgorithm(held) {
    const box = $('algorithm');
    const outside = box.querySelector('option.outside');
    if (Number(held) >= 0 && Number(held) < LISTS.algorithms.length) {
      if (outside) outside.remove();
      box.value = held;
      return;
    }
    const option = outside || box.appendChild(new Option('', '', false, false));
    option.className = 'outside';
    option.value = held;
    option.text = `${held}: not implemented`;
    option.disabled = true;
    box.value = held;
  }

  function notice(line, {lasting = false} = {}) {
    clearTimeout(ui.noticeTimer);
    ui.notice = line;
    ui.noticeLasts = Boolean(line) && lasting;
    $('notice').textContent = line;
    $('notice').hidden = !line;
    if (line && !lasting) {
      ui.noticeTimer = setTimeout(() => { if (ui.notice === line) notice(''); }, NOTICE_SECONDS * 1000);
    }
  }
  const error = (line) => notice(line, {lasting: true});

  function fillLists() {
    LISTS.algorithms.forEach((name, a) => $('algorithm').add(new Option(name, String(a))));
    for (const constant of LISTS.presetConstants) {
      const option = document.createElement('option');
      option.value = constant;
      $('presets').append(option);
    }
    LISTS.instruments.forEach((name, position) => $('instrument').add(new Option(name, String(position))));
  }

  // The palette list: each item's text and its strip, drawn from the palette
  // file. A file may hold 65 535 palettes, so only the items in sight are made
  // (and the chosen one, which the list's active descendant names), each at its
  // row's place over a list as tall as all the rows.
  const paletteRows = {height: 0, items: new Map(), chosen: -1, pending: false};

  function paletteItem(k) {
    const item = document.createElement('div');
    item.className = 'item';
    item.id = `palette-${k}`;
    item.setAttribute('role', 'option');
    item.setAttribute('aria-setsize', String(ui.paletteCount));
    item.setAttribute('aria-posinset', String(k + 1));
    item.setAttribute('aria-selected', String(k === paletteRows.chosen));
    item.dataset.index = String(k);
    const label = document.createElement('span');
    label.textContent = text(core._qv_palette_item_text(k));
    item.append(label, document.createElement('canvas'));
    return item;
  }

  function fillPalettes() {
    const list = $('palettes');
    list.replaceChildren();
    paletteRows.items.clear();
    paletteRows.height = 0;
    list.style.setProperty('--rows', String(ui.paletteCount));
    showPaletteRows();
  }

  // Makes the items in sight and drops the others.
  function showPaletteRows() {
    const list = $('palettes');
    const {items} = paletteRows;
    if (!paletteRows.height && ui.paletteCount > 0) {
      // Every row is as tall as the first, measured once.
      const probe = paletteItem(0);
      list.append(probe);
      paletteRows.height = probe.getBoundingClientRect().height;
      probe.remove();
      list.style.setProperty('--row-height', `${paletteRows.height}px`);
    }
    const height = paletteRows.height || 1;
    const first = Math.max(0, Math.floor(list.scrollTop / height) - 2);
    const last = Math.min(ui.paletteCount - 1, Math.ceil((list.scrollTop + list.clientHeight) / height) + 2);
    const wanted = [];
    for (let k = first; k <= last; ++k) wanted.push(k);
    const chosen = paletteRows.chosen;
    if (chosen >= 0 && chosen < ui.paletteCount && (chosen < first || chosen > last)) wanted.push(chosen);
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

  // Draws the strips of the items given (all made ones by default). Their
  // width is read once, before any strip is drawn: each write to a strip
  // would make the next read lay the page out again.
  function drawStrips(which = [...paletteRows.items.values()]) {
    if (!which.length) return;
    const ratio = window.devicePixelRatio || 1;
    const n = Math.max(1, Math.round(which[0].querySelector('canvas').getBoundingClientRect().width * ratio) - 1);
    for (const item of which) {
      const strip = item.querySelector('canvas');
      strip.width = n + 1;
      strip.height = 1;
      const at = core._qv_palette_of(Number(item.dataset.index));
      if (!at) continue;
      const palette = new Uint32Array(core.HEAPU8.buffer, at, 256).slice();
      const image = new ImageData(n + 1, 1);
      const out = new Uint32Array(image.data.buffer);
      for (let k = 0; k <= n; ++k) {
        const p = palette[core._qv_strip_entry(k, n) & 255];
        out[k] = 0xFF000000 | (p & 0xFF) << 16 | (p & 0xFF00) | (p >>> 16 & 0xFF);
      }
      strip.getContext('2d').putImageData(image, 0, 0);
    }
  }

  function selectPaletteItem(index, scroll = true) {
    paletteRows.chosen = index;
    showPaletteRows();
    const list = $('palettes');
    const chosen = paletteRows.items.get(index);
    if (chosen && scroll) {
      chosen.scrollIntoView({block: 'nearest'});
      showPaletteRows();
    }
    for (const [k, item] of paletteRows.items) item.setAttribute('aria-selected', String(k === index));
    if (chosen) list.setAttribute('aria-activedescendant', chosen.id);
    else list.removeAttribute('aria-activedescendant');
  }

  function choosePalette(index) {
    if (index < 0 || index >= ui.paletteCount) return;
    setKeys({[SETTING.paletteIndex.key]: String(index)});
    selectPaletteItem(index);
    applyWork(COMMAND.palette);
  }

  function showCommandLines() {
    const s = state();
    // The saver's options as the table names them, a flag's by its value.
    const saver = ['quorvane-saver'];
    for (const row of [SETTING.juliaConstant, SETTING.coloringAlgorithm, SETTING.paletteIndex,
                       SETTING.redrawSpeed, SETTING.cycleForward, SETTING.mute, SETTING.instrument,
                       SETTING.masterTempo]) {
      if (row.kind === 'flag') saver.push(`-${isOn(row) ? row.option : row.falseOption}`);
      else if (row.kind === 'complex') saver.push(`-${row.option}`, text(core._qv_constant_text()));
      else saver.push(`-${row.option}`, s[row.key]);
    }
    const ini = SETTINGS_FILE;
    $('command-lines').textContent = [
      `# the saver with these settings (its window from the file: -ini ${ini})`,
      saver.join(' '),
      `# with "Download settings" saved as ${ini}:`,
      `quorvane-saver -ini ${ini}`,
      `quorvane render --ini ${ini} --size ${ui.width}x${ui.height} --png quorvane.png`,
      `quorvane video --ini ${ini} --out quorvane.mp4`,
    ].join('\n');
  }

  // ---- Pointer and keyboard ---------------------------------------------------------------

  // An event's point in a canvas's own pixels.
  function canvasPoint(canvas, event) {
    const box = canvas.getBoundingClientRect();
    return {
      x: Math.floor((event.clientX - box.left) * canvas.width / box.width),
      y: Math.floor((event.clientY - box.top) * canvas.height / box.height),
    };
  }

  function statusAt(re, im) { $('status').value = text(core._qv_format_complex(re, im)); }
  function restStatus() { $('status').value = text(core._qv_resting_caption()); }
  // The status line follows the pointer and is not live; what a click (or its
  // key) did is said once, in a live line of its own.
  function say(line) { $('said').textContent = line; }
  function viewPointText(x, y) {
    const at = core._qv_large_view_point(x, y) >> 3;
    return text(core._qv_format_complex(core.HEAPF64[at], core.HEAPF64[at + 1]));
  }

  // At an end of the zoom the view stays as it is, and a line says so.
  function zoom(x, y, factor) {
    const point = viewPointText(x, y);
    const end = core._qv_zoom(x, y, factor);
    if (end) {
      ui.zoomEnd = text(end);
      notice(ui.zoomEnd);
      return;
    }
    if (ui.zoomEnd && ui.notice === ui.zoomEnd) notice('');
    renderView();
    say(`${factor < 1 ? 'Zoomed in' : 'Zoomed out'} about ${point}`);
  }

  // The middle button: while swapped the point is c, else its orbit is traced.
  function middleAt(x, y) {
    if (ui.swapped) {
      core._qv_pick_on_view(x, y);
      applyWork(COMMAND.constant);
      say(`C = ${text(core._qv_constant_text())}`);
    } else {
      traceOrbit(x, y);
      say(`The orbit of ${viewPointText(x, y)}`);
    }
  }

  function setUpView() {
    const view = $('view');
    let press = null;
    view.addEventListener('contextmenu', (event) => event.preventDefault());
    view.addEventListener('pointermove', (event) => {
      const {x, y} = canvasPoint(view, event);
      const at = core._qv_large_view_point(x, y) >> 3;
      statusAt(core.HEAPF64[at], core.HEAPF64[at + 1]);
      if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) > 8) {
        clearTimeout(press.timer);
        press = null;
      }
    });
    view.addEventListener('pointerleave', restStatus);
    view.addEventListener('pointerdown', (event) => {
      if (event.button === 1) event.preventDefault();  // no scrolling by the middle button
      if (event.pointerType === 'touch') {
        const {x, y} = canvasPoint(view, event);
        press = {x: event.clientX, y: event.clientY, long: false};
        press.timer = setTimeout(() => { press.long = true; zoom(x, y, 2.0); }, 550);
      }
    });
    view.addEventListener('pointerup', (event) => {
      const {x, y} = canvasPoint(view, event);
      if (x < 0 || y < 0 || x >= ui.width || y >= ui.height) return;
      if (event.pointerType === 'touch') {
        if (!press) return;
        clearTimeout(press.timer);
        const long = press.long;
        press = null;
        if (long) return;
      }
      if (event.button === 0 && event.altKey) middleAt(x, y);
      else if (event.button === 0) zoom(x, y, 0.5);
      else if (event.button === 2) zoom(x, y, 2.0);
      else if (event.button === 1) middleAt(x, y);
    });
    view.addEventListener('wheel', (event) => {
      event.preventDefault();
      if (ui.swapped || event.deltaY === 0) return;
      // A wheel turned away from the user is the positive delta of the dialog's message.
      cycle(core._qv_wheel_step($('forward').checked ? 1 : 0, event.deltaY < 0 ? 1 : 0));
    }, {passive: false});
    view.addEventListener('keydown', (event) => {
      const step = event.shiftKey ? 1 : Math.max(1, Math.round(8 * (window.devicePixelRatio || 1)));
      const cursor = ui.cursor || {x: ui.width >> 1, y: ui.height >> 1};
      const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
      if (moves[event.key]) {
        ui.cursor = {x: Math.min(ui.width - 1, Math.max(0, cursor.x + moves[event.key][0])),
                     y: Math.min(ui.height - 1, Math.max(0, cursor.y + moves[event.key][1]))};
        const at = core._qv_large_view_point(ui.cursor.x, ui.cursor.y) >> 3;
        statusAt(core.HEAPF64[at], core.HEAPF64[at + 1]);
        drawViewOverlay();
      } else if (event.key === 'Enter' || event.key === '+') {
        ui.cursor = cursor;
        zoom(cursor.x, cursor.y, 0.5);
      } else if (event.key === 'Backspace' || event.key === '-') {
        ui.cursor = cursor;
        zoom(cursor.x, cursor.y, 2.0);
      } else if (event.key === 'o' || event.key === 'O') {
        ui.cursor = cursor;
        middleAt(cursor.x, cursor.y);
      } else if (event.key === '[' || event.key === ']') {
        if (!ui.swapped) cycle(event.key === ']' ? 1 : -1);
      } else {
        return;
      }
      event.preventDefault();
    });
    view.addEventListener('blur', () => { ui.cursor = null; drawViewOverlay(); });
  }

  function pickOnMap(x, y) {
    if (core._qv_pick_on_map(x, y, ui.mapWidth, ui.mapHeight, ui.swapped ? 1 : 0)) {
      applyWork(COMMAND.constant);
      say(`C = ${text(core._qv_constant_text())}`);
    }
  }

  function setUpMap() {
    const map = $('map');
    map.addEventListener('pointermove', (event) => {
      const {x, y} = canvasPoint(map, event);
      const at = core._qv_small_map_point(x, y, ui.mapWidth, ui.mapHeight, ui.swapped ? 1 : 0) >> 3;
      statusAt(core.HEAPF64[at], core.HEAPF64[at + 1]);
    });
    map.addEventListener('pointerleave', restStatus);
    map.addEventListener('pointerup', (event) => {
      if (event.button !== 0) return;
      const {x, y} = canvasPoint(map, event);
      pickOnMap(x, y);
    });
    map.addEventListener('keydown', (event) => {
      const moves = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
      if (!moves[event.key] || ui.swapped) return;
      event.preventDefault();
      const at = core._qv_marker() >> 2;
      pickOnMap(core.HEAP32[at] + moves[event.key][0], core.HEAP32[at + 1] + moves[event.key][1]);
    });
  }

  function goHome() {
    core._qv_home(ui.swapped ? 1 : 0);
    applyWork(COMMAND.home);
  }

  function swap() {
    ui.swapped = !ui.swapped;
    core._qv_large_view_size(ui.width, ui.height, ui.swapped ? 1 : 0);
    renderMap();
    core._qv_home(ui.swapped ? 1 : 0);
    applyWork(COMMAND.home);
  }

  function setUpControls() {
    $('home').addEventListener('click', goHome);
    $('swap').addEventListener('click', swap);
    $('antialias').addEventListener('click', () => { if (!ui.swapped) renderView({antialias: true}); });
    $('constant').addEventListener('change', () => {
      const typed = $('constant').value.trim();
      if (!withBytes(encoder.encode(typed + '\0'), (at) => core._qv_set_constant_text(at))) {
        const held = text(core._qv_constant_text());
        error(`'${typed}' is not a constant (write it as RE+IMi, e.g. -0.8+0.156i): C stays ${held}.`);
        showConstant();
        return;
      }
      applyWork(COMMAND.constant);
    });
    $('algorithm').addEventListener('change', () => {
      setKeys({[SETTING.coloringAlgorithm.key]: $('algorithm').value});
      applyWork(COMMAND.algorithm);
    });
    const list = $('palettes');
    list.addEventListener('scroll', () => {
      if (paletteRows.pending) return;
      paletteRows.pending = true;
      requestAnimationFrame(() => {
        paletteRows.pending = false;
        showPaletteRows();
      });
    });
    list.addEventListener('click', (event) => {
      const item = event.target.closest('.item');
      if (item) choosePalette(Number(item.dataset.index));
    });
    list.addEventListener('keydown', (event) => {
      const now = value(SETTING.paletteIndex);
      const page = Math.max(1, Math.floor(list.clientHeight / 18));
      const to = {ArrowDown: now + 1, ArrowUp: now - 1, Home: 0, End: ui.paletteCount - 1,
                  PageDown: now + page, PageUp: now - page}[event.key];
      if (to === undefined) return;
      event.preventDefault();
      choosePalette(Math.min(ui.paletteCount - 1, Math.max(0, to)));
    });
    for (const id of ['forward', 'backward']) {
      $(id).addEventListener('change', () => {
        setKeys({[SETTING.cycleForward.key]: flagText(SETTING.cycleForward, $('forward').checked)});
        keepLink();
      });
    }
    $('speed').addEventListener('input', () => {
      setKeys({[SETTING.redrawSpeed.key]: $('speed').value});
      $('speed-value').value = $('speed').value;
      keepLink();
    });
    $('tempo').addEventListener('input', () => {
      setKeys({[SETTING.masterTempo.key]: $('tempo').value});
      $('tempo-value').value = $('tempo').value;
      keepLink();  // as in the dialog, a sample that plays keeps its tempo until it starts again
    });
    $('mute').addEventListener('change', () => {
      setKeys({[SETTING.mute.key]: flagText(SETTING.mute, $('mute').checked)});
      // Turning the music on is the gesture that may load the synthesizer.
      if (!$('mute').checked) unlockSound().catch(() => {});
      showControls();
      keepLink();
    });
    $('instrument').addEventListener('change', () => {
      const program = core._qv_instrument_program(Number($('instrument').value));
      if (program < 0) return;
      setKeys({[SETTING.instrument.key]: String(program)});
      if (sound.synth) sendAll(core._qv_instrument_setup(), 'setup');
      keepLink();
    });
    $('sample').addEventListener('click', () => (sound.sampleTimer ? stopSample() : startSample()));
    $('show').addEventListener('click', startShow);
    $('copy-link').addEventListener('click', async () => {
      const url = link();
      try {
        await navigator.clipboard.writeText(url);
        notice('The link is copied.');
      } catch {
        window.prompt('The link to this view:', url);
      }
    });
    $('download').addEventListener('click', () => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([settingsBytes()], {type: 'text/plain'}));
      a.download = SETTINGS_FILE;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    });
    $('open-settings').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (!file) return;
      if (file.size > LIMIT.settingsBytes) {
        error(`'${file.name}' is larger than any settings file (${sizeText(LIMIT.settingsBytes)})`);
        return;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (!withBytes(bytes, (at, size) => core._qv_ini_holds_settings(at, size))) {
        error(`'${file.name}' holds no [${SECTION}] settings: nothing was changed.`);
        return;
      }
      withBytes(bytes, (at, size) => core._qv_load_ini(at, size));
      notice('');
      renderMap();
      renderView();
      showControls();
    });
    $('open-palettes').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (!file) return;
      const bytes = new Uint8Array(await file.slice(0, LIMIT.paletteBytes).arrayBuffer());
      loadPaletteFile(bytes, file.name);
      fillPalettes();
      renderView();
      showControls();
    });
    for (const button of document.querySelectorAll('.file-button')) {
      button.addEventListener('click', () => $(button.dataset.opens).click());
    }
    document.addEventListener('keydown', (event) => {
      if (event.target.closest('input, select, textarea, button, [role=listbox]') || event.ctrlKey || event.metaKey) return;
      if (event.key === 'h' || event.key === 'Home') goHome();
      else if (event.key === 's') swap();
      else return;
      event.preventDefault();
    });
  }

  function loadPaletteFile(bytes, name) {
    ui.paletteCount = withBytes(bytes, (at, size) => core._qv_palette_file(at, size));
    if (ui.paletteCount === 0) error(`'${name}' holds no palette: the grey ramp is used`);
    else if (!core._qv_palette_found()) error(`'${name}' has no palette ${value(SETTING.paletteIndex)}: the grey ramp is used`);
    else notice('');
  }

  // ---- Music: the core's sequencer into a General MIDI synthesizer ----------------------------

  const sound = {context: null, synth: null, loading: null, failed: '', sampleTimer: 0, log: [], tick: 0};

  // What the music is doing, said as it is: nothing of the synthesizer loads
  // while muted, only once the music is turned on or a sample played.
  function showSoundNote() {
    let line;
    if (isOn(SETTING.mute)) line = 'Sound is off (Mute).';
    else if (sound.failed) line = `No sound: ${sound.failed}`;
    else if (sound.synth) line = 'Sound is on.';
    else if (sound.loading) line = 'Loading the synthesizer…';
    else line = 'Sound loads when the music first plays (Play Sample or Show).';
    $('sound-note').textContent = line;
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`cannot load ${src}`));
      document.head.append(script);
    });
  }

  // Browsers start sound only from a user's gesture: the audio context is
  // made, and the synthesizer and soundfont loaded, at the first gesture that
  // asks for music (Mute turned off, Play Sample, Show unmuted).
  function unlockSound() {
    if (!sound.context) {
      sound.context = new AudioContext();
      sound.loading = (async () => {
        await loadScript('vendor/libfluidsynth-2.4.6.js');
        await loadScript('vendor/js-synthesizer.min.js');
        await JSSynth.waitForReady();
        const synth = new JSSynth.Synthesizer();
        synth.init(sound.context.sampleRate);
        synth.createAudioNode(sound.context, 8192).connect(sound.context.destination);
        const soundfont = await fetch('default-GM.sf2');
        if (!soundfont.ok) throw new Error('the soundfont is missing');
        await synth.loadSFont(await soundfont.arrayBuffer());
        sound.synth = synth;
        showSoundNote();
      })().catch((error) => {
        sound.failed = error.message;
        showSoundNote();
        throw error;
      });
      showSoundNote();
    }
    sound.context.resume();
    return sound.loading;
  }

  function send(packed, when) {
    const status = packed & 0xFF;
    const d1 = packed >>> 8 & 0xFF;
    const d2 = packed >>> 16 & 0xFF;
    const channel = status & 0x0F;
    sound.log.push(`${when} ${[status, d1, d2].map((b) => b.toString(16).padStart(2, '0')).join(' ')}`);
    const s = sound.synth;
    switch (status & 0xF0) {
      case 0x80: s.midiNoteOff(channel, d1); break;
      case 0x90: d2 ? s.midiNoteOn(channel, d1, d2) : s.midiNoteOff(channel, d1); break;
      case 0xA0: s.midiKeyPressure(channel, d1, d2); break;
      case 0xB0: s.midiControl(channel, d1, d2); break;
      case 0xC0: s.midiProgramChange(channel, d1); break;
      case 0xD0: s.midiChannelPressure(channel, d1); break;
      case 0xE0: s.midiPitchBend(channel, d1 | d2 << 7); break;
      default: break;
    }
  }

  function sendAll(count, when) {
    const at = core._qv_messages() >> 2;
    const messages = core.HEAPU32.slice(at, at + count);
    for (const packed of messages) send(packed, when);
  }

  // A freshly started sequencer, a tick every tempo's ms.
  function startMusic() {
    sound.log = [];
    sound.tick = 0;
    sendAll(core._qv_music_start(), 'setup');
    return setInterval(() => sendAll(core._qv_music_tick(), String(sound.tick++)),
                       core._qv_timer_interval(value(SETTING.masterTempo)));
  }

  function stopMusic(timer) {
    clearInterval(timer);
    if (sound.synth) for (let channel = 0; channel < 16; ++channel) sound.synth.midiAllSoundsOff(channel);
  }

  async function startSample() {
    $('sample').textContent = 'Stop';
    sound.sampleTimer = -1;
    try {
      await unlockSound();
    } catch {
      $('sample').textContent = 'Play Sample';
      sound.sampleTimer = 0;
      return;
    }
    if (sound.sampleTimer === -1) sound.sampleTimer = startMusic();
  }

  function stopSample() {
    if (sound.sampleTimer > 0) stopMusic(sound.sampleTimer);
    sound.sampleTimer = 0;
    $('sample').textContent = 'Play Sample';
  }

  // ---- Show: the saver, full screen ----------------------------------------------------------

  // run counts the shows started: a start that resumes after its awaits goes on
  // only while its own show is the one running, never into a later one.
  const show = {running: false, run: 0, gpu: null, shift: 0, cycleTimer: 0, musicTimer: 0, start: null};

  async function startShow() {
    if (show.running) return;
    show.running = true;
    const run = ++show.run;
    const current = () => show.running && show.run === run;
    // Input ends the show from its first moment, also while it starts.
    show.start = null;
    for (const [type, handler] of showEnders) window.addEventListener(type, handler, true);
    stopSample();
    const screen = $('show-screen');
    screen.hidden = false;
    try { await screen.requestFullscreen(); } catch { /* a window-filling show instead */ }
    await new Promise((resolve) => requestAnimationFrame(resolve));
    if (!current()) return;
    const canvas = $('show-canvas');
    const [width, height] = fitCanvas(canvas);
    core._qv_render(1, width, height, 0, 0);
    show.width = width;
    show.height = height;
    show.shift = 0;
    if (ui.gpu) {
      if (!show.gpu) {
        try { show.gpu = new GpuView(canvas); } catch { show.gpu = null; }
      }
    }
    if (show.gpu) {
      show.gpu.setIndices(width, height, slotIndices(1, width * height));
      show.gpu.setPalette(paletteBytes());
    } else {
      core._qv_color_pixels(1);
    }
    const direction = isOn(SETTING.cycleForward) ? 1 : -1;
    const step = () => {
      if (show.gpu) {
        show.shift = (show.shift + direction) & 255;
        show.gpu.draw(show.shift, false);
      } else {
        core._qv_cycle(direction, 1, 1);
        core._qv_cycle(-direction, 0, 1);  // the explorer's offset stays
        putPixels(canvas, core._qv_pixels(1), width, height);
      }
    };
    if (show.gpu) show.gpu.draw(0, false); else putPixels(canvas, core._qv_pixels(1), width, height);
    show.cycleTimer = setInterval(step, core._qv_cycle_interval(value(SETTING.redrawSpeed)));
    if (!isOn(SETTING.mute)) {
      unlockSound().then(() => { if (current()) show.musicTimer = startMusic(); }).catch(() => {});
    }
  }

  function endShow() {
    if (!show.running) return;
    show.running = false;
    clearInterval(show.cycleTimer);
    stopMusic(show.musicTimer);
    show.musicTimer = 0;
    for (const [type, handler] of showEnders) window.removeEventListener(type, handler, true);
    $('show-screen').hidden = true;
    // Back where the show was started from, not to the page's start: once
    // the full screen is left, which takes the focus with it.
    const back = () => { if (!show.running) $('show').focus(); };
    if (document.fullscreenElement) document.exitFullscreen().then(back, back);
    else back();
  }

  // The saver ends on a key, a button, a touch or mouse travel beyond 4 pixels (the core's limit).
  const showEnders = [
    // The input that ends the show goes no further (a key would also reach the explorer's keys).
    ['keydown', (event) => { event.preventDefault(); event.stopPropagation(); endShow(); }],
    ['pointerdown', (event) => { event.preventDefault(); event.stopPropagation(); endShow(); }],
    ['pointermove', (event) => {
      if (event.pointerType === 'touch') return;
      if (!show.start) { show.start = {x: event.screenX, y: event.screenY}; return; }
      // Travel as the saver measures it: |dx| + |dy|.
      const travel = Math.abs(event.screenX - show.start.x) + Math.abs(event.screenY - show.start.y);
      if (travel > LIMIT.mouseTravel) endShow();
    }],
  ];
  document.addEventListener('fullscreenchange', () => { if (!document.fullscreenElement) endShow(); });

  // ---- Start -----------------------------------------------------------------------------------

  async function start() {
    const loading = window.quorvaneLoading;
    const [made, palettes] = await Promise.all([loading.core(), loading.palettes]);
    core = made;
    takeCoreFacts();
    ui.threads = core._qv_set_threads(loading.threads);
    performance.mark('quorvane-core');
    // The scroll bars' ranges are the settings', set before any value is.
    for (const [id, row] of [['speed', SETTING.redrawSpeed], ['tempo', SETTING.masterTempo]]) {
      $(id).min = row.minimum;
      $(id).max = row.maximum;
    }
    // The picture first, coloured on the CPU: a link is opened to be seen, and
    // a GPU context can take long to start (a software GL takes a second).
    const unread = location.hash.length > 1 ? applyLink(location.hash) : [];
    loadPaletteFile(new Uint8Array(palettes), 'palettes.bin');
    // The line goes up before the picture, which then keeps its size.
    const linkSays = linkLine(unread);
    notice([ui.notice, linkSays].filter(Boolean).join(' '), {lasting: ui.noticeLasts || Boolean(linkSays)});
    renderView();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    startGpu();
    if (!ui.gpu) {
      // A lasting fact of this browser: it stays until the user acts.
      error([ui.notice, 'WebGL2 is not available here: the colours are cycled on the CPU.'].filter(Boolean).join(' '));
    }
    fillLists();
    fillPalettes();
    restStatus();
    setUpView();
    setUpMap();
    setUpControls();
    renderMap();
    showControls();
    // An error line goes with the user's next action (which may put up its own).
    for (const type of ['pointerdown', 'keydown']) {
      document.addEventListener(type, () => { if (ui.noticeLasts) notice(''); }, true);
    }
    let resizeTimer = 0;
    const resizes = new ResizeObserver(() => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        const [width, height] = [$('view').getBoundingClientRect(), $('map').getBoundingClientRect()];
        if (!width.width || !height.width) return;
        renderMap();
        renderView();
        fillPalettes();  // a new font size may change the rows' height
      }, 120);
    });
    // The pictures' own boxes: whatever changes their size (a window, a font,
    // a line on the page) renders them again at it.
    for (const id of ['app', 'view-box', 'map-box']) resizes.observe($(id));
    // A link typed into the address, or Back and Forward between views.
    const followAddress = () => {
      if (location.hash === new URL(link()).hash) return;
      ui.following = true;
      try {
        const unreadNow = applyLink(location.hash);
        // An entry without a link (where the page was opened bare) is the defaults.
        const says = location.hash.length > 1 ? linkLine(unreadNow) : '';
        if (says) error(says); else notice('');
        renderMap();
        renderView();
        showControls();
      } finally {
        ui.following = false;
      }
    };
    window.addEventListener('hashchange', followAddress);
    window.addEventListener('popstate', followAddress);
    ui.started = true;
  }

  // ---- The hook for tests: a stable contract ---------------------------------------------------

  const ready = start();
  const redrawn = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  window.quorvane = {
    ready,
    state: () => state(),
    async setState(partial) {
      await ready;
      setKeys(partial);
      renderMap();
      renderView();
      showControls();
      await redrawn();
    },
    async render({width = 640, height = 480, antialias = false, swapped = false} = {}) {
      await ready;
      // The core's limits: the tool's a side, and fewer pixels in all than the tool's.
      const {pictureSide: side, picturePixels: pixels} = LIMIT;
      if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 ||
          width > side || height > side || width * height > pixels) {
        throw new RangeError(`no picture of ${width}x${height}: at most ${side} a side and ${countText(pixels)} pixels`);
      }
      core._qv_render(1, width, height, antialias ? 1 : 0, swapped ? 1 : 0);
      const count = width * height;
      return {indices: slotIndices(1, count).slice(), pixels: slotPixelBytes(1, count).slice()};
    },
    link: () => link(),
    // The large view as it is on show: its size and its indices, cycling included.
    view() {
      const count = ui.width * ui.height;
      const shift = shiftNow();
      const indices = slotIndices(0, count).slice();
      if (ui.gpu) for (let i = 0; i < count; ++i) indices[i] = (indices[i] + shift) & 255;
      return {width: ui.width, height: ui.height, swapped: ui.swapped, indices, notice: ui.notice,
              gpu: Boolean(ui.gpu), showing: show.running, showShift: show.shift, threads: ui.threads};
    },
    // What the synthesizer was sent since the music last started, as `quorvane music --dump` prints.
    musicLog: () => sound.log.slice(),
    cycleInterval: () => core._qv_cycle_interval(value(SETTING.redrawSpeed)),
  };
})();
