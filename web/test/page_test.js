// The page in Debian's Chromium (headless, WebGL2 on SwiftShader), served by
// web/serve.py as make serve-web serves it, against the native tool:
//   node web/test/page_test.js    (QUORVANE_NATIVE_DIR, QUORVANE_WEB_DIR)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const zlib = require('node:zlib');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const nativeDir = process.env.QUORVANE_NATIVE_DIR || path.join(root, 'build', 'native');
const webDir = process.env.QUORVANE_WEB_DIR || path.join(root, 'build', 'web');
const tool = path.join(nativeDir, 'quorvane');
const palettes = path.join(webDir, 'palettes.bin');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-web-'));

// Chromium as Debian ships it; nothing downloads a browser.
const CHROMIUM_ARGS = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox',
                       '--disable-background-networking', '--disable-component-update', '--disable-sync',
                       '--no-first-run', '--autoplay-policy=no-user-gesture-required'];

const servers = [];
let address;
let plainAddress;
let browser;
let facts;

// The core's own facts (qv_facts), read in Node from the page's core apart
// from the page's script: what the script must show and may not copy.
async function coreFacts() {
  const events = ['uncaughtException', 'unhandledRejection'];
  const before = new Map(events.map((event) => [event, process.listeners(event)]));
  const core = await require(path.join(webDir, 'quorvane_core.js'))(
    {wasmBinary: fs.readFileSync(path.join(webDir, 'quorvane_core.wasm'))});
  // Emscripten's glue for Node.js ends the process on any unhandled rejection; the test runner reports its own.
  for (const event of events) {
    for (const listener of process.listeners(event)) {
      if (!before.get(event).includes(listener)) process.removeListener(event, listener);
    }
  }
  return JSON.parse(core.UTF8ToString(core._qv_facts()));
}

function iniText(settings) {
  return '[Tessivar]\r\n' + Object.entries(settings).map(([k, v]) => `${k}=${v}\r\n`).join('');
}

// The native tool's picture of the settings: {indices, pixels} as Buffers.
function nativeRender(settings, {width, height, antialias = false, swapped = false, cycle = 0}) {
  const ini = path.join(scratch, 'view.ini');
  fs.writeFileSync(ini, iniText(settings));
  const args = ['render', '--ini', ini, '--palettes', palettes, '--size', `${width}x${height}`];
  if (antialias) args.push('--antialias');
  if (swapped) args.push('--swapped');
  if (cycle) args.push('--cycle', String(cycle));
  const out = (kind) => {
    const file = path.join(scratch, `view.${kind}`);
    execFileSync(tool, [...args, `--${kind}`, file]);
    return fs.readFileSync(file);
  };
  return {indices: out('indices'), pixels: out('pixels')};
}

// Where two images first differ, for a message that says more than "not equal".
function firstDifference(a, b) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  let count = 0;
  let first = -1;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      if (first < 0) first = i;
      ++count;
    }
  }
  return count ? `${count} bytes differ, the first at ${first}: ${a[first]} against ${b[first]}` : '';
}

async function openPage(fragment = '', viewport = {width: 900, height: 640}, at = address, initScript = null) {
  const context = await browser.newContext({viewport, deviceScaleFactor: 1, acceptDownloads: true});
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(at + fragment);
  await page.evaluate(() => window.quorvane.ready);
  page.errors = errors;
  return page;
}

// The large view as drawn on its canvas (by WebGL2), as the tool's --pixels
// lays pixels out: row 0 at the bottom, blue, green, red and a zero byte.
async function viewPixels(page) {
  const rgba = await page.evaluate(() => {
    const view = document.getElementById(window.quorvane.view().gpu ? 'view' : 'view-cpu');
    const copy = new OffscreenCanvas(view.width, view.height);
    const g = copy.getContext('2d');
    g.drawImage(view, 0, 0);
    return Array.from(g.getImageData(0, 0, view.width, view.height).data);
  });
  const {width, height} = await page.evaluate(() => window.quorvane.view());
  const out = Buffer.alloc(width * height * 4);
  for (let row = 0; row < height; ++row) {
    for (let col = 0; col < width; ++col) {
      const from = ((height - 1 - row) * width + col) * 4;
      const to = (row * width + col) * 4;
      out[to] = rgba[from + 2];
      out[to + 1] = rgba[from + 1];
      out[to + 2] = rgba[from];
    }
  }
  return out;
}

// web/serve.py on any free port: its address, once it says it.
const startServerIn = (dir, ...options) => serveDirectory(dir, ...options).then(({address: at}) => at);
const startServer = (...options) => startServerIn(webDir, ...options);

// web/serve.py serving DIR: {address, process}.
function serveDirectory(dir, ...options) {
  const started = spawn('python3', [path.join(root, 'web', 'serve.py'), dir, '--port', '0', '--quiet', ...options],
                        {stdio: ['ignore', 'pipe', 'inherit']});
  servers.push(started);
  return new Promise((resolve, reject) => {
    started.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
    started.stdout.on('data', (data) => {
      const found = /http:\/\/\S+/.exec(String(data));
      if (found) resolve({address: found[0], process: started});
    });
  });
}

// One request as a client sends it, the body as it came (still encoded).
function rawGet(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, {headers}, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(parts)}));
    }).on('error', reject);
  });
}

test.before(async () => {
  for (const needed of [tool, palettes, path.join(webDir, 'index.html')]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: run make web`);
  }
  // Also when the test ends on an error before its after hook.
  process.on('exit', () => servers.forEach((s) => s.kill()));
  // As make serve-web serves it (cross-origin isolated: threads), and as a
  // plain file server would (one thread).
  [address, plainAddress] = await Promise.all([startServer(), startServer('--no-isolation')]);
  browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS});
  facts = await coreFacts();
});

test.after(async () => {
  if (browser) await browser.close();
  servers.forEach((s) => s.kill());
  fs.rmSync(scratch, {recursive: true, force: true});
});

// Dense views, where rounding would show: every algorithm of the core, the 2x preview, the map.
const DENSE = {'Mandebrot Constant': '-0.74543-0.11301i', 'Julia Window': '-0.6-0.45i,0.3+0.25i',
               'Palette Index': '3', 'Cycle Offset': '77'};
const views = () => [
  ...facts.algorithms.map((name, a) => ({settings: {...DENSE, 'Coloring Algorithm': String(a)}})),
  // A thin window far from the origin, where the steps are small.
  {settings: {'Coloring Algorithm': '1', 'Mandebrot Constant': '-0.8+0.156i',
              'Julia Window': '0.3520125-0.0680125i,0.3520725-0.0680575i', 'Palette Index': '7'}},
  {settings: {...DENSE, 'Coloring Algorithm': '2'}, antialias: true},
  {settings: {...DENSE, 'Coloring Algorithm': '4'}, antialias: true},
  {settings: {'Coloring Algorithm': '3', 'Julia Window': '-2.0-1.0i,0.5+1.0i'}, swapped: true},
];

// The keys the views set, at their defaults, so that no view inherits the one before.
const BASE = {'Coloring Algorithm': '0', 'Mandebrot Constant': '0.0+1.0i', 'Julia Window': '-1.575-1.1i,1.575+1.1i',
              'Palette Index': '0', 'Cycle Offset': '0'};

test('every view renders byte for byte as the native tool renders it, on threads and on one', async () => {
  // Isolated, a thread for each processor the browser reports (at most 16); served plainly, one;
  // isolated in a browser that cannot reserve shared memory, one.
  const refuseSharedMemory = () => {
    const Memory = WebAssembly.Memory;
    WebAssembly.Memory = function (descriptor) {
      if (descriptor && descriptor.shared) throw new RangeError('no shared memory');
      return new Memory(descriptor);
    };
  };
  const pages = [await openPage(), await openPage('', undefined, plainAddress),
                 await openPage('', undefined, address, refuseSharedMemory)];
  const threads = [];
  for (const [k, page] of pages.entries()) {
    const seen = await page.evaluate(() => [self.crossOriginIsolated, navigator.hardwareConcurrency,
                                            window.quorvane.view().threads]);
    assert.deepEqual(seen, [k !== 1, seen[1], k === 0 ? Math.min(seen[1], 16) : 1]);
    threads.push(seen[2]);
  }
  for (const view of views().map((v) => ({...v, settings: {...BASE, ...v.settings}}))) {
    const size = {width: 241, height: 163, antialias: Boolean(view.antialias), swapped: Boolean(view.swapped)};
    const expected = nativeRender(view.settings, size);
    for (const [k, page] of pages.entries()) {
      await page.evaluate((s) => window.quorvane.setState(s), view.settings);
      const got = await page.evaluate(async (options) => {
        const {indices, pixels} = await window.quorvane.render(options);
        return {indices: Array.from(indices), pixels: Array.from(pixels)};
      }, size);
      const name = JSON.stringify({...view.settings, antialias: size.antialias, swapped: size.swapped, threads: threads[k]});
      assert.equal(firstDifference(Buffer.from(got.indices), expected.indices), '', `indices of ${name}`);
      assert.equal(firstDifference(Buffer.from(got.pixels), expected.pixels), '', `pixels of ${name}`);
    }
  }
  for (const page of pages) assert.deepEqual(page.errors, []);
});

// The settings with DENSE's window made as tall as the view's own shape (to the
// file's eight decimals, far less than a pixel), which the view then shows as it
// is: the tool's picture of it. (Another window the view widens to its shape.)
async function shapedLikeView(page, settings) {
  const {width, height} = await page.evaluate(() => window.quorvane.view());
  const tall = 0.9 * height / width;
  const corner = (re, im) => `${re.toFixed(8)}${im < 0 ? '' : '+'}${im.toFixed(8)}i`;
  return {...settings, 'Julia Window': `${corner(-0.6, -0.1 - tall / 2)},${corner(0.3, -0.1 + tall / 2)}`};
}

// Without WebGL2 the page colours on the CPU, says so in one line, and shows the same pixels.
async function openPageWithoutWebGl() {
  const context = await browser.newContext({viewport: {width: 600, height: 360}, deviceScaleFactor: 1});
  await context.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
    };
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  return page;
}

for (const drawing of ['GPU', 'CPU']) {
  test(`the large view shows the tool's pixels, and cycles them on the ${drawing}`, async () => {
    // A small window keeps the tool's renders of the view short.
    const page = drawing === 'GPU' ? await openPage('', {width: 600, height: 360}) : await openPageWithoutWebGl();
    const settings = await shapedLikeView(page, {...DENSE, 'Coloring Algorithm': '5', 'Cycling Direction': '0'});
    await page.evaluate((s) => window.quorvane.setState(s), settings);
    const {width, height, gpu} = await page.evaluate(() => window.quorvane.view());
    assert.equal(gpu, drawing === 'GPU', 'WebGL2 draws the view where there is WebGL2');
    const line = await page.evaluate(() => window.quorvane.view().notice);
    assert.equal(line, drawing === 'GPU' ? '' : 'WebGL2 is not available here: the colours are cycled on the CPU.');
    assert.equal(firstDifference(await viewPixels(page), nativeRender(settings, {width, height}).pixels), '',
                 'the view as drawn');
    // The wheel toward the user with "Forward" checked cycles one step forward, as in the dialog.
    const box = await page.locator('#view').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let k = 0; k < 3; ++k) await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => window.quorvane.state()['Cycle Offset'] !== '77');
    const cycled = nativeRender(settings, {width, height, cycle: 3});
    assert.equal(firstDifference(await viewPixels(page), cycled.pixels), '', 'three steps forward');
    const shown = await page.evaluate(() => Array.from(window.quorvane.view().indices));
    assert.equal(firstDifference(Buffer.from(shown), cycled.indices), '');
    assert.equal((await page.evaluate(() => window.quorvane.state()))['Cycle Offset'], '80');
    // Backward: the wheel turns the other way.
    await page.check('#backward');
    await page.locator('#view').scrollIntoViewIfNeeded();
    const moved = await page.locator('#view').boundingBox();
    await page.mouse.move(moved.x + moved.width / 2, moved.y + moved.height / 2);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => window.quorvane.state()['Cycle Offset'] === '79');
    // The 2x preview is the tool's --antialias (rendered in the worker: once it is on show).
    await page.click('#antialias');
    await page.evaluate(() => window.quorvane.settled());
    const preview = nativeRender({...settings, 'Cycle Offset': '79', 'Cycling Direction': '1'},
                                 {width, height, antialias: true});
    assert.equal(firstDifference(await viewPixels(page), preview.pixels), '', 'the 2x preview');
    assert.deepEqual(page.errors, []);
  });
}

test('a link brings back the same state and picture; a mangled one the defaults and one line', async () => {
  const page = await openPage();
  await page.evaluate((s) => window.quorvane.setState(s),
                      {'Coloring Algorithm': '2', 'Palette Index': '5', 'Mute': '0', 'Redraw Speed': '17'});
  // Zooms give doubles that the settings file's eight decimals cannot hold.
  const box = await page.locator('#view').boundingBox();
  await page.mouse.click(box.x + 123.5, box.y + 77.5);
  await page.mouse.click(box.x + 301.5, box.y + 250.5);
  await page.mouse.click(box.x + 40.5, box.y + 33.5, {button: 'right'});
  await page.evaluate(() => window.quorvane.settled());
  const link = await page.evaluate(() => window.quorvane.link());
  const before = await page.evaluate(() => ({state: window.quorvane.state(), view: window.quorvane.view()}));
  assert.match(link, /#c=/);

  const again = await openPage(link.slice(link.indexOf('#')));
  const after = await again.evaluate(() => ({state: window.quorvane.state(), view: window.quorvane.view(),
                                             link: window.quorvane.link()}));
  assert.deepEqual(after.state, before.state);
  assert.equal(after.link, link);
  assert.equal(after.view.notice, '');
  assert.equal(firstDifference(Buffer.from(Object.values(after.view.indices)),
                               Buffer.from(Object.values(before.view.indices))), '');

  const defaults = await (await openPage()).evaluate(() => window.quorvane.state());
  for (const fragment of ['#c=1,zz&w=1,2&a=1e400&p=-&x=2', '#%%%&&&==', '#a=3']) {
    const mangled = await openPage(fragment);
    const seen = await mangled.evaluate(() => ({state: window.quorvane.state(), view: window.quorvane.view(),
                                                line: document.getElementById('notice').textContent,
                                                shown: !document.getElementById('notice').hidden}));
    const expected = fragment === '#a=3' ? {...defaults, 'Coloring Algorithm': '3'} : defaults;
    assert.deepEqual(seen.state, expected, fragment);
    assert.ok(seen.shown && /could not be read whole/.test(seen.line) && !seen.line.includes('\n'), fragment);
    assert.ok(seen.view.indices && Object.keys(seen.view.indices).length > 0, `${fragment}: a picture`);
    assert.deepEqual(mangled.errors, [], fragment);
  }
});

// The window a view shows of the one asked for on a width x height canvas:
// the same centre, pixels square, one side as asked and the other no shorter.
function assertShows(shown, asked, width, height) {
  const [reMin, imMin, reMax, imMax] = shown;
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(Math.abs(a), Math.abs(b), 1e-300),
                                         `${what}: ${a} against ${b} (${shown} for ${asked} on ${width}x${height})`);
  near((reMin + reMax) / 2, (asked[0] + asked[2]) / 2, 'the centre\'s re');
  near((imMin + imMax) / 2, (asked[1] + asked[3]) / 2, 'the centre\'s im');
  near((reMax - reMin) / width, (imMax - imMin) / height, 'square pixels');
  const wider = reMax - reMin >= asked[2] - asked[0] - 1e-12 && imMax - imMin >= asked[3] - asked[1] - 1e-12;
  const kept = Math.abs((reMax - reMin) - (asked[2] - asked[0])) < 1e-12 ||
    Math.abs((imMax - imMin) - (asked[3] - asked[1])) < 1e-12;
  assert.ok(wider && kept, `${shown} shows all of ${asked} and no more than it must`);
}

test('clicks on the map and the large view do what the dialog does', async () => {
  const page = await openPage();
  const exact = () => page.evaluate(() => {
    const link = window.quorvane.link();
    const part = (name) => new URL(link).hash.slice(1).split('&').find((p) => p.startsWith(`${name}=`)).slice(2);
    return {c: part('c').split(',').map(Number), w: part('w').split(',').map(Number)};
  });
  // The map: the parameter plane -2..0.5 x -1..1 over its pixels, y down from +1.
  const map = await page.locator('#map').boundingBox();
  const mapSize = await page.evaluate(() => [document.getElementById('map').width, document.getElementById('map').height]);
  await page.mouse.click(map.x + 60.5, map.y + 40.5);
  const {c} = await exact();
  assert.deepEqual(c, [60 * 2.5 / mapSize[0] - 2, 1 - 2.0 * 40 / mapSize[1]]);

  // The large view: a left click halves the window about the point, which stays put.
  const view = await page.locator('#view').boundingBox();
  const {width, height} = await page.evaluate(() => window.quorvane.view());
  const window0 = (await exact()).w;
  await page.mouse.click(view.x + 200.5, view.y + 100.5);
  const [reMin, imMin, reMax, imMax] = window0;
  const re = (reMax - reMin) * 200 / width + reMin;
  const im = (imMin - imMax) * 100 / height + imMax;
  const a = 0.5;
  const newImMin = im - a * (im - imMin);
  const newReMin = re - a * (re - reMin);
  assert.deepEqual((await exact()).w,
                   [newReMin, newImMin, newReMin + a * (reMax - reMin), newImMin + a * (imMax - imMin)]);
  // Home brings back the Julia home window; Swap shows the parameter plane,
  // where the middle button picks c. Each as the view shows it: widened to its shape.
  await page.click('#home');
  assertShows((await exact()).w, [-1.575, -1.1, 1.575, 1.1], width, height);
  await page.click('#swap');
  const plane = (await exact()).w;
  assertShows(plane, [-2, -1, 0.5, 1], width, height);
  await page.mouse.click(view.x + 10.5, view.y + 20.5, {button: 'middle'});
  assert.deepEqual((await exact()).c, [(plane[2] - plane[0]) * 10 / width + plane[0],
                                       (plane[1] - plane[3]) * 20 / height + plane[3]]);
  assert.equal((await page.evaluate(() => window.quorvane.view())).swapped, true);
  // Keys: on the map the arrows move c by one of its pixels; the constant as text.
  await page.click('#swap');
  await page.focus('#map');
  const before = (await exact()).c;
  const markerX = Math.trunc((before[0] + 2) * mapSize[0] / 2.5);
  const markerY = Math.trunc(-(before[1] - 1) * mapSize[1] * 0.5);
  await page.keyboard.press('ArrowRight');
  assert.deepEqual((await exact()).c, [(markerX + 1) * 2.5 / mapSize[0] - 2, 1 - 2.0 * markerY / mapSize[1]]);
  await page.fill('#constant', '-0.8+0.156i');
  await page.press('#constant', 'Enter');
  assert.equal((await page.evaluate(() => window.quorvane.state()))['Mandebrot Constant'], '-0.80000000+0.15600000i');
  // Enter on the large view zooms in about its centre.
  await page.focus('#view');
  const home = (await exact()).w;
  await page.keyboard.press('Enter');
  const zoomed = (await exact()).w;
  assert.ok(Math.abs((zoomed[2] - zoomed[0]) / (home[2] - home[0]) - 0.5) < 1e-12, 'half as wide');
  await page.click('#swap');
  await page.mouse.click(view.x + 10.5, view.y + 20.5, {button: 'middle'});
  // The status line names the point under the pointer, as the dialog writes it:
  // the top left corner of the plane shown.
  await page.mouse.move(view.x + 0.5, view.y + 0.5);
  const corner = (await exact()).w;
  const signed = (x) => `${x < 0 ? '' : '+'}${x.toFixed(8)}`;
  assert.equal(await page.locator('#status').textContent(), `${signed(corner[0])}${signed(corner[3])}i`);
});

test('the show runs full screen and ends on a key or mouse travel beyond 4 pixels', async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorvane.setState({'Redraw Speed': '20'}));
  assert.equal(await page.evaluate(() => window.quorvane.cycleInterval()), 10);
  const showing = () => page.evaluate(() => window.quorvane.view().showing);
  const startShow = async () => {
    await page.click('#show');
    await page.waitForFunction(() => window.quorvane.view().showing);
    assert.equal(await page.locator('#show-screen').isVisible(), true);
    await page.waitForTimeout(50);
  };
  // The colours move backward when "Backward" is set: the shift runs down from 0 (mod 256).
  await page.evaluate(() => window.quorvane.setState({'Cycling Direction': '1'}));
  await startShow();
  await page.waitForFunction(() => window.quorvane.view().showShift !== 0);
  await page.waitForTimeout(100);
  const shift = (await page.evaluate(() => window.quorvane.view())).showShift;
  assert.ok(shift > 128, `the shift ${shift} runs backward`);
  // S ends the show and does nothing else (it is also the explorer's Swap key).
  await page.keyboard.press('s');
  await page.waitForFunction(() => !window.quorvane.view().showing);
  assert.equal(await page.locator('#show-screen').isVisible(), false);
  assert.equal((await page.evaluate(() => window.quorvane.view())).swapped, false);
  // Four pixels of travel (|dx| + |dy|, as the saver counts) are not enough; five are.
  await startShow();
  await page.mouse.move(300, 200);
  await page.mouse.move(302, 198);
  await page.waitForTimeout(100);
  assert.equal(await showing(), true);
  await page.mouse.move(303, 198);
  await page.waitForFunction(() => !window.quorvane.view().showing);
});

test('"Download settings" writes a file that the tool reads to the same state', async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorvane.setState({'Coloring Algorithm': '6', 'Mandebrot Constant': '-0.391-0.587i',
                                                     'Cycling Direction': '1', 'Instrument': '120',
                                                     'Master Tempo': '300', 'Cycle Offset': '-3'}));
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'qvrn.ini');
  const file = path.join(scratch, 'downloaded.ini');
  await download.saveAs(file);
  const printed = execFileSync(tool, ['settings', '--ini', file], {encoding: 'utf8'});
  const state = await page.evaluate(() => window.quorvane.state());
  // The tool prints the dialog's ten keys; the state goes on with the extension keys.
  const ten = Object.entries(state).slice(0, 10);
  assert.equal(printed, '[Tessivar]\n' + ten.map(([k, v]) => `${k}=${v}\n`).join(''));
  assert.equal(state['Cycle Offset'], '253');
  // "Open settings" reads it back, by the same rules.
  const other = await openPage();
  await other.setInputFiles('#open-settings', file);
  await other.waitForFunction((s) => JSON.stringify(window.quorvane.state()) === s, JSON.stringify(state));
});

// Zooms leave a window whose width the eight decimals of "Julia Window"
// cannot hold; the downloaded file holds it exactly beside them, and keeps
// the keys of the opened file that the page does not know.
test('"Download settings" after many zooms gives the tool the page\'s picture', async () => {
  const page = await openPage();
  const opened = path.join(scratch, 'opened.ini');
  fs.writeFileSync(opened, '[Tessivar]\r\nPalette Index=3\r\nWander = slow ; later\r\n[Other]\r\nA=1\r\n');
  await page.setInputFiles('#open-settings', opened);
  await page.waitForFunction(() => window.quorvane.state()['Palette Index'] === '3');
  // Deep about the repelling fixed point of z^2 + i, which lies on the Julia
  // set: detail at every depth (the critical point 0 would be one flat colour).
  const root = Math.sqrt(Math.hypot(1, -4));
  const angle = Math.atan2(-4, 1) / 2;
  const beta = [(1 + root * Math.cos(angle)) / 2, (root * Math.sin(angle)) / 2];
  const complex = (re, im) => `${re}${im < 0 ? '' : '+'}${im}i`;
  const start = `${complex(beta[0] - 1.575e-4, beta[1] - 1.1e-4)},${complex(beta[0] + 1.575e-4, beta[1] + 1.1e-4)}`;
  await page.evaluate((w) => window.quorvane.setState({'Julia Window': w}), start);
  await page.focus('#view');
  for (let k = 0; k < 20; ++k) await page.keyboard.press('Enter');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const file = path.join(scratch, 'deep.ini');
  await download.saveAs(file);
  const text = fs.readFileSync(file, 'utf8');
  assert.match(text, /\r\nExact Julia Window=[^\r]+\r\nWander = slow ; later\r\n$/);
  const got = await page.evaluate(async () => Array.from((await window.quorvane.render({width: 97, height: 61})).pixels));
  const toolPixels = (ini) => {
    const out = path.join(scratch, 'deep.pixels');
    execFileSync(tool, ['render', '--ini', ini, '--palettes', palettes, '--size', '97x61', '--pixels', out]);
    return fs.readFileSync(out);
  };
  assert.equal(firstDifference(Buffer.from(got), toolPixels(file)), '');
  const colours = new Set();
  for (let i = 0; i < got.length; i += 4) colours.add(got.slice(i, i + 4).join());
  assert.ok(colours.size > 1, 'a picture, not one flat colour');
  // Without the exact view the tool draws another picture: the key is what carries it.
  const tenOnly = path.join(scratch, 'deep-ten.ini');
  fs.writeFileSync(tenOnly, text.replace(/Exact Julia Window=[^\r]+\r\n/, ''));
  assert.notEqual(firstDifference(Buffer.from(got), toolPixels(tenOnly)), '');
  assert.deepEqual(page.errors, []);
});

test('the synthesizer receives the notes of quorvane music --dump', async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorvane.setState({'Mute': '0', 'Master Tempo': '130', 'Instrument': '40',
                                                     'Mandebrot Constant': '-0.12+0.74i'}));
  const ticks = 12;
  await page.click('#sample');
  await page.waitForFunction((n) => window.quorvane.musicLog().filter((l) => !l.startsWith('setup')).length > 0 &&
                                    window.quorvane.musicLog().some((l) => Number(l.split(' ')[0]) >= n),
                             ticks, {timeout: 60000});
  await page.click('#sample');
  const log = await page.evaluate(() => window.quorvane.musicLog());
  const ini = path.join(scratch, 'music.ini');
  fs.writeFileSync(ini, iniText(await page.evaluate(() => window.quorvane.state())));
  const dump = execFileSync(tool, ['music', '--ini', ini, '--dump', '--ticks', String(ticks)], {encoding: 'utf8'});
  const played = log.filter((line) => line.startsWith('setup') || Number(line.split(' ')[0]) < ticks);
  assert.equal(played.join('\n') + '\n', dump);
});

test('a palette file without the palette gives one line and the grey ramp, as the tool', async () => {
  const page = await openPage();
  const settings = {...BASE, ...DENSE, 'Coloring Algorithm': '2'};
  await page.evaluate((s) => window.quorvane.setState(s), settings);
  for (const [name, bytes] of [['short.bin', Buffer.from([1, 2, 3])],
                               ['two.bin', Buffer.concat([Buffer.from([2, 0, 0, 0]), Buffer.alloc(2048, 0x5a)])]]) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, bytes);
    await page.setInputFiles('#open-palettes', file);
    await page.waitForFunction((n) => window.quorvane.view().notice.includes(n), name);
    const line = await page.evaluate(() => window.quorvane.view().notice);
    assert.match(line, /the grey ramp is used$/, name);
    const got = await page.evaluate(async () => Array.from((await window.quorvane.render({width: 97, height: 61})).pixels));
    const ini = path.join(scratch, 'grey.ini');
    fs.writeFileSync(ini, iniText(settings));
    const expected = path.join(scratch, 'grey.pixels');
    execFileSync(tool, ['render', '--ini', ini, '--palettes', file, '--size', '97x61', '--pixels', expected]);
    assert.equal(firstDifference(Buffer.from(got), fs.readFileSync(expected)), '', name);
  }
});

test("the page shows the core's settings, lists and limits, and the link holds every setting", async () => {
  // The core's table is the native tool's: the same keys in the same order, with the same defaults.
  const empty = path.join(scratch, 'empty.ini');
  fs.writeFileSync(empty, '');
  const printed = execFileSync(tool, ['settings', '--ini', empty], {encoding: 'utf8'});
  // The tool prints the dialog's ten; the extension keys follow them in the table.
  const ten = facts.settings.filter((row) => !row.extension);
  assert.equal(printed, `[${facts.section}]\n` + ten.map((row) => `${row.key}=${row.default}\n`).join(''));
  const row = (name) => facts.settings.find((r) => r.name === name);
  assert.equal(facts.algorithms.length, row('coloringAlgorithm').maximum + 1, 'an algorithm for each value');

  const page = await openPage();
  const seen = await page.evaluate(() => {
    const texts = (id) => Array.from(document.getElementById(id).querySelectorAll('option'), (o) => o.text);
    const range = (id) => [document.getElementById(id).min, document.getElementById(id).max].map(Number);
    return {state: window.quorvane.state(), link: window.quorvane.link(), algorithms: texts('algorithm'),
            presets: Array.from(document.querySelectorAll('#presets option'), (o) => o.value),
            instruments: texts('instrument'), speed: range('speed'), tempo: range('tempo')};
  });
  assert.deepEqual(Object.entries(seen.state), facts.settings.map((r) => [r.key, r.default]));
  assert.deepEqual(seen.algorithms, facts.algorithms);
  assert.deepEqual(seen.presets, facts.presetConstants);
  assert.deepEqual(seen.instruments, facts.instruments);
  assert.deepEqual(seen.speed, [row('redrawSpeed').minimum, row('redrawSpeed').maximum]);
  assert.deepEqual(seen.tempo, [row('masterTempo').minimum, row('masterTempo').maximum]);
  // A part for each setting with a letter, in the link's order, then the swap's.
  const linked = facts.settings.filter((r) => r.letter !== null).sort((a, b) => a.linkPlace - b.linkPlace);
  const parts = new URL(seen.link).hash.slice(1).split('&').map((part) => part.split('=')[0]);
  assert.deepEqual(parts, [...linked.map((r) => r.letter), 'x']);
  assert.equal(linked.length, facts.settings.length, 'every setting in the link');

  // The picture hook's limits are the core's: one past either refuses.
  const refused = (size) => page.evaluate((s) => window.quorvane.render(s).then(() => '', (e) => e.message), size);
  const {pictureSide: side, picturePixels: pixels} = facts.limits;
  for (const size of [{width: side + 1, height: 1}, {width: 1, height: side + 1},
                      {width: side, height: Math.floor(pixels / side) + 1}]) {
    assert.match(await refused(size), new RegExp(`^no picture of ${size.width}x${size.height}: at most ${side} a side`));
  }
  assert.deepEqual(page.errors, []);
});

test('a command, setting or bit that the script names and the core lacks stops the page as it starts', async () => {
  // The core's facts as they would be after a rename: each case takes one name away.
  const cases = [['commands', 'home', /the core has no command called "home"/],
                 ['work', 'renderSmallMap', /the core has no picture work called "renderSmallMap"/],
                 ['settings', 'masterTempo', /the core has no setting called "masterTempo"/]];
  for (const [table, name, message] of cases) {
    const context = await browser.newContext();
    await context.addInitScript(([tableName, lacking]) => {
      let loading;
      Object.defineProperty(window, 'quorvaneLoading', {
        get: () => loading,
        set(value) {
          const make = value.core;
          value.core = async () => {
            const core = await make();
            const facts = JSON.parse(core.UTF8ToString(core._qv_facts()));
            if (tableName === 'settings') facts.settings.find((r) => r.name === lacking).name = 'renamed';
            else delete facts[tableName][lacking];
            const json = JSON.stringify(facts);
            const size = core.lengthBytesUTF8(json) + 1;
            const at = core._malloc(size);
            core.stringToUTF8(json, at, size);
            core._qv_facts = () => at;
            return core;
          };
          loading = value;
        },
      });
    }, [table, name]);
    const page = await context.newPage();
    await page.goto(address);
    const error = await page.evaluate(() => window.quorvane.ready.then(() => '', (e) => e.message));
    assert.match(error, message);
    await context.close();
  }
});

// The hash of an open page, then what the page says and holds once it has read it.
test('a link made before the motion settings reads whole, and a link carries them', async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorvane.setState({'Motion': '2', 'Motion Speed': '7', 'Palette Index': '3'}));
  const link = await page.evaluate(() => window.quorvane.link());
  assert.match(link, /&n=2&v=7&x=0$/);
  const carried = await openPage(link.slice(link.indexOf('#')));
  const seen = await carried.evaluate(() => ({state: window.quorvane.state(), notice: window.quorvane.view().notice}));
  assert.equal(seen.state['Motion'], '2');
  assert.equal(seen.state['Motion Speed'], '7');
  assert.equal(seen.notice, '');
  // Without their parts (as every link made before them): the defaults, and no line.
  const old = await openPage(link.slice(link.indexOf('#')).replace('&n=2&v=7', ''));
  const before = await old.evaluate(() => ({state: window.quorvane.state(), notice: window.quorvane.view().notice}));
  assert.equal(before.state['Motion'], '0');
  assert.equal(before.state['Motion Speed'], '10');
  assert.equal(before.state['Palette Index'], '3');
  assert.equal(before.notice, '');
  // A part that is there but unreadable is still said.
  const bad = await openPage(link.slice(link.indexOf('#')).replace('&n=2', '&n=zz'));
  assert.match(await bad.evaluate(() => window.quorvane.view().notice), /could not be read whole: Motion took the defaults/);
  assert.deepEqual([page.errors, carried.errors, old.errors, bad.errors], [[], [], [], []]);
});

async function followLink(page, fragment, timeout) {
  const before = await page.evaluate(() => document.getElementById('notice').textContent);
  await page.evaluate((f) => { location.hash = f; }, fragment);
  await page.waitForFunction((line) => document.getElementById('notice').textContent !== line, before, {timeout});
  return page.evaluate(() => ({line: document.getElementById('notice').textContent, link: window.quorvane.link()}));
}

test('a link whose number is a long run of digits is refused at once, the rest read', async () => {
  const page = await openPage();
  const good = await page.evaluate(() => new URL(window.quorvane.link()).hash);
  const part = (name) => good.slice(1).split('&').find((p) => p.startsWith(`${name}=`));
  const digits = '1'.repeat(240000);
  // Each differs from the one before in what it names, so each line is a new one.
  const cases = [
    ['c', `c=${digits}x,0`, 'the constant C'],
    ['w', `w=${digits}x,0,0,0`, 'the view'],
    ['c', `c=0,-${digits}.5e`, 'the constant C'],
    ['w', `w=0,0,0,.${digits}x`, 'the view'],
  ];
  for (const [name, hostile, key] of cases) {
    const fragment = good.replace(part(name), hostile);
    // The number is read in one pass over it: the tab froze for 75 s on the first.
    const seen = await followLink(page, fragment, 10000);
    assert.equal(seen.line, `The link could not be read whole: ${key} took the defaults.`, hostile.slice(0, 12));
    // The default, as the page showed it at the start (the home window fitted to the view).
    assert.equal(new URL(seen.link).hash.slice(1).split('&').find((p) => p.startsWith(`${name}=`)), part(name));
  }
  // A fresh page with such a link shows its first picture and the same line.
  const fresh = await openPage(`#c=${digits.slice(0, 120000)}x,0`);
  assert.match(await fresh.evaluate(() => window.quorvane.view().notice), /could not be read whole: the constant C/);
  assert.deepEqual([...page.errors, ...fresh.errors], []);
});

test('a Show started, left and started again in one task stops all it started when it ends', async () => {
  const page = await openPage();
  await page.evaluate(() => window.quorvane.setState({'Redraw Speed': '20', 'Mute': '0', 'Master Tempo': '130'}));
  // Show, a key, Show, all before either start has gone past its first wait.
  await page.evaluate(() => {
    const button = document.getElementById('show');
    button.click();
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'a'}));
    button.click();
  });
  await page.waitForFunction(() => window.quorvane.view().showing);
  // The show's music plays once the synthesizer has loaded.
  await page.waitForFunction(() => window.quorvane.musicLog().filter((l) => !l.startsWith('setup')).length >= 2,
                             null, {timeout: 60000});
  await page.keyboard.press('a');
  await page.waitForFunction(() => !window.quorvane.view().showing);
  const still = () => page.evaluate(() => ({shift: window.quorvane.view().showShift,
                                            music: window.quorvane.musicLog().length,
                                            sample: document.getElementById('sample').textContent}));
  const ended = await still();
  // Some tens of cycling steps (10 ms) and several ticks (130 ms) later, nothing has moved.
  await page.waitForTimeout(700);
  assert.deepEqual(await still(), {...ended, sample: 'Play Sample'});
  assert.equal(await page.locator('#show-screen').isVisible(), false);
  assert.deepEqual(page.errors, []);
});

test('a palette file of 65 535 palettes lists them at once, keyboard and all, without a violation', async () => {
  // The count 2^31 - 1, then as many whole palettes as the first 64 MiB hold;
  // every entry of palette k is the colour k.
  const count = ((64 << 20) - 4) >> 10;
  const bytes = Buffer.alloc(64 << 20);
  bytes.writeUInt32LE(0x7FFFFFFF, 0);
  for (let k = 0; k < count; ++k) bytes.fill(Buffer.from(new Uint32Array([k]).buffer), 4 + 1024 * k, 4 + 1024 * (k + 1));
  const file = path.join(scratch, 'many.bin');
  fs.writeFileSync(file, bytes);
  const page = await openPage();
  await page.setInputFiles('#open-palettes', file);
  // At once: the list of 8192 took 106 s, since each strip made the next one lay the page out.
  await page.waitForFunction((n) => document.querySelector('#palettes [role=option]')?.getAttribute('aria-setsize') === String(n),
                             count, {timeout: 10000});
  const list = () => page.evaluate(() => {
    const box = document.getElementById('palettes');
    const frame = box.getBoundingClientRect();
    const active = document.getElementById(box.getAttribute('aria-activedescendant'));
    const seen = active ? active.getBoundingClientRect() : null;
    let colour = null;
    if (active) {
      const strip = active.querySelector('canvas');
      colour = Array.from(strip.getContext('2d').getImageData(strip.width >> 1, 0, 1, 1).data);
    }
    return {options: box.querySelectorAll('[role=option]').length,
            active: active ? active.id : null, selected: active?.getAttribute('aria-selected'),
            inSight: Boolean(seen) && seen.top >= frame.top - 1 && seen.bottom <= frame.bottom + 1, colour,
            palette: window.quorvane.state()['Palette Index']};
  });
  // Only the rows in sight are made.
  assert.ok((await list()).options < 40, `${(await list()).options} rows made`);
  // axe finds no violation in the page with the list, as with the page's own palettes.
  await page.addScriptTag({path: require.resolve('axe-core')});
  const violations = (options) => page.evaluate(async (o) => (await window.axe.run(document, o)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), options);
  assert.deepEqual(await violations({}), []);
  await page.focus('#palettes');
  for (const [key, index] of [['End', count - 1], ['ArrowUp', count - 2], ['Home', 0], ['ArrowDown', 1]]) {
    await page.keyboard.press(key);
    const seen = await list();
    assert.deepEqual(seen, {options: seen.options, active: `palette-${index}`, selected: 'true', inSight: true,
                            colour: [index >> 16 & 255, index >> 8 & 255, index & 255, 255], palette: String(index)}, key);
    assert.ok(seen.options < 40, `${key}: ${seen.options} rows made`);
  }
  // Scrolled to the middle, the rows there are made and drawn; a click chooses one.
  await page.evaluate(() => { const box = document.getElementById('palettes'); box.scrollTop = box.scrollHeight / 2; });
  await page.waitForFunction((k) => document.getElementById(`palette-${k}`), count >> 1);
  await page.click(`#palette-${count >> 1}`);
  assert.equal((await list()).active, `palette-${count >> 1}`);
  // Nor once scrolled and chosen far down, but in the contrast of a chosen row's
  // number, which it finds with any list scrolled so.
  assert.deepEqual(await violations({rules: {'color-contrast': {enabled: false}}}), []);
  assert.deepEqual(page.errors, []);
});

test('zooming stops at its ends with one line, and the other way still zooms', async () => {
  const page = await openPage('', {width: 600, height: 360});
  const window0 = () => page.evaluate(() => new URL(window.quorvane.link()).hash.slice(1).split('&')
    .find((p) => p.startsWith('w=')).slice(2).split(',').map(Number));
  const noticeLine = () => page.evaluate(() => window.quorvane.view().notice);
  await page.focus('#view');
  // Out: 1014 zoom-outs overflowed the window to NaN; it stops where the settings file would clamp it.
  let zooms = 0;
  for (; zooms < 400 && !(await noticeLine()); ++zooms) await page.keyboard.press('-');
  assert.equal(await noticeLine(), 'As far out as it goes');
  const far = await window0();
  assert.ok(far.every((v) => Number.isFinite(v) && Math.abs(v) <= 1e50) && zooms > 150, `${far} after ${zooms}`);
  await page.keyboard.press('-');
  assert.deepEqual(await window0(), far);
  await page.keyboard.press('+');
  const back = await window0();
  assert.ok(Math.abs((back[2] - back[0]) / (far[2] - far[0]) - 0.5) < 1e-12, `${back} zoomed into ${far}`);
  assert.equal(await noticeLine(), '');
  // In: the window's width ran down to 0, from which it never zoomed out again.
  await page.click('#home');
  await page.focus('#view');
  // About a point away from 0, where the doubles run out after some 50 zooms.
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowUp']) await page.keyboard.press(key);
  for (zooms = 0; zooms < 400 && !(await noticeLine()); ++zooms) await page.keyboard.press('+');
  assert.equal(await noticeLine(), 'As far in as it goes');
  const near = await window0();
  assert.ok(near[2] > near[0] && near[3] > near[1], String(near));
  await page.keyboard.press('-');
  const out = await window0();
  assert.ok(out[2] - out[0] > near[2] - near[0], `${out} zoomed out of ${near}`);
  assert.deepEqual(page.errors, []);
});

test('NaN is written with the sign the native tool writes it with, from settings and from a link', async () => {
  const native = (settings) => {
    const ini = path.join(scratch, 'nan.ini');
    fs.writeFileSync(ini, iniText(settings));
    const printed = execFileSync(tool, ['settings', '--ini', ini], {encoding: 'utf8'});
    return Object.fromEntries(printed.split('\n').filter((l) => l.includes('=')).map((l) => l.split('=')));
  };
  const page = await openPage();
  for (const constant of ['nan+infi', '-nan+nani', 'nan-nani', ' -NaN+1i', '+nan-infi', '1-nani']) {
    await page.evaluate((c) => window.quorvane.setState({'Mandebrot Constant': c}), constant);
    const [held, shown] = await page.evaluate(() => [window.quorvane.state()['Mandebrot Constant'],
                                                     document.getElementById('constant').value]);
    const expected = native({'Mandebrot Constant': constant})['Mandebrot Constant'];
    assert.equal(held, expected, constant);
    // The constant's field shows the numbers as held (not clamped to 1e50), the NaNs with the same signs.
    const nans = (t) => t.match(/[-+]nan/g);
    assert.deepEqual(nans(shown), nans(held), `${constant}: ${shown}`);
  }
  // A link's NaN has no sign: it reads as the text NaN does.
  const linked = await openPage('#c=NaN,NaN&w=NaN,-1,1,NaN');
  const state = await linked.evaluate(() => window.quorvane.state());
  const expected = native({'Mandebrot Constant': 'NaN+NaNi', 'Julia Window': 'NaN-1i,1+NaNi'});
  assert.deepEqual([state['Mandebrot Constant'], state['Julia Window']],
                   [expected['Mandebrot Constant'], expected['Julia Window']]);
  assert.deepEqual([...page.errors, ...linked.errors], []);
});

test('palette strips show all their colours at device pixel ratios 1, 2 and 3', async () => {
  // One palette of 256 different colours.
  const bytes = Buffer.alloc(4 + 1024);
  bytes.writeUInt32LE(1, 0);
  for (let i = 0; i < 256; ++i) bytes.writeUInt32LE(i << 16 | (255 - i) << 8 | (i * 7 & 255), 4 + 4 * i);
  const file = path.join(scratch, 'distinct.bin');
  fs.writeFileSync(file, bytes);
  for (const ratio of [1, 2, 3]) {
    const context = await browser.newContext({viewport: {width: 900, height: 640}, deviceScaleFactor: ratio});
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(address);
    await page.evaluate(() => window.quorvane.ready);
    await page.setInputFiles('#open-palettes', file);
    await page.waitForFunction(() => document.querySelector('#palette-0')?.getAttribute('aria-setsize') === '1');
    const seen = await page.evaluate(() => {
      const strip = document.querySelector('#palette-0 canvas');
      const data = strip.getContext('2d').getImageData(0, 0, strip.width, 1).data;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
      return {width: strip.width, device: Math.round(strip.getBoundingClientRect().width * devicePixelRatio),
              colours: colours.size};
    });
    // Drawn at the device's pixels, every line a colour of its own up to all 256.
    assert.equal(seen.width, seen.device, `ratio ${ratio}`);
    assert.equal(seen.colours, Math.min(256, seen.width), `ratio ${ratio}: ${seen.width} lines`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('nothing of the synthesizer or soundfont loads while muted, and the page says what it does', async () => {
  const context = await browser.newContext({viewport: {width: 900, height: 640}, deviceScaleFactor: 1});
  const page = await context.newPage();
  const asked = [];
  // The context's requests: the page's and its service worker's.
  context.on('request', (request) => { if (/fluidsynth|js-synthesizer|\.sf2/.test(request.url())) asked.push(request.url()); });
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  // The worker, installed, keeps nothing of the music ahead either.
  await page.evaluate(() => navigator.serviceWorker.ready);
  assert.equal(await page.isChecked('#mute'), true, 'muted by default');
  // Clicks, zooms, a pick on the map, the wheel and keys.
  const view = await page.locator('#view').boundingBox();
  const map = await page.locator('#map').boundingBox();
  await page.mouse.click(view.x + 100.5, view.y + 80.5);
  await page.mouse.click(view.x + 200.5, view.y + 150.5, {button: 'right'});
  await page.mouse.click(map.x + 60.5, map.y + 40.5);
  await page.mouse.move(view.x + 50, view.y + 50);
  await page.mouse.wheel(0, 100);
  await page.click('#home');
  await page.focus('#view');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);  // room for a request that should not come
  assert.deepEqual(asked, []);
  assert.equal(await page.locator('#sound-note').textContent(), 'Sound is off (Mute).');
  // Turning the music on loads it, and only then does the page say that sound is on.
  await page.click('#mute');
  await page.waitForFunction(() => document.getElementById('sound-note').textContent === 'Sound is on.', null,
                             {timeout: 60000});
  assert.ok(asked.some((url) => url.endsWith('.sf2')), asked.join(' '));
  await context.close();
});

test('a notice moves and squashes no picture, and goes away', async () => {
  const context = await browser.newContext({viewport: {width: 900, height: 640}, deviceScaleFactor: 1});
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  // Each picture's box and its canvas's pixels (the map's place moves as its panel scrolls).
  const boxes = () => page.evaluate(() => Object.fromEntries(['view', 'map'].map((id) => {
    const canvas = document.getElementById(id);
    const box = canvas.getBoundingClientRect();
    return [id, [...(id === 'view' ? [box.x, box.y] : []), box.width, box.height, canvas.width, canvas.height]];
  })));
  await page.waitForTimeout(400);  // the first renders at the boxes' sizes are done
  const before = await boxes();
  assert.deepEqual(before.view.slice(4), before.view.slice(2, 4).map(Math.round), 'a canvas pixel for each of its box');
  const noticeShown = () => page.evaluate(() => !document.getElementById('notice').hidden);
  // A line that says something done goes by itself.
  await page.click('#copy-link');
  await page.waitForFunction(() => window.quorvane.view().notice === 'The link is copied.');
  assert.equal(await noticeShown(), true);
  await page.waitForTimeout(400);  // longer than a resize takes to render again
  assert.deepEqual(await boxes(), before);
  await page.waitForFunction(() => document.getElementById('notice').hidden, null, {timeout: 30000});
  // An error stays until the next action.
  await page.evaluate(() => { location.hash = '#c=zz'; });
  await page.waitForFunction(() => /could not be read whole/.test(window.quorvane.view().notice));
  await page.waitForTimeout(400);
  assert.deepEqual(await boxes(), before);
  await page.click('#home');
  assert.equal(await noticeShown(), false);
  assert.equal(await page.evaluate(() => window.quorvane.view().notice), '');
  await context.close();
});

test('Back and Forward move between the views', async () => {
  const page = await openPage('', {width: 600, height: 360});
  const seen = () => page.evaluate(() => ({state: window.quorvane.state(), link: window.quorvane.link(),
                                           address: location.href}));
  await page.waitForFunction(() => location.href === window.quorvane.link());
  const views = [await seen()];
  const box = await page.locator('#view').boundingBox();
  for (const [x, y] of [[100.5, 80.5], [300.5, 200.5]]) {
    await page.mouse.click(box.x + x, box.y + y);
    await page.waitForFunction((last) => location.href === window.quorvane.link() && location.href !== last,
                               views.at(-1).link);
    views.push(await seen());
  }
  assert.equal(views[1].address, views[1].link);
  for (const [move, k] of [['back', 1], ['back', 0], ['forward', 1], ['forward', 2]]) {
    await page.evaluate((m) => history[m](), move);
    await page.waitForFunction((l) => window.quorvane.link() === l && location.href === l, views[k].link);
    assert.deepEqual(await seen(), views[k], `${move} to view ${k}`);
  }
  assert.equal(await page.evaluate(() => window.quorvane.view().notice), '');
  assert.deepEqual(page.errors, []);
});

test('wrong input is refused or shown for what it is, in one line a user reads', async () => {
  const page = await openPage();
  const garbage = path.join(scratch, 'garbage.ini');
  fs.writeFileSync(garbage, 'hello\r\nPalette Index=4\r\n[Other]\r\nMute=0\r\n');
  const typed = (text) => async () => {
    await page.fill('#constant', text);
    await page.press('#constant', 'Enter');
  };
  // The page's own link with one part changed.
  const linked = (letter, part) => () => page.evaluate(([l, p]) => {
    location.hash = new URL(window.quorvane.link()).hash.replace(new RegExp(`(^#|&)${l}=[^&]*`), `$1${p}`);
  }, [letter, part]);
  const kept = '+0.30000000-0.20000000i';
  const refused = (text) => `'${text}' is not a constant (write it as RE+IMi, e.g. -0.8+0.156i): C stays ${kept}.`;
  // What is done, the line it gives ('' for none), what the constant then holds.
  const cases = [
    [typed('banana'), refused('banana'), kept],
    [typed('1+2'), refused('1+2'), kept],
    [typed('1e400+0i'), refused('1e400+0i'), kept],
    [typed('0.1+0.2i junk'), refused('0.1+0.2i junk'), kept],
    [typed(' -0.8+0.156i '), '', '-0.80000000+0.15600000i'],
    [() => page.setInputFiles('#open-settings', garbage),
     "'garbage.ini' holds no [Tessivar] settings: nothing was changed.", kept],
    [linked('a', 'a=99'), "The link's algorithm 99: Algorithm not implemented yet!", kept],
    [() => page.evaluate(() => {
      location.hash = new URL(window.quorvane.link()).hash.replace(/^#c=[^&]*/, '#c=zz').replace(/&x=\d/, '');
    }),
     'The link could not be read whole: the constant C, Swap took the defaults.', '+0.00000000+1.00000000i'],
  ];
  for (const [act, line, constant] of cases) {
    await page.evaluate(() => window.quorvane.setState({'Mandebrot Constant': '0.3-0.2i', 'Coloring Algorithm': '2'}));
    await page.keyboard.press('Shift');  // an action: the last error goes
    const before = await page.evaluate(() => window.quorvane.state());
    assert.equal(await page.evaluate(() => window.quorvane.view().notice), '');
    await act();
    if (line) await page.waitForFunction(() => window.quorvane.view().notice !== '');
    else await page.waitForFunction((c) => window.quorvane.state()['Mandebrot Constant'] === c, constant);
    const seen = await page.evaluate(() => ({line: window.quorvane.view().notice, state: window.quorvane.state(),
                                             field: document.getElementById('constant').value,
                                             algorithm: document.getElementById('algorithm').selectedOptions[0]?.text}));
    assert.equal(seen.line, line);
    assert.equal(seen.state['Mandebrot Constant'], constant, line);
    assert.equal(seen.field, constant, line);
    if (line.startsWith("'garbage")) assert.deepEqual(seen.state, before, 'nothing changed');
    if (line.includes('99')) {
      assert.equal(seen.state['Coloring Algorithm'], '99');
      assert.equal(seen.algorithm, '99: not implemented');
    }
  }
  assert.deepEqual(page.errors, []);
});

test('axe finds no violation at rest, with a notice up and during Show; focus and live lines serve a reader', async () => {
  const context = await browser.newContext({viewport: {width: 900, height: 640}, deviceScaleFactor: 1});
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  await page.addScriptTag({path: require.resolve('axe-core')});
  const violations = () => page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`));
  assert.deepEqual(await violations(), [], 'at rest');
  // The files are opened by buttons.
  for (const name of ['Open settings', 'Open palette file']) {
    assert.equal(await page.getByRole('button', {name, exact: true}).count(), 1, name);
  }
  // The status line follows the pointer without being read out; a click is said once.
  assert.equal(await page.getAttribute('#status', 'aria-live'), 'off');
  const view = await page.locator('#view').boundingBox();
  await page.mouse.move(view.x + 100.5, view.y + 80.5);
  await page.mouse.move(view.x + 120.5, view.y + 90.5);
  assert.equal(await page.textContent('#said'), '');
  const point = await page.textContent('#status');
  await page.mouse.click(view.x + 120.5, view.y + 90.5);
  assert.equal(await page.textContent('#said'), `Zoomed in about ${point}`);
  await page.click('#copy-link');
  await page.waitForFunction(() => window.quorvane.view().notice !== '');
  assert.deepEqual(await violations(), [], 'with a notice up');
  await page.click('#show');
  await page.waitForFunction(() => window.quorvane.view().showing);
  assert.deepEqual(await violations(), [], 'during Show');
  await page.keyboard.press('a');
  await page.waitForFunction(() => !window.quorvane.view().showing);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'show', 'focus back on Show');
  assert.deepEqual(errors, []);
  await context.close();
});

// The PNG's width and height from its header.
function pngSize(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'a PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('the manifest parses and names the icons the tool renders; the head describes the page', async () => {
  const page = await openPage();
  const head = await page.evaluate(() => {
    const meta = (name) => document.querySelector(`meta[name="${name}"]`)?.content;
    return {manifest: document.querySelector('link[rel=manifest]')?.href, description: meta('description'),
            theme: meta('theme-color'), icons: [...document.querySelectorAll('link[rel~=icon]')].map((l) => l.href),
            background: getComputedStyle(document.body).backgroundColor,
            header: getComputedStyle(document.querySelector('header')).backgroundColor};
  });
  assert.match(head.description, /^[A-Z][^.]*\.$/, 'one sentence');
  // Chromium's own reading of the manifest finds nothing wrong.
  const session = await page.context().newCDPSession(page);
  const read = await session.send('Page.getAppManifest');
  assert.equal(read.url, head.manifest);
  assert.deepEqual(read.errors, []);
  const manifest = JSON.parse(read.data);
  const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
  assert.equal(manifest.name, 'Quorvane');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, manifest.short_name);
  assert.equal(manifest.description, head.description);
  assert.equal(new URL(manifest.start_url, head.manifest).href, address);
  assert.equal(manifest.display, 'standalone');
  assert.equal(rgb(manifest.background_color), head.background, 'the page\'s background');
  assert.equal(manifest.theme_color, head.theme);
  assert.equal(rgb(manifest.theme_color), head.header, 'the colour of the page\'s header');
  // Each icon is the native tool's render of the settings kept for it, at the size the manifest says.
  const rendered = (ini, side) => {
    const file = path.join(scratch, 'icon.png');
    execFileSync(tool, ['render', '--ini', path.join(root, 'web', 'icons', ini), '--palettes', palettes,
                        '--size', `${side}x${side}`, '--png', file]);
    return fs.readFileSync(file);
  };
  const icons = [['icon-192.png', '192x192', 'any', 'icon.ini'], ['icon-512.png', '512x512', 'any', 'icon.ini'],
                 ['icon-maskable-512.png', '512x512', 'maskable', 'maskable.ini']];
  assert.deepEqual(manifest.icons.map((i) => [i.src, i.sizes, i.purpose]), icons.map((i) => i.slice(0, 3)));
  for (const [src, sizes, , ini] of icons) {
    const served = await rawGet(new URL(src, head.manifest).href);
    assert.equal(served.status, 200, src);
    assert.equal(served.headers['content-type'], 'image/png', src);
    assert.equal(pngSize(served.body), sizes, src);
    assert.ok(served.body.equals(rendered(ini, Number(sizes.split('x')[0]))), `${src} as the tool renders ${ini}`);
  }
  // A real favicon, no empty data: address.
  assert.ok(head.icons.length > 0);
  for (const href of head.icons) {
    assert.ok(href.startsWith(address), href);
    const served = await rawGet(href);
    assert.equal(served.status, 200, href);
    pngSize(served.body);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
  // Chromium offers to install it: in a profile of its own (not incognito, as the test's contexts are).
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  const own = await chromium.launchPersistentContext(profile, {executablePath: '/usr/bin/chromium', headless: true,
                                                                args: CHROMIUM_ARGS});
  try {
    const installed = await own.newPage();
    await installed.goto(address);
    await installed.evaluate(() => window.quorvane.ready);
    await installed.evaluate(() => navigator.serviceWorker.ready);
    const {installabilityErrors} = await (await own.newCDPSession(installed)).send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  } finally {
    await own.close();
  }
});

test('the server sends the compressed copy the request takes, the plain file otherwise', async () => {
  const types = [['', 'text/html'], ['index.html', 'text/html'], ['app.js', 'text/javascript'],
                 ['style.css', 'text/css'], ['quorvane_core_mt.wasm', 'application/wasm'],
                 ['manifest.webmanifest', 'application/manifest+json'], ['service-worker.js', 'text/javascript']];
  // Accept-Encoding, Range, and what comes.
  const cases = [[undefined, undefined, null], ['', undefined, null], ['gzip', undefined, 'gzip'],
                 ['br', undefined, 'br'], ['gzip, deflate, br', undefined, 'br'], ['br;q=0, gzip', undefined, 'gzip'],
                 ['gzip;q=0.9, br;q=0.1', undefined, 'gzip'], ['deflate', undefined, null], ['identity', undefined, null],
                 ['*', undefined, 'br'], ['gzip;q=0, br;q=0', undefined, null], ['x-gzip', undefined, 'gzip'],
                 ['gzip, br', 'bytes=0-99', null]];
  const decode = {gzip: zlib.gunzipSync, br: zlib.brotliDecompressSync};
  for (const [file, type] of types) {
    const plain = fs.readFileSync(path.join(webDir, file || 'index.html'));
    for (const [accept, range, coding] of cases) {
      const headers = {};
      if (accept !== undefined) headers['Accept-Encoding'] = accept;
      if (range) headers.Range = range;
      const name = `/${file} with ${JSON.stringify(headers)}`;
      const got = await rawGet(address + file, headers);
      assert.equal(got.status, 200, name);
      assert.equal(got.headers['content-type'], type, name);
      assert.equal(got.headers['content-encoding'], coding ?? undefined, name);
      assert.equal(got.headers.vary, 'Accept-Encoding', name);
      assert.equal(Number(got.headers['content-length']), got.body.length, name);
      const body = coding ? decode[coding](got.body) : got.body;
      assert.ok(body.equals(plain), `${name}: the file's bytes`);
    }
  }
  // A file without copies (not text) comes plain, whatever is asked.
  const got = await rawGet(`${address}palettes.bin`, {'Accept-Encoding': 'gzip, br'});
  assert.equal(got.headers['content-encoding'], undefined);
  assert.ok(got.body.equals(fs.readFileSync(palettes)));
});

// A page on its own server (its own origin: its own worker and cache), its
// worker installed and in charge of it.
async function openKeptPage(dir = webDir) {
  const server = await serveDirectory(dir);
  const context = await browser.newContext({viewport: {width: 600, height: 360}, deviceScaleFactor: 1});
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(server.address);
  await page.evaluate(() => window.quorvane.ready);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  return {server, context, page};
}

test('after one visit the page opens offline: the picture, its controls, threads, and music once played', async () => {
  const {server, context, page} = await openKeptPage();
  const threads = await page.evaluate(() => window.quorvane.view().threads);
  // Music played once is kept; before, nothing of it.
  const kept = () => page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return {names, files: (await cache.keys()).map((r) => new URL(r.url).pathname)};
  });
  const before = await kept();
  const version = /"version": "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(webDir, 'service-worker.js'), 'utf8'))[1];
  assert.deepEqual(before.names, [`quorvane-${version}`]);
  for (const file of ['/index.html', '/app.js', '/quorvane_core.wasm', '/quorvane_core_mt.wasm',
                      '/quorvane_core_mt.worker.js', '/palettes.bin', '/manifest.webmanifest', '/icon-512.png']) {
    assert.equal(before.files.includes(file), true, file);
  }
  assert.deepEqual(before.files.filter((f) => /sf2|vendor/.test(f)), []);
  await page.click('#mute');
  await page.waitForFunction(() => document.getElementById('sound-note').textContent === 'Sound is on.', null,
                             {timeout: 60000});
  const music = ['/default-GM.sf2', '/vendor/js-synthesizer.min.js', '/vendor/libfluidsynth-2.4.6.js'];
  while (!music.every((file) => before.files.includes(file))) before.files = (await kept()).files;
  // No server at all now, and the browser offline.
  server.process.kill();
  await new Promise((resolve) => server.process.once('exit', resolve));
  await context.setOffline(true);
  await page.reload();
  await page.evaluate(() => window.quorvane.ready);
  const seen = await page.evaluate(() => ({isolated: self.crossOriginIsolated, threads: window.quorvane.view().threads,
                                           algorithms: document.querySelectorAll('#algorithm option').length,
                                           palettes: document.querySelectorAll('#palettes [role=option]').length}));
  assert.deepEqual(seen, {isolated: true, threads, algorithms: facts.algorithms.length, palettes: seen.palettes});
  assert.ok(seen.palettes > 1, `${seen.palettes} palettes listed`);
  for (const control of ['#home', '#swap', '#show', '#mute', '#constant']) {
    assert.equal(await page.locator(control).isVisible(), true, control);
  }
  // A window of the view's shape, which the view shows as it is (square pixels).
  const settings = await shapedLikeView(page, await page.evaluate(() => window.quorvane.state()));
  await page.evaluate((s) => window.quorvane.setState(s), settings);
  const {width, height} = await page.evaluate(() => window.quorvane.view());
  assert.equal(firstDifference(await viewPixels(page), nativeRender(settings, {width, height}).pixels), '',
               'the view offline');
  // A zoom works, and the music plays from what was kept.
  await page.focus('#view');
  await page.keyboard.press('Enter');
  await page.waitForFunction((s) => window.quorvane.state()['Julia Window'] !== s, settings['Julia Window']);
  await page.click(await page.isChecked('#mute') ? '#mute' : '#sample');
  await page.waitForFunction(() => document.getElementById('sound-note').textContent === 'Sound is on.', null,
                             {timeout: 60000});
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a new build\'s worker replaces the old files and cache', async () => {
  // A copy of the page to build again.
  const dir = path.join(scratch, 'rebuilt');
  fs.cpSync(webDir, dir, {recursive: true});
  const {server, context, page} = await openKeptPage(dir);
  const names = () => page.evaluate(() => caches.keys());
  const [old] = await names();
  // A new style and the worker made again, as web/build.sh does.
  const style = `${fs.readFileSync(path.join(dir, 'style.css'), 'utf8')}\n/* rebuilt */\n`;
  fs.writeFileSync(path.join(dir, 'style.css'), style);
  execFileSync('node', [path.join(root, 'web', 'make_service_worker.js'), dir]);
  for (const file of ['style.css', 'service-worker.js']) {
    for (const copy of ['gz', 'br']) fs.rmSync(path.join(dir, `${file}.${copy}`));
  }
  await page.reload();
  await page.evaluate(() => window.quorvane.ready);
  let now = await names();
  while (now.length !== 1 || now[0] === old) now = await names();
  assert.match(now[0], /^quorvane-[0-9a-f]{16}$/);
  await page.reload();
  await page.evaluate(() => window.quorvane.ready);
  assert.equal(await page.evaluate(() => fetch('style.css').then((r) => r.text())), style);
  assert.deepEqual(page.errors, []);
  await context.close();
  server.process.kill();
});

// ---- Any screen: square pixels, fingers, hints, calm -----------------------------------------

// The unit circle: the Julia set of c = 0 fills the unit disc, about the home window's centre.
const CIRCLE = '#c=0,0&w=-1.575,-1.1,1.575,1.1&a=0&p=1&d=0&s=10&o=0&i=0&t=250&m=1&x=0';
// A phone (touch), a laptop and a 4K screen's shape.
const SCREENS = [
  {name: 'a phone', viewport: {width: 360, height: 740}, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  {name: 'a laptop', viewport: {width: 1366, height: 768}, deviceScaleFactor: 1},
  {name: 'a 4K screen', viewport: {width: 1920, height: 1080}, deviceScaleFactor: 2},
];

async function openOn(screen, fragment = '', extra = {}) {
  const {name, ...options} = screen;
  const context = await browser.newContext({...options, ...extra});
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(address + fragment);
  await page.evaluate(() => window.quorvane.ready);
  return {context, page};
}

const linkWindow = (page) => page.evaluate(() => new URL(window.quorvane.link()).hash.slice(1).split('&')
  .find((p) => p.startsWith('w=')).slice(2).split(',').map(Number));

// The runs across and down through a picture's middle of the value found there: the
// disc's width and height in device pixels. `at(x, y)` reads the picture.
function discRuns(width, height, at) {
  const x0 = width >> 1;
  const y0 = height >> 1;
  const inside = at(x0, y0);
  const run = (dx, dy) => {
    let n = 0;
    for (let x = x0 + dx, y = y0 + dy; x >= 0 && y >= 0 && x < width && y < height && at(x, y) === inside;
      x += dx, y += dy) ++n;
    return n;
  };
  return {across: run(-1, 0) + 1 + run(1, 0), down: run(0, -1) + 1 + run(0, 1), width, height};
}

test('a circle stays a circle in the view and in Show, on a phone, a laptop and a 4K screen', async () => {
  for (const screen of SCREENS) {
    // Still colours: Show's picture does not cycle while it is measured.
    const {context, page} = await openOn(screen, CIRCLE, {reducedMotion: 'reduce'});
    const inView = await page.evaluate(`(${discRuns})(...(() => {
      const v = window.quorvane.view();
      return [v.width, v.height, (x, y) => v.indices[(v.height - 1 - y) * v.width + x]];
    })())`);
    assert.ok(inView.across > 100 && inView.across < inView.width, `${screen.name}: the disc in the view ${JSON.stringify(inView)}`);
    assert.ok(Math.abs(inView.across - inView.down) <= 2, `${screen.name}: the view's disc ${JSON.stringify(inView)}`);
    const drawn = page.evaluate(() => new Promise((resolve) => document.getElementById('show-canvas')
      .addEventListener('quorvane-picture', () => resolve(true), {once: true})));
    await page.click('#show');
    await drawn;
    const inShow = await page.evaluate(`(() => {
      const canvas = document.getElementById('show-canvas');
      const copy = new OffscreenCanvas(canvas.width, canvas.height);
      const g = copy.getContext('2d');
      g.drawImage(canvas, 0, 0);
      const row = g.getImageData(0, canvas.height >> 1, canvas.width, 1).data;
      const column = g.getImageData(canvas.width >> 1, 0, 1, canvas.height).data;
      const colour = (data, k) => (data[4 * k] << 16) | (data[4 * k + 1] << 8) | data[4 * k + 2];
      return (${discRuns})(canvas.width, canvas.height,
        (x, y) => (y === canvas.height >> 1 ? colour(row, x) : colour(column, y)));
    })()`);
    assert.deepEqual([inShow.width, inShow.height],
                     [screen.viewport.width * screen.deviceScaleFactor, screen.viewport.height * screen.deviceScaleFactor]);
    assert.ok(inShow.across > 100, `${screen.name}: the disc in Show ${JSON.stringify(inShow)}`);
    assert.ok(Math.abs(inShow.across - inShow.down) <= 2, `${screen.name}: Show's disc ${JSON.stringify(inShow)}`);
    assert.equal(await page.evaluate(() => window.quorvane.view().showShift), 0, 'still, as asked');
    // The link holds what the view shows; the state keeps the window asked for.
    const {width, height} = await page.evaluate(() => window.quorvane.view());
    assertShows(await linkWindow(page), [-1.575, -1.1, 1.575, 1.1], width, height);
    assert.equal((await page.evaluate(() => window.quorvane.state()))['Julia Window'], '-1.57500000-1.10000000i,+1.57500000+1.10000000i');
    assert.deepEqual(page.errors, []);
    await context.close();
  }
});

test('a resize shows the window asked for, never more and more of the plane; the hook renders it as held', async () => {
  const {context, page} = await openOn(SCREENS[1], CIRCLE);
  const asked = [-1.575, -1.1, 1.575, 1.1];
  for (const viewport of [{width: 700, height: 700}, {width: 1366, height: 500}, {width: 500, height: 900},
                          {width: 1366, height: 768}]) {
    await page.setViewportSize(viewport);
    await page.waitForTimeout(500);  // the resize renders again
    const {width, height} = await page.evaluate(() => window.quorvane.view());
    assertShows(await linkWindow(page), asked, width, height);
  }
  // The hook's picture is the tool's for that size: the window as the state holds it.
  const got = await page.evaluate(async () => Array.from((await window.quorvane.render({width: 61, height: 47})).pixels));
  const settings = {'Julia Window': '-1.575-1.1i,1.575+1.1i', 'Mandebrot Constant': '0+0i', 'Palette Index': '1',
                    'Coloring Algorithm': '0', 'Cycle Offset': '0'};
  assert.equal(firstDifference(Buffer.from(got), nativeRender(settings, {width: 61, height: 47}).pixels), '');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a link made after a tap on a phone opens on a desktop showing at least the same part of the plane', async () => {
  const phone = await openOn(SCREENS[0], CIRCLE);
  const before = await linkWindow(phone.page);
  const box = await phone.page.locator('#view').boundingBox();
  await phone.page.touchscreen.tap(box.x + box.width * 0.3, box.y + box.height * 0.6);
  await phone.page.waitForFunction((w) => new URL(window.quorvane.link()).hash.indexOf(`w=${w}`) < 0, before.join(','));
  const seen = await linkWindow(phone.page);
  // A tap zooms in as a click does: half as wide.
  assert.ok(Math.abs((seen[2] - seen[0]) / (before[2] - before[0]) - 0.5) < 1e-9, `${seen} from ${before}`);
  const link = await phone.page.evaluate(() => window.quorvane.link());
  for (const screen of SCREENS.slice(1)) {
    const desktop = await openOn(screen, link.slice(link.indexOf('#')));
    const shown = await linkWindow(desktop.page);
    const {width, height} = await desktop.page.evaluate(() => window.quorvane.view());
    assertShows(shown, seen, width, height);
    assert.ok(shown[0] <= seen[0] && shown[1] <= seen[1] && shown[2] >= seen[2] && shown[3] >= seen[3],
              `${screen.name} shows ${shown}, which holds ${seen}`);
    assert.deepEqual(desktop.page.errors, []);
    await desktop.context.close();
  }
  assert.deepEqual(phone.page.errors, []);
  await phone.context.close();
});

test('fingers: a pinch zooms about its centre (scaled while they move), two tapping zoom out, one swiping scrolls the page, one pressing long traces', async () => {
  const {context, page} = await openOn(SCREENS[0], CIRCLE);
  const cdp = await context.newCDPSession(page);
  const box = await page.locator('#view-box').boundingBox();
  const {width, height} = await page.evaluate(() => window.quorvane.view());
  const ratio = width / box.width;
  // Where the plane point under the box's CSS point (x, y) lies in a window.
  const planeAt = (w, x, y) => [w[0] + (w[2] - w[0]) * (x * ratio) / width, w[3] + (w[1] - w[3]) * (y * ratio) / height];
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({x: box.x + x, y: box.y + y, id}))});
  // Case: the fingers' start (centre, half their distance), their end; the scale is end / start.
  const cases = [
    {name: 'apart: in', from: [170, 200, 40], to: [190, 230, 80]},
    {name: 'together: out', from: [150, 260, 90], to: [140, 250, 30]},
    {name: 'two fingers move', from: [200, 200, 50], to: [140, 260, 50]},
  ];
  for (const {name, from, to} of cases) {
    const before = await linkWindow(page);
    const point = planeAt(before, from[0], from[1]);
    await touch('touchStart', [[from[0] - from[2], from[1]], [from[0] + from[2], from[1]]]);
    for (let k = 1; k <= 4; ++k) {
      const [cx, cy, half] = from.map((v, i) => v + (to[i] - v) * k / 4);
      await touch('touchMove', [[cx - half, cy], [cx + half, cy]]);
    }
    const moving = await page.evaluate(() => document.getElementById('view').style.transform);
    const scaled = Number(/scale\(([^)]+)\)/.exec(moving)?.[1]);
    assert.ok(Math.abs(scaled - to[2] / from[2]) < 1e-3, `${name}: scaled while moving (${moving})`);
    await touch('touchEnd', []);
    await page.waitForFunction((w) => !new URL(window.quorvane.link()).hash.includes(`w=${w}&`), before.join(','));
    const after = await linkWindow(page);
    // The scaled picture goes once the new one is drawn in its place.
    await page.waitForFunction(() => document.getElementById('view').style.transform === '');
    const scale = to[2] / from[2];
    assert.ok(Math.abs((after[2] - after[0]) * scale / (before[2] - before[0]) - 1) < 1e-9, `${name}: ${after} from ${before}`);
    // The point under the fingers' first centre lies under their last.
    const landed = planeAt(after, to[0], to[1]);
    const pixel = (after[2] - after[0]) / width;
    assert.ok(Math.abs(landed[0] - point[0]) < pixel && Math.abs(landed[1] - point[1]) < pixel,
              `${name}: ${landed} against ${point}`);
    assertShows(after, after, width, height);
  }
  // Two fingers lifted where they landed zoom out about their centre, as a right click.
  const before = await linkWindow(page);
  await touch('touchStart', [[120, 220], [200, 220]]);
  await touch('touchEnd', []);
  await page.waitForFunction((w) => !new URL(window.quorvane.link()).hash.includes(`w=${w}&`), before.join(','));
  const out = await linkWindow(page);
  assert.ok(Math.abs((out[2] - out[0]) / (before[2] - before[0]) - 2) < 1e-9, `${out} from ${before}`);
  // One finger that swipes over the view scrolls the page, and zooms nothing.
  const scrolled = () => page.evaluate(() => document.querySelector('main').scrollTop);
  const unmoved = await linkWindow(page);
  assert.equal(await scrolled(), 0);
  await touch('touchStart', [[150, 380]]);
  for (let k = 1; k <= 10; ++k) await touch('touchMove', [[150, 380 - 20 * k]]);
  await touch('touchEnd', []);
  await page.waitForFunction(() => document.querySelector('main').scrollTop > 0);
  await page.waitForTimeout(700);  // no tap and no long press come of it
  assert.deepEqual(await linkWindow(page), unmoved);
  await page.evaluate(() => { document.querySelector('main').scrollTop = 0; });
  // A long press traces the orbit of its point, as the middle button; it zooms nothing.
  const still = await linkWindow(page);
  await touch('touchStart', [[100, 100]]);
  await page.waitForTimeout(800);
  await touch('touchEnd', []);
  await page.waitForFunction(() => /^The orbit of /.test(document.getElementById('said').textContent));
  assert.deepEqual(await linkWindow(page), still);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('on a touch screen every target is at least 44 px, the colours cycle by buttons, and axe finds nothing', async () => {
  const {context, page} = await openOn(SCREENS[0]);
  assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), true, 'a touch screen');
  const small = await page.evaluate(() => {
    const targets = [...document.querySelectorAll('button, select, input, summary, #palettes .item')]
      .map((element) => (element.matches('input[type=radio], input[type=checkbox]') ? element.closest('label') : element))
      .filter((element) => element.getClientRects().length > 0);
    return targets.map((element) => [element.id || element.textContent.trim().slice(0, 20), element.getBoundingClientRect()])
      .filter(([, box]) => box.width < 44 || box.height < 44).map(([name, box]) => `${name}: ${box.width}x${box.height}`);
  });
  assert.deepEqual(small, []);
  // The touch lines of the hints are up.
  assert.equal(await page.locator('#hints .for-touch').isVisible(), true);
  // The buttons over the view cycle the colours, as the wheel and [ ] do.
  const offset = async () => Number((await page.evaluate(() => window.quorvane.state()))['Cycle Offset']);
  const start = await offset();
  await page.tap('#cycle-forward');
  await page.waitForFunction((o) => Number(window.quorvane.state()['Cycle Offset']) !== o, start);
  await page.tap('#cycle-backward');
  await page.waitForFunction((o) => Number(window.quorvane.state()['Cycle Offset']) === o, start);
  await page.addScriptTag({path: require.resolve('axe-core')});
  assert.deepEqual(await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`)), []);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('at 1366x768 every command is in sight, the hints are up until hidden, and stay hidden', async () => {
  const {context, page} = await openOn(SCREENS[1]);
  const commands = ['Show', 'Copy link', 'Download settings', 'Open settings', 'Open palette file'];
  for (const name of commands) {
    const button = page.getByRole('button', {name, exact: true});
    const box = await button.boundingBox();
    assert.ok(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= 1366 && box.y + box.height <= 768,
              `${name}: ${JSON.stringify(box)}`);
    // Nothing lies over it.
    assert.equal(await button.evaluate((b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === b;
    }), true, name);
  }
  // The mouse's lines, not the fingers'; the calm control only where less motion is asked for.
  assert.equal(await page.locator('#hints').isVisible(), true);
  assert.equal(await page.locator('#hints .for-mouse').isVisible(), true);
  assert.equal(await page.locator('#hints .for-touch').isVisible(), false);
  assert.equal(await page.locator('#motion').isVisible(), false);
  await page.click('#hints-close');
  assert.equal(await page.locator('#hints').isVisible(), false);
  await page.reload();
  await page.evaluate(() => window.quorvane.ready);
  assert.equal(await page.locator('#hints').isVisible(), false, 'hidden, as it was left');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('where less motion is asked for, nothing cycles until the control is used; fast cycling warns first', async () => {
  const {context, page} = await openOn(SCREENS[1], '', {reducedMotion: 'reduce'});
  const warning = () => page.locator('#flash-warning').isVisible();
  // Speed: whether it warns of flashing.
  for (const [speed, warns] of [['10', false], ['16', false], ['17', true], ['20', true], ['1', false]]) {
    await page.evaluate((s) => window.quorvane.setState({'Redraw Speed': s}), speed);
    assert.equal(await warning(), warns, `Redraw Speed ${speed}`);
  }
  await page.evaluate(() => window.quorvane.setState({'Redraw Speed': '20'}));
  assert.equal(await page.locator('#motion').isVisible(), true);
  assert.equal(await warning(), true, 'warned before anything cycles');
  const offset = (await page.evaluate(() => window.quorvane.state()))['Cycle Offset'];
  const showFor = async (ms) => {
    await page.click('#show');
    await page.waitForFunction(() => window.quorvane.view().showing);
    await page.waitForTimeout(ms);
    const shift = await page.evaluate(() => window.quorvane.view().showShift);
    await page.keyboard.press('a');
    await page.waitForFunction(() => !window.quorvane.view().showing);
    return shift;
  };
  assert.equal(await showFor(400), 0, 'Show holds still');
  assert.equal((await page.evaluate(() => window.quorvane.state()))['Cycle Offset'], offset, 'the view too');
  await page.click('#motion');
  assert.equal(await page.getAttribute('#motion', 'aria-pressed'), 'true');
  assert.notEqual(await showFor(400), 0, 'asked for: Show cycles');
  assert.deepEqual(page.errors, []);
  await context.close();
});

// Every picture the large view shows from now on: its size, whether it is the
// exact one, and its indices as the hook's view() gives them.
function watchPictures(page) {
  return page.evaluate(() => {
    window.shownPictures = [];
    document.getElementById('view').addEventListener('quorvane-picture', ({detail}) => {
      const {indices} = window.quorvane.view();
      window.shownPictures.push({...detail, indices: Array.from(indices)});
    });
  });
}

test('a coarse picture comes first and the exact one follows, equal to the hook\'s render, on threads and on one',
     async () => {
  for (const at of [address, plainAddress]) {
    const page = await openPage('', {width: 900, height: 640}, at);
    await watchPictures(page);
    const settings = await shapedLikeView(page, {...DENSE, 'Coloring Algorithm': '4'});
    await page.evaluate((s) => window.quorvane.setState(s), settings);
    const shown = await page.evaluate(() => window.shownPictures);
    assert.deepEqual(shown.map((p) => p.exact), [false, true], 'coarse, then exact');
    const [coarse, exact] = shown;
    const {width, height} = exact;
    const got = await page.evaluate((size) => window.quorvane.render(size).then((r) => Array.from(r.indices)),
                                    {width, height});
    assert.equal(firstDifference(Buffer.from(exact.indices), Buffer.from(got)), '', 'the exact picture');
    assert.equal(firstDifference(Buffer.from(exact.indices), nativeRender(settings, {width, height}).indices), '');
    // The coarse one is of blocks: each pixel has its block's first sample.
    const sides = [8, 4].filter((f) => coarse.indices.every((v, i) => {
      const x = i % width;
      const y = Math.floor(i / width);
      return v === coarse.indices[(y - y % f) * width + x - x % f];
    }));
    assert.ok(sides.length > 0, 'blocks of 8 or 4 pixels');
    assert.notEqual(firstDifference(Buffer.from(coarse.indices), Buffer.from(exact.indices)), '', 'coarse, not exact');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('of two views asked for at once only the last is ever shown, on threads and on one', async () => {
  for (const at of [address, plainAddress]) {
    const page = await openPage('', {width: 900, height: 640}, at);
    await watchPictures(page);
    // Two algorithms, then two zooms, each pair in one task: the first of each is never drawn.
    const last = await shapedLikeView(page, {...DENSE, 'Coloring Algorithm': '6'});
    await page.evaluate(([a, b]) => { window.quorvane.setState(a); return window.quorvane.setState(b); },
                        [{...last, 'Coloring Algorithm': '1'}, last]);
    let shown = await page.evaluate(() => window.shownPictures.splice(0));
    assert.deepEqual(shown.map((p) => p.exact), [false, true], 'one coarse and one exact picture: the last view\'s');
    const {width, height} = shown[1];
    assert.equal(firstDifference(Buffer.from(shown[1].indices), nativeRender(last, {width, height}).indices), '');
    const box = await page.locator('#view').boundingBox();
    await page.evaluate(([x, y]) => {
      const view = document.getElementById('view');
      for (const [dx, button] of [[0, 0], [40, 2]]) {
        const init = {clientX: x + dx, clientY: y, button, bubbles: true, pointerType: 'mouse'};
        view.dispatchEvent(new PointerEvent('pointerdown', init));
        view.dispatchEvent(new PointerEvent('pointerup', init));
      }
    }, [box.x + 200.5, box.y + 100.5]);
    await page.evaluate(() => window.quorvane.settled());
    shown = await page.evaluate(() => window.shownPictures.splice(0));
    assert.deepEqual(shown.map((p) => p.exact), [false, true], 'the second zoom\'s pictures alone');
    const state = await page.evaluate(() => window.quorvane.state());
    const got = await page.evaluate((size) => window.quorvane.render(size).then((r) => Array.from(r.indices)),
                                    {width, height});
    assert.equal(firstDifference(Buffer.from(shown[1].indices), Buffer.from(got)), '', JSON.stringify(state));
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('while the core loads the controls say so, and a page without its core says what failed', async () => {
  // Loading: the core's module held back until the controls were seen.
  const context = await browser.newContext({viewport: {width: 900, height: 640}});
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await context.route('**/quorvane_core.wasm', async (route) => { await held; await route.continue(); });
  const page = await context.newPage();
  await page.goto(plainAddress, {waitUntil: 'domcontentloaded'});
  await page.waitForSelector('#loading', {state: 'visible'});
  const loading = () => page.evaluate(() => ({
    line: document.getElementById('loading').textContent, inert: document.getElementById('controls').inert,
    busy: document.getElementById('controls').getAttribute('aria-busy'),
    muteShown: getComputedStyle(document.getElementById('mute')).visibility === 'visible',
  }));
  assert.deepEqual(await loading(), {line: 'Loading…', inert: true, busy: 'true', muteShown: false});
  release();
  await page.evaluate(() => window.quorvane.ready);
  assert.deepEqual(await loading(), {line: 'Loading…', inert: false, busy: null, muteShown: true});
  assert.equal(await page.locator('#loading').isVisible(), false);
  await context.close();

  // A copy of the page without one of the core's files, served as make serve-web serves it and plainly.
  for (const [missing, message] of [['quorvane_core.wasm', /cannot load quorvane_core\.wasm \(HTTP 404\)/],
                                    ['quorvane_core.js', /cannot load quorvane_core\.js/],
                                    ['render_worker.js', /render worker/]]) {
    const copy = path.join(scratch, `without-${missing}`);
    fs.cpSync(webDir, copy, {recursive: true, filter: (from) => path.basename(from) !== missing && !from.endsWith('.sf2')});
    const [isolated, plain] = await Promise.all([startServerIn(copy), startServerIn(copy, '--no-isolation')]);
    for (const url of [isolated, plain]) {
      const failed = await browser.newPage();
      await failed.goto(url);
      const error = await failed.evaluate(() => window.quorvane.ready.then(() => '', (e) => e.message));
      assert.match(error, message, `${missing} at ${url}`);
      await failed.waitForSelector('#loading.failed', {state: 'visible'});
      const line = await failed.locator('#loading').textContent();
      assert.match(line, /^Quorvane could not start: /);
      assert.match(line, message);
      await failed.close();
    }
  }
});
