// Makes the README's pictures of the page, a desktop's and a phone's, in
// Debian's Chromium with the page that make web built:
//   node web/screenshot.js build/web docs/web-page.png docs/web-phone.png
'use strict';
const path = require('node:path');
const {spawn} = require('node:child_process');
const {chromium} = require('playwright-core');

const [webDir, desktopOut, phoneOut] = process.argv.slice(2);
if (!webDir || !desktopOut || !phoneOut) {
  console.error('usage: node web/screenshot.js WEB_DIR DESKTOP_PNG PHONE_PNG');
  process.exit(2);
}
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
  const open = async (options) => {
    const page = await browser.newPage(options);
    await page.goto(address + VIEW);
    await page.evaluate(() => window.quorvane.ready);
    await page.evaluate(() => window.quorvane.settled());
    return page;
  };
  try {
    // A laptop's screen: an orbit traced by the middle button, the hints in the corner.
    const desktop = await open({viewport: {width: 1366, height: 768}, deviceScaleFactor: 1});
    const view = await desktop.locator('#view').boundingBox();
    await desktop.mouse.click(view.x + view.width * 0.45, view.y + view.height * 0.55, {button: 'middle'});
    await desktop.mouse.move(view.x + view.width * 0.3, view.y + view.height * 0.7);
    await desktop.screenshot({path: desktopOut});
    // A phone's: the view as wide as the screen, the finger hints over it.
    const phone = await open({viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true,
                              hasTouch: true});
    await phone.screenshot({path: phoneOut});
  } finally {
    await browser.close();
    server.kill();
  }
})();
