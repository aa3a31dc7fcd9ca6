// The page's renders, off its thread: a core of its own (the threaded build,
// whose threads start from here, or the one-thread build), which takes with
// each request the state a picture needs and gives the pictures back as
// transferred buffers. It is the worker's side of the bridge (core.js is the
// page's): the only code here that calls this core. A classic worker, for the
// core's script is a classic one.
'use strict';

let core = null;
let stopAt = 0;            // the stop flag's byte in this core's memory
let under = null;          // the request being rendered, for its progress
// What waits: the newest view and map (a newer one replaces an older), and
// every picture asked for by size, in order.
const waiting = {view: null, map: null, pictures: []};
let running = false;

const post = (message, transfer = []) => self.postMessage(message, transfer);

async function start({build, module, memory, threads}) {
  importScripts(`${build}.js`);
  core = await QuorvaneCore({
    renderWorkers: threads - 1,
    // The threads' workers load this script by its address, which a worker's core cannot find by itself.
    mainScriptUrlOrBlob: new URL(`${build}.js`, self.location.href).href,
    ...(memory ? {wasmMemory: memory} : {}),
    printErr: (text) => { if (!text.startsWith('Blocking on the main thread')) console.warn(text); },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module),
                                                   (error) => post({type: 'failed', message: error.message}));
      return {};
    },
    onRenderProgress(done, of) {
      if (under && under.lane === 'view') post({type: 'progress', id: under.id, done, of});
    },
  });
  const threadsNow = core._qv_set_threads(threads);
  stopAt = core._qv_stop_flag();
  core._qv_report_progress(1);
  post({type: 'ready', threads: threadsNow, stopAt});
  serve();
}

// The state a picture needs, as the page's core holds it: its settings as the
// file holds them, then the doubles the file would round, the cycle offset
// unreduced and the palette in use.
function takeState({ini, numbers, cycleOffset, palette}) {
  const bytes = new TextEncoder().encode(ini);
  withBytes(bytes, (at, size) => core._qv_load_ini(at, size));
  for (const [row, values] of numbers) values.forEach((v, i) => core._qv_set_setting_number(row, i, v));
  core._qv_set_cycle_offset(cycleOffset);
  withBytes(palette, (at) => core._qv_set_palette(at));
}

function withBytes(bytes, use) {
  const at = core._malloc(Math.max(bytes.length, 1));
  core.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    core._free(at);
  }
}

const clearStop = () => Atomics.store(core.HEAPU8, stopAt, 0);

// A render into slot 1; false when the stop flag ended it.
function render(width, height, antialias, swapped) {
  clearStop();
  return core._qv_render(1, width, height, antialias ? 1 : 0, swapped ? 1 : 0) === 1;
}

function slotBytes(width, height, pixels) {
  const count = width * height;
  const at = core._qv_indices(1);
  const indices = core.HEAPU8.slice(at, at + count);
  if (!pixels) return {indices, pixels: null};
  const from = core._qv_pixels(1);
  return {indices, pixels: core.HEAPU8.slice(from, from + 4 * count)};
}

// A coarse picture at width x height: each sample of a render at 1/factor
// of the size fills a block of factor x factor pixels (row 0 at the bottom).
// small and the result are typed arrays of one element a pixel.
function blocks(small, smallWidth, width, height, factor) {
  const out = new small.constructor(width * height);
  for (let y = 0; y < height; ++y) {
    const row = y * width;
    if (y % factor) {
      out.copyWithin(row, row - width, row);
      continue;
    }
    const from = (y / factor) * smallWidth;
    for (let x = 0; x < width; ++x) out[row + x] = small[from + Math.floor(x / factor)];
  }
  return out;
}

const turn = () => new Promise((resolve) => setTimeout(resolve, 0));

async function serveView(request) {
  const {id, width, height, antialias, swapped, pixels, coarse} = request;
  takeState(request.state);
  if (coarse > 1) {
    const w = Math.ceil(width / coarse);
    const h = Math.ceil(height / coarse);
    if (render(w, h, antialias, swapped)) {
      const small = slotBytes(w, h, pixels);
      const indices = blocks(small.indices, w, width, height, coarse);
      const colours = small.pixels &&
        new Uint8Array(blocks(new Uint32Array(small.pixels.buffer), w, width, height, coarse).buffer);
      // The coarse samples themselves too, which WebGL2 draws as blocks.
      const coarsePicture = {factor: coarse, width: w, height: h, indices: small.indices, pixels: small.pixels};
      const buffers = [indices, colours, small.indices, small.pixels].filter(Boolean).map((b) => b.buffer);
      post({type: 'picture', id, exact: false, width, height, indices, pixels: colours, coarse: coarsePicture}, buffers);
    }
    // A newer view asked for meanwhile replaces this one before its exact render.
    await turn();
    if (waiting.view) return;
    takeState(request.state);
  }
  under = request;
  const done = render(width, height, antialias, swapped);
  under = null;
  if (!done) return;  // stopped: a newer view is on its way
  const picture = slotBytes(width, height, pixels);
  post({type: 'picture', id, exact: true, width, height, ...picture},
       picture.pixels ? [picture.indices.buffer, picture.pixels.buffer] : [picture.indices.buffer]);
}

function servePicture(request) {
  const {id, width, height, antialias, swapped} = request;
  takeState(request.state);
  // A stop meant for a view may land here: the picture is rendered again.
  while (!render(width, height, antialias, swapped)) { /* again */ }
  const picture = slotBytes(width, height, true);
  post({type: 'picture', id, exact: true, width, height, ...picture}, [picture.indices.buffer, picture.pixels.buffer]);
}

function serveMap(request) {
  const {id, width, height, swapped} = request;
  takeState(request.state);
  const at = core._qv_small_map(width, height, swapped ? 1 : 0);
  const from = core._qv_canvas_pixels(at, width, height);
  const image = core.HEAPU8.slice(from, from + 4 * width * height);
  post({type: 'map', id, width, height, image}, [image.buffer]);
}

async function serve() {
  if (running) return;
  running = true;
  try {
    for (;;) {
      let request;
      if (waiting.view) {
        request = waiting.view;
        waiting.view = null;
        await serveView(request);
      } else if (waiting.map) {
        request = waiting.map;
        waiting.map = null;
        serveMap(request);
      } else if (waiting.pictures.length) {
        servePicture(waiting.pictures.shift());
      } else {
        break;
      }
      await turn();  // newer requests come in between pictures
    }
  } catch (error) {
    post({type: 'failed', message: error.message});
  } finally {
    running = false;
  }
}

self.onmessage = ({data}) => {
  if (data.type === 'start') {
    start(data).catch((error) => post({type: 'failed', message: error.message}));
    return;
  }
  if (data.lane === 'picture') waiting.pictures.push(data);
  else waiting[data.lane] = data;
  if (!running && core) serve();
};
