// Writes the page's service worker (web/service_worker.js with its BUILD) into
// the page's output, from the files the build installed there, whatever they
// are: a new script or module of the page is kept offline with no edit here.
//   node web/make_service_worker.js OUT
// The synthesizer (vendor/) and the soundfont (.sf2) load only when music is
// asked for, so the worker keeps them once fetched, never ahead. Compressed
// copies (.gz, .br) are the server's business: the browser asks for the plain
// names.
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const WORKER = 'service-worker.js';
const out = process.argv[2];
if (!out) {
  console.error('usage: node web/make_service_worker.js OUT');
  process.exit(2);
}
const template = fs.readFileSync(path.join(__dirname, 'service_worker.js'), 'utf8');
const MARK = '/*BUILD*/null';
if (!template.includes(MARK)) throw new Error(`web/service_worker.js lacks ${MARK}`);

// Every file below OUT, by its path from there with forward slashes, in order.
function walk(dir, prefix = '') {
  const found = [];
  for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
    const name = prefix + entry.name;
    if (entry.isDirectory()) found.push(...walk(path.join(dir, entry.name), `${name}/`));
    else if (entry.isFile()) found.push(name);
  }
  return found;
}

const installed = walk(out).filter((name) => name !== WORKER && !/\.(gz|br)$/.test(name)).sort();
const isLater = (name) => name.startsWith('vendor/') || name.endsWith('.sf2');
const files = installed.filter((name) => !isLater(name));
const later = installed.filter(isLater);
if (!files.includes('index.html')) throw new Error(`${out} holds no index.html`);

// The version: every file's name and bytes, and the worker's own code.
const hash = crypto.createHash('sha256');
hash.update(template);
for (const name of installed) {
  hash.update(`${name}\0`);
  hash.update(crypto.createHash('sha256').update(fs.readFileSync(path.join(out, name))).digest());
}
const build = {version: hash.digest('hex').slice(0, 16), files, later};
const text = template.replace(MARK, JSON.stringify(build, null, 2));
fs.writeFileSync(path.join(out, WORKER), text);
console.log(`web: ${WORKER} keeps ${files.length} files as it installs, ${later.length} once fetched (${build.version})`);
