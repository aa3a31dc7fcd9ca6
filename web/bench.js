// The page's goals, measured side by side with the native tool in one run:
//   node web/bench.js RELEASE_TOOL WEB_DIR        (make bench-web)
// 1. a 1280x720 render of every algorithm: the page (one thread, SIMD128: the
//    page served without isolation) against the tool's render in its process
//    (--isa sse2, one thread); beside them the page on its threads (served
//    cross-origin isolated, as make serve-web serves it);
// 2. the main thread's cost of one cycling step of a 1920x1080 view on the GPU;
// 3. the first picture of a link against the render of that picture, on one
//    thread and on the page's threads;
// 4. the first picture of a link against the moment the core was ready, as
//    medians of fresh loads, on both pages;
// 5. the main thread's longest task during a zoom, with the page at 1366x768
//    and at 3840x2160;
// 6. Lighthouse (the pinned package, Debian's Chromium) on the desktop and the
//    mobile preset, medians of its runs.
// Figures only: nothing here passes or fails on a time.
//   --only render,cycle,first,ready,zoom,lighthouse   runs only those parts.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync, spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const PARTS = ['render', 'cycle', 'first', 'ready', 'zoom', 'lighthouse'];
const [tool, webDir, ...options] = process.argv.slice(2);
const onlyAt = options.indexOf('--only');
const parts = new Set(onlyAt >= 0 ? (options[onlyAt + 1] || '').split(',') : PARTS);
if (!tool || !webDir || [...parts].some((part) => !PARTS.includes(part))) {
  console.error(`usage: node web/bench.js RELEASE_TOOL WEB_DIR [--only ${PARTS.join(',')}]`);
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

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox',
                        '--disable-background-networking', '--disable-component-update', '--disable-sync',
                        '--no-first-run'];
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (x) => `${x.toFixed(0)} ms`;

// Until the page has shown the exact picture of what it was last asked.
const settled = (page) => page.evaluate(() => (window.quorvane.settled ? window.quorvane.settled()
  : new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))));

// 1. Renders of every algorithm: the page on one thread against the tool, the threads beside.
async function renderPart(browser, isolated, plain) {
  const context = await browser.newContext({viewport: {width: 2400, height: 1125}, deviceScaleFactor: 1});
  const page = await context.newPage();
  await page.goto(isolated);
  await page.evaluate(() => window.quorvane.ready);
  const threads = (await page.evaluate(() => window.quorvane.view())).threads;
  const onePage = await (await browser.newContext({viewport: {width: 800, height: 600}})).newPage();
  await onePage.goto(plain);
  await onePage.evaluate(() => window.quorvane.ready);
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
  await context.close();
}

// A page whose large view is width x height device pixels (the window grows by what the view lacks).
async function pageWithView(browser, address, width, height) {
  const context = await browser.newContext({viewport: {width: 2400, height: 1125}, deviceScaleFactor: 1});
  const page = await context.newPage();
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  const first = await page.evaluate(() => window.quorvane.view());
  await page.setViewportSize({width: 2400 + width - first.width, height: 1125 + height - first.height});
  await page.waitForFunction(([w, h]) => window.quorvane.view().width === w && window.quorvane.view().height === h,
                             [width, height]);
  await settled(page);
  return page;
}

// 2. One cycling step on the GPU.
async function cyclePart(browser, isolated) {
  const page = await pageWithView(browser, isolated, 1920, 1080);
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
  await page.context().close();
}

// A fresh load of a link: the page's marks, in ms from the navigation's start.
async function freshLoad(browser, address, viewport = {width: 2400, height: 1125}) {
  const page = await (await browser.newContext({viewport})).newPage();
  await page.goto(address);
  await page.evaluate(() => window.quorvane.ready);
  await page.waitForFunction(() => performance.getEntriesByName('quorvane-first-picture').length > 0);
  const marks = await page.evaluate(() => Object.fromEntries(['quorvane-start', 'quorvane-core',
    'quorvane-first-picture'].map((n) => [n, performance.getEntriesByName(n)[0]?.startTime ?? NaN])));
  const view = await page.evaluate(() => window.quorvane.view());
  return {page, marks, view};
}

// 3. The first picture of a link against its render.
async function firstPart(browser, isolated, plain, link) {
  for (const [address, what] of [[isolated, 'the page\'s threads'], [plain, 'one thread']]) {
    const {page, marks, view} = await freshLoad(browser, address + link);
    const render = await bestRender(page, {width: view.width, height: view.height}, 3);
    const shown = marks['quorvane-first-picture'];
    console.log(`first picture of a link (${view.width}x${view.height}, ${what}): shown ${ms(shown)} ` +
                `after the page started, its render ${ms(render)}: ${(shown / render).toFixed(2)}x; ` +
                `the page's script from ${ms(marks['quorvane-start'])}, its core from ${ms(marks['quorvane-core'])}`);
    await page.context().close();
  }
}

// 4. The first picture against the core's readiness, medians of fresh loads, both pages.
async function readyPart(browser, isolated, plain, link) {
  const LOADS = 5;
  console.log(`\nfirst picture of a link against the core ready, medians of ${LOADS} fresh loads`);
  console.log('page           core ready   first picture   ratio (goal <= 1.2)');
  const firsts = {};
  for (const [address, what] of [[isolated, 'threads'], [plain, 'one thread']]) {
    const cores = [];
    const shown = [];
    const ratios = [];
    for (let k = 0; k < LOADS; ++k) {
      const {page, marks} = await freshLoad(browser, address + link);
      cores.push(marks['quorvane-core']);
      shown.push(marks['quorvane-first-picture']);
      ratios.push(marks['quorvane-first-picture'] / marks['quorvane-core']);
      await page.context().close();
    }
    firsts[what] = median(shown);
    console.log(`${what.padEnd(14)} ${ms(median(cores)).padStart(10)}   ${ms(median(shown)).padStart(13)}   ` +
                `${median(ratios).toFixed(2)}`);
  }
  console.log(`the threaded page's first picture against the one-thread page's: ` +
              `${(firsts.threads / firsts['one thread']).toFixed(2)}x (goal <= 1)`);
}

// The longest task of the renderer's main thread in a Chromium trace, in ms.
function longestMainTask(trace) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const mains = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' &&
                                             e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  let longest = 0;
  for (const e of events) {
    if (e.ph === 'X' && e.name === 'RunTask' && mains.has(`${e.pid}:${e.tid}`)) longest = Math.max(longest, e.dur / 1000);
  }
  return longest;
}

// 5. The main thread's longest task during a zoom, the page's window at two sizes.
async function zoomPart(browser, isolated) {
  const ZOOMS = 5;
  console.log(`\nthe main thread's longest task during a zoom (a click on the view until its exact picture, in and out in turn), ` +
              `median of ${ZOOMS} zooms`);
  for (const [width, height] of [[1366, 768], [3840, 2160]]) {
    const page = await (await browser.newContext({viewport: {width, height}, deviceScaleFactor: 1})).newPage();
    await page.goto(isolated);
    await page.evaluate(() => window.quorvane.ready);
    await page.evaluate((s) => window.quorvane.setState(s), VIEW);
    await settled(page);
    const view = await page.evaluate(() => window.quorvane.view());
    const box = await page.locator('#view').boundingBox();
    const longest = [];
    for (let k = 0; k < ZOOMS; ++k) {
      await browser.startTracing(page, {categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline']});
      // In and out in turn about the middle: every render is of the bench's detailed view.
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, {button: k % 2 ? 'right' : 'left'});
      await settled(page);
      longest.push(longestMainTask(await browser.stopTracing()));
    }
    console.log(`window ${width}x${height} (view ${view.width}x${view.height}): ${longest.map((x) => x.toFixed(0)).join(', ')} ms; ` +
                `median ${ms(median(longest))} (goal < 50 ms)`);
    await page.context().close();
  }
}

// 6. Lighthouse's scores and total blocking time, both presets, medians of runs.
async function lighthousePart(isolated) {
  const RUNS_EACH = 3;
  const {default: lighthouse, desktopConfig} = await import('lighthouse');
  const chromeLauncher = await import('chrome-launcher');
  console.log(`\nLighthouse ${require('lighthouse/package.json').version}, medians of ${RUNS_EACH} runs ` +
              `(goals: accessibility, best practices, SEO 100; performance >= 95 desktop, >= 85 mobile; ` +
              `total blocking time < 100 ms desktop)`);
  console.log('preset    performance  accessibility  best practices  SEO   TBT      FCP      LCP');
  for (const [preset, config] of [['desktop', desktopConfig], ['mobile', undefined]]) {
    const runs = [];
    for (let k = 0; k < RUNS_EACH; ++k) {
      const chrome = await chromeLauncher.launch({chromePath: CHROMIUM,
        chromeFlags: ['--headless=new', ...CHROMIUM_FLAGS]});
      try {
        const result = await lighthouse(isolated, {port: chrome.port, output: 'json', logLevel: 'error'}, config);
        const {categories, audits} = result.lhr;
        runs.push({performance: categories.performance.score * 100,
                   accessibility: categories.accessibility.score * 100,
                   best: categories['best-practices'].score * 100, seo: categories.seo.score * 100,
                   tbt: audits['total-blocking-time'].numericValue,
                   fcp: audits['first-contentful-paint'].numericValue,
                   lcp: audits['largest-contentful-paint'].numericValue});
      } finally {
        await chrome.kill();
      }
    }
    const m = (key) => median(runs.map((r) => r[key]));
    console.log(`${preset.padEnd(9)} ${m('performance').toFixed(0).padStart(11)}  ${m('accessibility').toFixed(0).padStart(13)}  ` +
                `${m('best').toFixed(0).padStart(14)}  ${m('seo').toFixed(0).padStart(3)}   ${ms(m('tbt')).padEnd(7)}  ` +
                `${ms(m('fcp')).padEnd(7)}  ${ms(m('lcp'))}`);
  }
}

async function main() {
  const [isolated, plain] = await Promise.all([startServer(), startServer('--no-isolation')]);
  const browser = await chromium.launch({executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS});
  try {
    if (parts.has('render')) await renderPart(browser, isolated, plain);
    if (parts.has('cycle')) await cyclePart(browser, isolated);
    // The bench's view as a link, opened in fresh contexts with nothing else on their thread.
    const linkPage = await pageWithView(browser, isolated, 1920, 1080);
    await linkPage.evaluate((s) => window.quorvane.setState(s), VIEW);
    const link = new URL(await linkPage.evaluate(() => window.quorvane.link())).hash;
    await linkPage.context().close();
    if (parts.has('first')) await firstPart(browser, isolated, plain, link);
    if (parts.has('ready')) await readyPart(browser, isolated, plain, link);
    if (parts.has('zoom')) await zoomPart(browser, isolated);
  } finally {
    await browser.close();
  }
  try {
    if (parts.has('lighthouse')) await lighthousePart(isolated);
  } finally {
    servers.forEach((s) => s.kill());
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
