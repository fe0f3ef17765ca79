// PNG in and out, no libraries: decodePng reads the PNGs that the browser's
// screenshots and the native game's are (8-bit RGB, RGBA or palette,
// not interlaced) into RGBA pixels, for measurements on what the page shows; encodePng
// writes the app icons as small as the format allows without losing a pixel.
import { deflateSync, inflateSync } from "node:zlib";

export function decodePng(buf) {
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let off = 8;
  let width = 0, height = 0, channels = 0;
  let palette = null;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const type = buf.toString("latin1", off + 4, off + 8);
    const data = buf.subarray(off + 8, off + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const depth = data[8], color = data[9], interlace = data[12];
      if (depth !== 8 || (color !== 2 && color !== 3 && color !== 6) || interlace !== 0) throw new Error(`PNG kind ${depth}/${color}/${interlace} not read here`);
      channels = color === 6 ? 4 : color === 3 ? 1 : 3;
    } else if (type === "PLTE") palette = Buffer.from(data); else if (type === "IDAT") idat.push(data);
    else if (type === "IEND") break;
    off += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const cur = Buffer.alloc(stride), prev = Buffer.alloc(stride);
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p;
      if (f === 0) p = 0;
      else if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      if (channels === 1) {
        if (!palette || cur[x] * 3 + 2 >= palette.length) throw new Error("PNG palette index out of range");
        for (let k = 0; k < 3; k++) out[o + k] = palette[cur[x] * 3 + k];
      } else for (let k = 0; k < 3; k++) out[o + k] = cur[x * channels + k];
      out[o + 3] = channels === 4 ? cur[x * channels + 3] : 255;
    }
    cur.copy(prev);
  }
  return { width, height, data: out };
}

// How sharp a region looks: the mean difference between neighbouring pixels'
// brightness (edges drawn softer spread over more, smaller steps).
export function sharpness(img, { x = 0, y = 0, w = img.width, h = img.height } = {}) {
  const lum = (i) => 0.299 * img.data[i] + 0.587 * img.data[i + 1] + 0.114 * img.data[i + 2];
  let sum = 0, n = 0;
  for (let j = y; j < y + h - 1; j++)
    for (let i = x; i < x + w - 1; i++) {
      const p = (j * img.width + i) * 4;
      const d = Math.abs(lum(p) - lum(p + 4)) + Math.abs(lum(p) - lum(p + img.width * 4));
      sum += d * d;
      n++;
    }
  return sum / n;
}

const CRC_TABLE = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc(bytes) {
  let c = -1;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc(body));
  return Buffer.concat([head, body, tail]);
}

// The same pixels, fewer bytes: opaque pictures drop the alpha channel, and
// one of at most 256 colours (the icons' flat shading) is written with a
// palette; otherwise each row gets the filter that leaves the smallest
// residues. Transparent pixels stay RGBA.
export function encodePng(img) {
  const { width: w, height: h, data } = img;
  let opaque = true;
  const colours = new Map();
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] !== 255) opaque = false;
    const key = ((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) >>> 0;
    if (colours.size <= 256 && !colours.has(key)) colours.set(key, colours.size);
  }
  const palette = opaque && colours.size <= 256;
  const channels = palette ? 1 : opaque ? 3 : 4;
  const stride = w * channels;
  const rows = [];
  for (let y = 0; y < h; y++) {
    const line = Buffer.alloc(stride);
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      if (palette) line[x] = colours.get(((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) >>> 0);
      else for (let k = 0; k < channels; k++) line[x * channels + k] = data[i + k];
    }
    rows.push(line);
  }
  // Palette indices are no quantities: filtering them only adds noise.
  const filters = palette ? [0] : [0, 1, 2, 3, 4];
  const filtered = [];
  for (let y = 0; y < h; y++) {
    const cur = rows[y], prev = y ? rows[y - 1] : Buffer.alloc(stride);
    let best = null, bestCost = Infinity;
    for (const f of filters) {
      const out = Buffer.alloc(stride + 1);
      out[0] = f;
      let cost = 0;
      for (let i = 0; i < stride; i++) {
        const a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
        let p = 0;
        if (f === 1) p = a;
        else if (f === 2) p = b;
        else if (f === 3) p = (a + b) >> 1;
        else if (f === 4) {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        const v = (cur[i] - p) & 255;
        out[i + 1] = v;
        cost += v < 128 ? v : 256 - v;
      }
      if (cost < bestCost) {
        bestCost = cost;
        best = out;
      }
    }
    filtered.push(best);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = palette ? 3 : opaque ? 2 : 6;
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr)];
  if (palette) {
    const plte = Buffer.alloc(colours.size * 3);
    for (const [key, i] of colours) {
      plte[i * 3] = key >>> 16;
      plte[i * 3 + 1] = (key >>> 8) & 255;
      plte[i * 3 + 2] = key & 255;
    }
    parts.push(chunk("PLTE", plte));
  }
  parts.push(chunk("IDAT", deflateSync(Buffer.concat(filtered), { level: 9, memLevel: 9 })), chunk("IEND", Buffer.alloc(0)));
  return Buffer.concat(parts);
}
