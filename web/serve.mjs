// Serves one folder, read-only: GET and HEAD of files inside it, with the
// content types a browser needs for WebAssembly. No listings, nothing outside
// the folder (no "..", no links that lead out of it), nothing written.
// Prints the address once it listens.
//
// It serves the site the way a static host should (web/site.mjs writes it):
// a file whose name carries its content's hash never changes and is cached
// for a year; anything else (the page, the manifest, the service worker) is
// revalidated on every use, which its ETag and Last-Modified keep cheap. When
// the browser accepts it, the .br or .gz copy beside a file is sent instead,
// with its Content-Encoding.
//
//   node web/serve.mjs <folder> [--host ADDRESS] [--port N]
//
// Also imported by the end-to-end test (startServer).
import { createServer } from "node:http";
import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

// name.<10 hex digits>.ext, as web/site.mjs names them.
const HASHED = /\.[0-9a-f]{10}\.[a-z0-9]+$/;
export const cacheControlFor = (name) => (HASHED.test(name) ? "public, max-age=31536000, immutable" : "no-cache");

// The encodings the request accepts, best first ("br", "gzip"), from its
// Accept-Encoding: a q of 0 refuses one.
export function acceptedEncodings(header) {
  const q = {};
  for (const part of String(header || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    if (!name) continue;
    const qp = params.map((x) => x.trim()).find((x) => x.startsWith("q="));
    const v = qp ? Number(qp.slice(2)) : 1;
    q[name] = Number.isFinite(v) ? v : 0;
  }
  const ok = (n) => (n in q ? q[n] > 0 : "*" in q && q["*"] > 0);
  return ["br", "gzip"].filter(ok);
}

// An If-None-Match list (or "*") that names this ETag.
function etagMatches(header, etag) {
  if (!header) return false;
  if (header.trim() === "*") return true;
  return header.split(",").some((t) => t.trim().replace(/^W\//, "") === etag);
}

async function stat(p) {
  try {
    const st = await fs.stat(p);
    return st.isFile() ? st : null;
  } catch {
    return null;
  }
}

export function startServer(root, { host = "127.0.0.1", port = 0 } = {}) {
  const base = path.resolve(root);
  let realBase = null;
  // Inside the folder as the file system sees it, links followed.
  const inside = async (p) => {
    realBase ??= await fs.realpath(base);
    try {
      const real = await fs.realpath(p);
      return real === realBase || real.startsWith(realBase + path.sep);
    } catch {
      return false;
    }
  };
  const server = createServer(async (req, res) => {
    res.setHeader("X-Content-Type-Options", "nosniff");
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith("/")) rel += "index.html";
    const file = path.resolve(base, "." + rel);
    const name = path.basename(file);
    // The compressed copies are sent in place of their file, not by name.
    if (rel.includes("\0") || (file !== base && !file.startsWith(base + path.sep)) || /\.(br|gz)$/.test(name)) {
      res.writeHead(404).end();
      return;
    }
    const st = await stat(file);
    if (!st || !(await inside(file))) {
      res.writeHead(404).end();
      return;
    }
    let send = file;
    let sent = st;
    let encoding = null;
    for (const enc of acceptedEncodings(req.headers["accept-encoding"])) {
      const copy = `${file}.${enc === "br" ? "br" : "gz"}`;
      const cst = await stat(copy);
      if (cst && (await inside(copy))) {
        send = copy;
        sent = cst;
        encoding = enc;
        break;
      }
    }
    // One validator per file and encoding: the bytes differ between them.
    const etag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}${encoding ? "-" + encoding : ""}"`;
    const headers = {
      "Content-Type": TYPES[path.extname(file).toLowerCase()] || "application/octet-stream",
      "Cache-Control": cacheControlFor(name),
      ETag: etag,
      "Last-Modified": st.mtime.toUTCString(),
      Vary: "Accept-Encoding",
    };
    if (encoding) headers["Content-Encoding"] = encoding;
    const inm = req.headers["if-none-match"];
    const ims = Date.parse(req.headers["if-modified-since"] || "");
    if (inm ? etagMatches(inm, etag) : Number.isFinite(ims) && Math.floor(st.mtimeMs / 1000) <= Math.floor(ims / 1000)) {
      res.writeHead(304, headers).end();
      return;
    }
    headers["Content-Length"] = sent.size;
    res.writeHead(200, headers);
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    createReadStream(send).on("error", () => res.destroy()).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const a = server.address();
      const shown = a.family === "IPv6" ? `[${a.address}]` : a.address;
      resolve({
        server,
        url: `http://${shown}:${a.port}/`,
        close: () =>
          new Promise((r) => {
            server.close(r);
            // Kept-alive connections would hold the close (and the port) open.
            server.closeAllConnections();
          }),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let root = null;
  let host = "127.0.0.1";
  let port = 0;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--host") host = args[++i];
    else if (args[i] === "--port") port = Number(args[++i]);
    else root = args[i];
  }
  if (!root || host === undefined || !Number.isInteger(port)) {
    console.error("usage: node web/serve.mjs <folder> [--host ADDRESS] [--port N]");
    process.exit(2);
  }
  try {
    await fs.access(path.join(root, "index.html"));
  } catch {
    console.error(`serve: ${root} has no index.html (build first: scripts/web.sh build)`);
    process.exit(1);
  }
  const { url } = await startServer(root, { host, port });
  console.log(`Gridlight is served at ${url}`);
}
