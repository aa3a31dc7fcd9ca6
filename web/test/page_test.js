// The page in Debian's Chromium (headless, WebGL2 on SwiftShader), served by
// web/serve.py as make serve-web serves it, against the native tool:
//   node web/test/page_test.js    (QUORVANE_NATIVE_DIR, QUORVANE_WEB_DIR)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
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
function startServer(...options) {
  const started = spawn('python3', [path.join(root, 'web', 'serve.py'), webDir, '--port', '0', '--quiet', ...options],
                        {stdio: ['ignore', 'pipe', 'inherit']});
  servers.push(started);
  return new Promise((resolve, reject) => {
    started.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
    started.stdout.on('data', (data) => {
      const found = /http:\/\/\S+/.exec(String(data));
      if (found) resolve(found[0]);
    });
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
    const settings = {...DENSE, 'Coloring Algorithm': '5', 'Cycling Direction': '0'};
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
    // The 2x preview is the tool's --antialias.
    await page.click('#antialias');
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
  // where the middle button picks c.
  await page.click('#home');
  assert.deepEqual((await exact()).w, [-1.575, -1.1, 1.575, 1.1]);
  await page.click('#swap');
  assert.deepEqual((await exact()).w, [-2, -1, 0.5, 1]);
  await page.mouse.click(view.x + 10.5, view.y + 20.5, {button: 'middle'});
  assert.deepEqual((await exact()).c, [2.5 * 10 / width - 2, -2 * 20 / height + 1]);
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
  // The status line names the point under the pointer, as the dialog writes it.
  await page.mouse.move(view.x + 0.5, view.y + 0.5);
  assert.equal(await page.locator('#status').textContent(), '-2.00000000+1.00000000i');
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
    assert.equal(new URL(seen.link).hash.slice(1).split('&').find((p) => p.startsWith(`${name}=`)),
                 name === 'c' ? 'c=0,1' : 'w=-1.575,-1.1,1.575,1.1');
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
  page.on('request', (request) => { if (/fluidsynth|js-synthesizer|\.sf2/.test(request.url())) asked.push(request.url()); });
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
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
