// Minimal PNG writing and reading for the end-to-end tests: RGB pictures
// drawn by a function, card text chunks ("chara", "ccv3") added after the
// header, and decoding of the 8-bit RGB/RGBA files the program writes.
import { deflateSync, inflateSync, crc32 } from 'node:zlib';

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([len, body, crc]);
}

/** A PNG of `width` x `height` whose pixel (x, y) is `colour(x, y)` = [r, g, b]. */
export function makePng(width, height, colour, textChunks = []) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      const [r, g, b] = colour(x, y);
      raw[row + 1 + x * 3] = r;
      raw[row + 2 + x * 3] = g;
      raw[row + 3 + x * 3] = b;
    }
  }
  const texts = textChunks.map(([keyword, text]) =>
    chunk('tEXt', Buffer.concat([Buffer.from(keyword, 'latin1'), Buffer.from([0]), Buffer.from(text, 'latin1')])),
  );
  return Buffer.concat([
    SIGNATURE,
    chunk('IHDR', ihdr),
    ...texts,
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A card PNG carrying `card` (a JSON object) as Base64 in the given keyword's tEXt chunk. */
export function makeCardPng(card, { keyword = 'chara', width = 60, height = 80, colour = () => [200, 120, 140] } = {}) {
  const text = Buffer.from(JSON.stringify(card), 'utf8').toString('base64');
  return makePng(width, height, colour, [[keyword, text]]);
}

function chunks(bytes) {
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  const out = [];
  for (let at = 8; at < bytes.length; ) {
    const len = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    out.push({ type, data: bytes.subarray(at + 8, at + 8 + len) });
    at += 12 + len;
  }
  return out;
}

/** The card chunks of a PNG as [keyword, card JSON] in file order. */
export function readCardChunks(bytes) {
  return chunks(bytes)
    .filter((c) => c.type === 'tEXt')
    .map((c) => {
      const zero = c.data.indexOf(0);
      return [c.data.toString('latin1', 0, zero), c.data.toString('latin1', zero + 1)];
    })
    .filter(([keyword]) => keyword === 'chara' || keyword === 'ccv3')
    .map(([keyword, text]) => [keyword, JSON.parse(Buffer.from(text, 'base64').toString('utf8'))]);
}

/** Decodes an 8-bit, non-interlaced RGB or RGBA PNG into {width, height, pixel(x, y) -> [r, g, b]}. */
export function decodePng(bytes) {
  const all = chunks(bytes);
  const ihdr = all.find((c) => c.type === 'IHDR').data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  const depth = ihdr[8];
  const type = ihdr[9];
  if (depth !== 8 || (type !== 2 && type !== 6) || ihdr[12] !== 0) throw new Error(`unsupported PNG ${depth}/${type}`);
  const bpp = type === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(all.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = width * bpp;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? pixels[y * stride + i - bpp] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= bpp && y > 0 ? pixels[(y - 1) * stride + i - bpp] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = v & 255;
    }
  }
  return {
    width,
    height,
    pixel: (x, y) => [...pixels.subarray(y * stride + x * bpp, y * stride + x * bpp + 3)],
  };
}
