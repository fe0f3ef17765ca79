// Serves one folder, read-only: GET and HEAD of files inside it, with the
// content types a browser needs for WebAssembly. No listings, nothing outside
// the folder, nothing written. Prints the address once it listens.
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
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

export function startServer(root, { host = "127.0.0.1", port = 0 } = {}) {
  const base = path.resolve(root);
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
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    let st;
    try {
      st = await fs.stat(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    if (!st.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[path.extname(file).toLowerCase()] || "application/octet-stream",
      "Content-Length": st.size,
      "Cache-Control": "no-cache",
    });
    if (req.method === "HEAD") {
      res.end();
      return;
    }
    createReadStream(file).on("error", () => res.destroy()).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const a = server.address();
      const shown = a.family === "IPv6" ? `[${a.address}]` : a.address;
      resolve({ server, url: `http://${shown}:${a.port}/`, close: () => new Promise((r) => server.close(r)) });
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
