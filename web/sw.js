// The game without the network. web/site.mjs puts this version's SITE
// ({version, files}) above this text.
//
// Installing keeps every file of the version in a cache of its own. A new
// version installs beside the one in use and waits: it takes over only when
// no page of the old one is open any more, that is at the next launch, never
// while a stage is being played. Taking over drops the older caches.
"use strict";
const CACHE = "gridlight-" + SITE.version;
const PAGE = new URL("./", self.registration.scope);

self.addEventListener("install", (event) => {
  // "reload": the files themselves, not what the browser's HTTP cache kept of
  // an older page; hashed names make that a no-op for all but the page.
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(SITE.files.map((f) => new Request(f, { cache: "reload" })))),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys().then((keys) => Promise.all(keys.filter((k) => k.startsWith("gridlight-") && k !== CACHE).map((k) => caches.delete(k)))),
  );
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  // Any address of the page (?scene=2, ?test...) opens this version's page.
  const page = req.mode === "navigate" && (url.pathname === PAGE.pathname || url.pathname === PAGE.pathname + "index.html");
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(page ? PAGE.href : req, { ignoreSearch: page }).then((hit) => hit || fetch(req)),
    ),
  );
});
