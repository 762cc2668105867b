// Reads ZIP archives as the engine writes them (its changes archives, and
// the export files made from them) without unpacking them: the entries
// from the central directory, a full check that inflates each one and
// compares its CRC, and a copy that leaves entries out.
import { said } from "./words.js";

const EOCD = 0x06054b50, CENTRAL = 0x02014b50, LOCAL = 0x04034b50, DESCRIPTOR = 0x08074b50;

function fail(why) {
  throw said(why);
}

// The entries, each { name, method, flags, crc, packed, size, local, dataStart, dataEnd, central }.
// Throws with the reason when the bytes are not an archive.
export function entries(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length < 22) fail("too short to be an archive");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
    if (view.getUint32(i, true) === EOCD) { end = i; break; }
  }
  if (end < 0) fail("no end record");
  const count = view.getUint16(end + 10, true);
  const dirSize = view.getUint32(end + 12, true);
  const dirStart = view.getUint32(end + 16, true);
  if (dirStart + dirSize > end) fail("the directory runs past its end");
  const out = [];
  let at = dirStart;
  for (let n = 0; n < count; n++) {
    if (at + 46 > end || view.getUint32(at, true) !== CENTRAL) fail("a damaged directory entry");
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
    const entry = {
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      packed: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      local: view.getUint32(at + 42, true),
      name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      central: [at, at + 46 + nameLength + extra + comment],
    };
    if (entry.central[1] > end) fail("a damaged directory entry");
    if (entry.local + 30 > dirStart || view.getUint32(entry.local, true) !== LOCAL) fail(`${entry.name}: no local header`);
    entry.dataStart = entry.local + 30 + view.getUint16(entry.local + 26, true) + view.getUint16(entry.local + 28, true);
    entry.dataEnd = entry.dataStart + entry.packed;
    if (entry.dataEnd > dirStart) fail(`${entry.name}: cut short`);
    if (entry.method !== 0 && entry.method !== 8) fail(`${entry.name}: an unknown packing`);
    out.push(entry);
    at = entry.central[1];
  }
  return out;
}

// What the saves loop compares: names, sizes and CRCs, not the bytes.
export function fingerprint(bytes) {
  return entries(bytes).map((e) => `${e.name}:${e.size}:${e.crc}`).join("\n");
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Unpacks at most limit bytes and a little more: the packed bytes go in
// a piece at a time, so an entry that claims a small size is never
// unpacked whole, however much it holds.
async function inflate(bytes, limit) {
  const stream = new DecompressionStream("deflate-raw");
  const writer = stream.writable.getWriter(), reader = stream.readable.getReader();
  let over = false;
  const feed = (async () => {
    for (let at = 0; at < bytes.length && !over; at += 16384) await writer.write(bytes.subarray(at, at + 16384));
    if (!over) await writer.close();
  })().catch(() => {});
  const chunks = [];
  let got = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    got += value.length;
    if (got > limit) {
      over = true;
      reader.cancel().catch(() => {});
      break;
    }
  }
  await feed;
  return concat(chunks);
}

// Every entry unpacks to its size and CRC; throws with the reason.
export async function check(bytes) {
  const list = entries(bytes);
  for (const e of list) {
    const data = bytes.subarray(e.dataStart, e.dataEnd);
    let plain;
    try {
      plain = e.method === 8 ? await inflate(data, e.size) : data;
    } catch {
      fail(`${e.name}: does not unpack`);
    }
    if (plain.length !== e.size || crc32(plain) !== e.crc) fail(`${e.name}: damaged`);
  }
  return list;
}

// A new archive of the entries keep(name) accepts, copied as they are packed.
export function without(bytes, list, keep) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const parts = [], directory = [];
  let offset = 0;
  for (const e of list.filter((x) => keep(x.name))) {
    let stop = e.dataEnd;
    if (e.flags & 8) stop += stop + 4 <= bytes.length && view.getUint32(stop, true) === DESCRIPTOR ? 16 : 12;
    parts.push(bytes.subarray(e.local, stop));
    const central = bytes.slice(e.central[0], e.central[1]);
    new DataView(central.buffer).setUint32(42, offset, true);
    directory.push(central);
    offset += stop - e.local;
  }
  const dirSize = directory.reduce((n, d) => n + d.length, 0);
  const tail = new Uint8Array(22);
  const t = new DataView(tail.buffer);
  t.setUint32(0, EOCD, true);
  t.setUint16(8, directory.length, true);
  t.setUint16(10, directory.length, true);
  t.setUint32(12, dirSize, true);
  t.setUint32(16, offset, true);
  return concat([...parts, ...directory, tail]);
}

function concat(chunks) {
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}
