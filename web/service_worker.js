// The page's service worker: after one visit the page opens and works without
// the network. web/make_service_worker.js writes it into the page's output
// with BUILD: the files the build installed that it keeps as it installs
// (files), those it keeps once the page has fetched them (later: the
// synthesizer and soundfont, which load only when music is asked for), and a
// hash of them all (version), which names its cache, so that a new build's
// worker fills a cache of its own and drops the old one.
'use strict';
const BUILD = /*BUILD*/null;
const PREFIX = 'quorvane-';
const CACHE = PREFIX + BUILD.version;
const scope = new URL(self.registration.scope);
const address = (file) => new URL(file, scope).href;
const files = new Set(BUILD.files.map(address));
const later = new Set(BUILD.later.map(address));
const index = address('index.html');

// What the cache keeps of a response: a body as the page reads it (the
// browser has undone a compressed copy's encoding already), every other header
// as the server sent it, so that the cross-origin isolation headers that let
// the page use threads come back with the page offline.
async function storable(response) {
  if (!response.headers.has('Content-Encoding')) return response;
  const headers = new Headers(response.headers);
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  return new Response(await response.arrayBuffer(), {status: response.status, statusText: response.statusText, headers});
}

async function fetchWhole(url) {
  const response = await fetch(new Request(url, {cache: 'reload'}));
  if (response.status !== 200) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return storable(response);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // All or nothing: a file missing now leaves the worker uninstalled and
    // the page working from the network as before.
    const cache = await caches.open(CACHE);
    const responses = await Promise.all([...files].map(fetchWhole));
    await Promise.all([...files].map((url, i) => cache.put(url, responses[i])));
    // A new build takes over at once: the page loads its core as it starts,
    // and music files are the same for every build of the page's script.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    // The page of the first visit too, so that music it loads is kept.
    await self.clients.claim();
  })());
});

// The page's address with its link (in the fragment) or a query is the page.
function keyOf(request) {
  const url = new URL(request.url);
  url.hash = '';
  if (request.mode === 'navigate' && url.origin === scope.origin &&
      (url.pathname === scope.pathname || url.pathname === new URL(index).pathname)) {
    return index;
  }
  return url.href;
}

async function answer(event, key) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(key, {ignoreVary: true});
  if (kept) return kept;
  // Not kept yet (music not played before, or a cache the browser evicted):
  // from the network, kept when whole.
  const response = await fetch(event.request);
  if (response.status === 200) {
    event.waitUntil(storable(response.clone()).then((copy) => cache.put(key, copy)));
  }
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  // A part of a file (a range) is never kept nor answered from a whole one.
  if (request.method !== 'GET' || request.headers.has('Range')) return;
  const key = keyOf(request);
  if (files.has(key) || later.has(key)) event.respondWith(answer(event, key));
});
