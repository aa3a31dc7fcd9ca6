// Every picture is rendered in a worker with a core of its own, so that the
// page's thread never waits for a render: the one-thread build's worker
// renders first (it starts beside the page's core), and on a page that may
// share memory the threaded build's worker takes over once it is up. A newer
// view replaces an older one: the older is never shown, and the threaded
// worker stops it within a band.
import * as core from './core.js';

let worker = null;       // the worker that renders now
let threads = 1;         // the threads its renders split over
let stopFlag = null;     // the threaded worker's stop flag: {memory, at}
let nextId = 1;
let newestView = 0;      // the id of the newest view asked for
let newestMap = 0;
const asked = new Map();  // id -> {message, onPicture, onProgress, resolve, reject}
let failure = null;      // why the renders cannot go on

export const renderThreads = () => threads;

// A worker of build, started with its compiled module: its threads once it is up.
function startWorker(build, module, wanted, memory) {
  const made = new Worker('render_worker.js');
  return new Promise((resolve, reject) => {
    made.onmessage = ({data}) => {
      if (data.type === 'ready') {
        resolve({worker: made, threads: data.threads, stopAt: data.stopAt});
      } else if (data.type === 'failed') {
        made.terminate();
        reject(new Error(data.message));
      }
    };
    made.onerror = (event) => {
      made.terminate();
      reject(new Error(event.message || `the render worker of ${build} did not start`));
    };
    made.postMessage({type: 'start', build, module, memory, threads: wanted});
  });
}

function listen(made) {
  made.onmessage = ({data}) => {
    const entry = asked.get(data.id);
    if (data.type === 'failed') {
      fail(new Error(`a render failed: ${data.message}`));
    } else if (!entry) {
      // A picture replaced by a newer one: never shown.
    } else if (data.type === 'progress') {
      entry.onProgress?.(data.done / data.of);
    } else if (data.type === 'map') {
      asked.delete(data.id);
      entry.resolve(new Uint8ClampedArray(data.image.buffer));
    } else if (data.type === 'picture') {
      // Once on show (a big picture takes a few tasks to go up to the GPU).
      const shown = entry.onPicture ? entry.onPicture(data, data.exact) : null;
      if (data.exact) {
        asked.delete(data.id);
        Promise.resolve(shown).then(() => entry.resolve(entry.onPicture ? true : {indices: data.indices, pixels: data.pixels}),
                                    entry.reject);
      }
    }
  };
  made.onerror = (event) => fail(new Error(event.message || 'the render worker failed'));
}

function fail(error) {
  failure = error;
  for (const entry of asked.values()) entry.reject(error);
  asked.clear();
}

function ask(message, handlers) {
  if (failure) return Promise.reject(failure);
  const id = nextId++;
  return new Promise((resolve, reject) => {
    const fitTo = message.fitted ? [message.width, message.height] : null;
    const full = {...message, id, state: core.renderState({fitTo})};
    asked.set(id, {message: full, ...handlers, resolve, reject});
    worker.postMessage(full);
  });
}

// Drops what an older request of a lane still waits for: its promise gives
// `gone`, and the threaded worker stops a view's render under way. The flag is
// set before the newer request is posted, which the worker clears it for.
function replace(oldId, gone) {
  const old = asked.get(oldId);
  if (!old) return;
  asked.delete(oldId);
  if (stopFlag && old.message.lane === 'view') {
    Atomics.store(new Uint8Array(stopFlag.memory.buffer), stopFlag.at, 1);
  }
  old.resolve(gone);
}

// The large view: onPicture(picture, exact) for the coarse picture (with
// coarse > 1, each sample a block of coarse x coarse pixels) and then the
// exact one, onProgress(fraction) as it goes. True once the exact picture was
// handed over, false when a newer view replaced it.
export function renderView({width, height, antialias, swapped, pixels, coarse}, onPicture, onProgress) {
  replace(newestView, false);
  // The view shows its window fitted to its canvas.
  const promise = ask({type: 'render', lane: 'view', width, height, antialias, swapped, pixels, coarse, fitted: true},
                      {onPicture, onProgress});
  newestView = nextId - 1;
  return promise;
}

// A picture by size, indices and pixels, as the tool renders it; fitted, of
// the window fitted to that size (the show's), else of the window as it is held.
export const renderPicture = ({width, height, antialias, swapped, fitted = false}) =>
  ask({type: 'render', lane: 'picture', width, height, antialias, swapped, fitted}, {});

// The small map as a canvas's image data, or null when a newer map replaced it.
export function renderMapImage(width, height, swapped) {
  replace(newestMap, null);
  const promise = ask({type: 'render', lane: 'map', width, height, swapped}, {});
  newestMap = nextId - 1;
  return promise;
}

// Starts the one-thread worker (loading's single build); on a page that asked
// for threads, the threaded one after that, which takes over once it is up.
// Resolves once renders may be asked for.
export async function startRenderer(loading) {
  const [, module] = await loading.single;
  const first = await startWorker('quorvane_core', module, 1, null);
  worker = first.worker;
  threads = first.threads;
  listen(worker);
}

// The threaded worker, once the first picture is on show: its memory is
// reserved here (a browser that cannot reserve it renders on one thread),
// and it takes over from the one-thread worker when its threads are up.
export async function startThreads(loading) {
  if (loading.threads <= 1 || !loading.threaded) return;
  try {
    const [, module] = await loading.threaded();
    const [initial, maximum] = core.threadedMemory();
    const memory = new WebAssembly.Memory({initial, maximum, shared: true});
    const made = await startWorker('quorvane_core_mt', module, loading.threads, memory);
    const old = worker;
    worker = made.worker;
    threads = made.threads;
    stopFlag = {memory, at: made.stopAt};
    listen(worker);
    old.terminate();
    // What the old worker still had to do, the new one does (the newest view and map only).
    for (const entry of asked.values()) worker.postMessage(entry.message);
  } catch (error) {
    console.warn(`the threaded core did not start (${error.message}): rendering on one thread`);
  }
}
