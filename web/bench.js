// The page's goals, measured side by side with the native tool in one run:
//   node web/bench.js RELEASE_TOOL WEB_DIR        (make bench-web)
// 1. a 1280x720 render of every algorithm: the page (one thread, SIMD128: the
//    page served without isolation) against the tool's render in its process
//    (--isa sse2, one thread); beside them the page on its threads (served
//    cross-origin isolated, as make serve-web serves it);
// 2. the main thread's cost of one cycling step of a 1920x1080 view on the GPU;
// 3. the first picture of a link against the render of that picture, on one
//    thread and on the page's threads.
// Figures only: nothing here passes or fails on a time.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const [tool, webDir] = process.argv.slice(2);
if (!tool || !webDir) {
  console.error('usage: node web/bench.js RELEASE_TOOL WEB_DIR');
  process.exit(2);
}
const root = path.resolve(__dirname, '..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bench-'));
const VIEW = {'Mandebrot Constant': '-0.74543-0.11301i', 'Julia Window': '-0.6-0.45i,0.3+0.25i', 'Palette Index': '3'};
const ALGORITHMS = ['Escape Time', 'Escape Angle', 'Distance Estimation', 'Curvature Estimation', 'Statistic',
                    'Gaussian Integers', 'Finite Attractors'];
const RUNS = 5;

// The tool's render alone: the whole run less a run of one pixel (start, settings, palette).
function nativeMs(algorithm, width, height) {
  const ini = path.join(scratch, 'bench.ini');
  fs.writeFileSync(ini, '[Tessivar]\n' + Object.entries({...VIEW, 'Coloring Algorithm': algorithm})
    .map(([k, v]) => `${k}=${v}\n`).join(''));
  const run = (size) => {
    const start = process.hrtime.bigint();
    execFileSync(tool, ['render', '--isa', 'sse2', '--threads', '1', '--ini', ini,
                        '--palettes', path.join(webDir, 'palettes.bin'), '--size', size, '--indices', '/dev/null']);
    return Number(process.hrtime.bigint() - start) / 1e6;
  };
  let best = Infinity;
  let empty = Infinity;
  for (let k = 0; k < RUNS; ++k) {
    best = Math.min(best, run(`${width}x${height}`));
    empty = Math.min(empty, run('1x1'));
  }
  return best - empty;
}

// web/serve.py on any free port: its address, once it says it.
const servers = [];
process.on('exit', () => servers.forEach((s) => s.kill()));
function startServer(...options) {
  const server = spawn('python3', [path.join(root, 'web', 'serve.py'), webDir, '--port', '0', '--quiet', ...options],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  servers.push(server);
  return new Promise((resolve) => server.stdout.on('data', (data) => {
    const found = /http:\/\/\S+/.exec(String(data));
    if (found) resolve(found[0]);
  }));
}

// The best of runs renders of the page's state at a size, in ms.
function bestRender(page, size, runs) {
  return page.evaluate(async ({size, runs}) => {
    let best = Infinity;
    for (let k = 0; k < runs; ++k) {
      const start = performance.now();
      await window.quorvane.render(size);
      best = Math.min(best, performance.now() - start);
    }
    return best;
  }, {size, runs});
}

async function main() {
  const [isolated, plain] = await Promise.all([startServer(), startServer('--no-isolation')]);
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox',
           '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run']});
  try {
    // A view of 1920x1080 beside the panel: the window grows by what the view lacks.
    const context = await browser.newContext({viewport: {width: 2400, height: 1125}, deviceScaleFactor: 1});
    const page = await context.newPage();
    await page.goto(isolated);
    await page.evaluate(() => window.quorvane.ready);
    const first = await page.evaluate(() => window.quorvane.view());
    await page.setViewportSize({width: 2400 + 1920 - first.width, height: 1125 + 1080 - first.height});
    await page.waitForFunction(() => window.quorvane.view().width === 1920 && window.quorvane.view().height === 1080);
    const onePage = await (await browser.newContext({viewport: {width: 800, height: 600}})).newPage();
    await onePage.goto(plain);
    await onePage.evaluate(() => window.quorvane.ready);
    const threads = first.threads;

    console.log(`1280x720: page on one thread (SIMD128) against the tool (SSE2, one thread, in process); ` +
                `the page on ${threads} threads beside`);
    console.log(`algorithm               page ms   tool ms   ratio (goal <= 2.5)   ${threads} threads ms`);
    for (let a = 0; a < ALGORITHMS.length; ++a) {
      const state = {...VIEW, 'Coloring Algorithm': String(a)};
      await onePage.evaluate((s) => window.quorvane.setState(s), state);
      await page.evaluate((s) => window.quorvane.setState(s), state);
      const pageMs = await bestRender(onePage, {width: 1280, height: 720}, RUNS);
      const threadsMs = await bestRender(page, {width: 1280, height: 720}, RUNS);
      const toolMs = nativeMs(String(a), 1280, 720);
      console.log(`${ALGORITHMS[a].padEnd(22)} ${pageMs.toFixed(1).padStart(8)} ${toolMs.toFixed(1).padStart(9)}` +
                  `   ${(pageMs / toolMs).toFixed(2).padEnd(20)} ${threadsMs.toFixed(1).padStart(10)}`);
    }
    await onePage.context().close();

    const step = await page.evaluate(() => {
      const view = document.getElementById('view');
      const box = view.getBoundingClientRect();
      const wheel = () => view.dispatchEvent(new WheelEvent('wheel', {deltaY: 100, bubbles: true, cancelable: true,
        clientX: box.left + box.width / 2, clientY: box.top + box.height / 2}));
      for (let k = 0; k < 20; ++k) wheel();
      const count = 300;
      const start = performance.now();
      for (let k = 0; k < count; ++k) wheel();
      return {ms: (performance.now() - start) / count, size: window.quorvane.view()};
    });
    console.log(`\ncycling step on the GPU at ${step.size.width}x${step.size.height}: ` +
                `${step.ms.toFixed(3)} ms of the main thread (goal <= 1 ms)`);

    // The link in a browser context of its own, with nothing else on its thread,
    // on the page's threads and on one.
    const link = new URL(await page.evaluate(() => window.quorvane.link())).hash;
    await context.close();
    for (const [address, what] of [[isolated, `${threads} threads`], [plain, 'one thread']]) {
      const fresh = await (await browser.newContext({viewport: {width: 2400, height: 1125}})).newPage();
      await fresh.goto(address + link);
      await fresh.evaluate(() => window.quorvane.ready);
      const mark = (name) => fresh.evaluate((n) => performance.getEntriesByName(n)[0].startTime, name);
      const [started, core, shown] = [await mark('quorvane-start'), await mark('quorvane-core'),
                                      await mark('quorvane-first-picture')];
      const {width, height} = await fresh.evaluate(() => window.quorvane.view());
      const render = await bestRender(fresh, {width, height}, 3);
      console.log(`first picture of a link (${width}x${height}, ${what}): shown ${shown.toFixed(0)} ms ` +
                  `after the page started, its render ${render.toFixed(0)} ms: ` +
                  `${(shown / render).toFixed(2)}x (goal <= 1.5); the page's script from ${started.toFixed(0)} ms, ` +
                  `its core from ${core.toFixed(0)} ms`);
      await fresh.context().close();
    }
  } finally {
    await browser.close();
    servers.forEach((s) => s.kill());
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
