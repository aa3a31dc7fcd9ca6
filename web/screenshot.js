// Makes docs/web-page.png, the README's picture of the page, in Debian's
// Chromium with the page that make web built:
//   node web/screenshot.js build/web docs/web-page.png
'use strict';
const path = require('node:path');
const {spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const [webDir, out] = process.argv.slice(2);
const VIEW = '#c=-0.74543,-0.11301&w=-0.4,-0.24,0.22,0.2&a=4&p=3&d=0&s=12&o=40&i=0&t=250&m=1&x=0';

(async () => {
  const server = spawn('python3', [path.join(__dirname, 'serve.py'), webDir, '--port', '0', '--quiet'],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  const address = await new Promise((resolve) => server.stdout.on('data', (data) => {
    const found = /http:\/\/\S+/.exec(String(data));
    if (found) resolve(found[0]);
  }));
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-sandbox', '--no-first-run']});
  try {
    const page = await browser.newPage({viewport: {width: 1200, height: 720}, deviceScaleFactor: 1});
    await page.goto(address + VIEW);
    await page.evaluate(() => window.quorvane.ready);
    const view = await page.locator('#view').boundingBox();
    await page.mouse.click(view.x + view.width * 0.45, view.y + view.height * 0.55, {button: 'middle'});
    await page.mouse.move(view.x + view.width * 0.3, view.y + view.height * 0.7);
    await page.screenshot({path: out});
  } finally {
    await browser.close();
    server.kill();
  }
})();
