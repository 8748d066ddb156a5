// Writes the card PNG fixtures of tests/fixtures/cards/: each file carries a
// card the way some other tool writes it (SillyTavern's chunk libraries,
// Pillow-style zTXt/iTXt, mail-style wrapped Base64, URL-safe Base64, ...),
// and expected.json lists the card chunks each file holds, in file order, as
// [keyword, card JSON or null when that chunk must not decode].
//   node make_fixtures.cjs   (run from anywhere; rewrites the fixtures)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const encode = require('png-chunks-encode');
const extract = require('png-chunks-extract');
const text = require('png-chunk-text');

const OUT = path.join(__dirname, '..', 'fixtures', 'cards');
fs.mkdirSync(OUT, { recursive: true });

function u32(n) { const b = Buffer.alloc(4); b.writeUInt32BE(n >>> 0); return b; }

// A 2x2 RGB picture.
function basePng() {
  const ihdr = Buffer.concat([u32(2), u32(2), Buffer.from([8, 2, 0, 0, 0])]);
  const rows = Buffer.from([0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255]);
  return encode([
    { name: 'IHDR', data: ihdr },
    { name: 'IDAT', data: zlib.deflateSync(rows) },
    { name: 'IEND', data: Buffer.alloc(0) },
  ]);
}

const b64 = (obj) => Buffer.from(JSON.stringify(obj), 'utf8').toString('base64');
const chunk = (name, data) => ({ name, data: Buffer.from(data) });
const z = (s) => zlib.deflateSync(Buffer.from(s, 'utf8'));
const ztxt = (kw, s) => chunk('zTXt', Buffer.concat([Buffer.from(kw + '\0\0', 'latin1'), z(s)]));
const itxt = (kw, s, compressed) => chunk('iTXt', Buffer.concat([
  Buffer.from(kw + '\0', 'latin1'), Buffer.from([compressed ? 1 : 0, 0]),
  Buffer.from('en\0' + kw + '\0', 'latin1'), compressed ? z(s) : Buffer.from(s, 'utf8')]));

// SillyTavern's way: extract, drop old card chunks, splice tEXt before IEND.
function beforeIend(extra) {
  const chunks = extract(basePng());
  chunks.splice(chunks.length - 1, 0, ...extra);
  return Buffer.from(encode(chunks));
}
function afterIhdr(extra) {
  const chunks = extract(basePng());
  chunks.splice(1, 0, ...extra);
  return Buffer.from(encode(chunks));
}

const v2 = {
  spec: 'chara_card_v2', spec_version: '2.0',
  data: {
    name: 'Ярослава', description: 'Кузнец из северной деревни. 🔨', personality: 'прямая', scenario: '',
    first_mes: '*Она поднимает взгляд от наковальни.* Чего тебе?', mes_example: '<START>\n{{user}}: Привет\n{{char}}: Ну?',
    creator_notes: '', system_prompt: '', post_history_instructions: '', alternate_greetings: ['Снова ты?'],
    tags: ['fantasy', 'female'], creator: 'someone', character_version: '2', extensions: { talkativeness: '0.5', fav: false },
    character_book: { entries: [{ keys: ['кузня'], content: 'Кузня стоит у реки.', enabled: true, insertion_order: 100,
      extensions: {}, id: 0, secondary_keys: [], constant: false }], extensions: {} },
  },
};
const v3 = { ...v2, spec: 'chara_card_v3', spec_version: '3.0',
  data: { ...v2.data, nickname: 'Яра', group_only_greetings: [], creation_date: 1700000000, assets: [{ type: 'icon', uri: 'ccdefault:', name: 'main', ext: 'png' }] } };
const v1 = { name: 'Old Timer', description: 'A V1 card, flat.', personality: 'grumpy', scenario: 'porch', first_mes: 'Hm.', mes_example: '' };

const wrapped = b64(v2).replace(/(.{76})/g, '$1\n') + '\n'; // Python base64.encodebytes
const urlsafeNoPad = b64(v2).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const twice = Buffer.from(b64(v2), 'utf8').toString('base64');

const fixtures = {
  'sillytavern_v2.png': [beforeIend([text.encode('chara', b64(v2))]), [['chara', v2]]],
  'sillytavern_v3_pair.png': [beforeIend([text.encode('chara', b64(v2)), text.encode('ccv3', b64(v3))]),
    [['chara', v2], ['ccv3', v3]]],
  'v1_flat.png': [afterIhdr([text.encode('chara', b64(v1))]), [['chara', v1]]],
  'ztxt_chara.png': [afterIhdr([ztxt('chara', b64(v2))]), [['chara', v2]]],
  'itxt_compressed_ccv3.png': [afterIhdr([itxt('ccv3', b64(v3), true)]), [['ccv3', v3]]],
  'itxt_plain_chara.png': [beforeIend([itxt('chara', b64(v2), false)]), [['chara', v2]]],
  'wrapped_base64.png': [afterIhdr([text.encode('chara', wrapped)]), [['chara', v2]]],
  'urlsafe_unpadded.png': [afterIhdr([text.encode('chara', urlsafeNoPad)]), [['chara', v2]]],
  'double_base64.png': [afterIhdr([text.encode('chara', twice)]), [['chara', v2]]],
  'other_keywords.png': [afterIhdr([text.encode('Chara', b64(v1)), text.encode('Software', 'some editor'),
    text.encode('chara', 'not base64 at all!'), text.encode('ccv3', b64(v3))]),
    [['chara', null], ['ccv3', v3]]],
};

// A wrong CRC on the card chunk: some editors patch text without fixing it.
{
  const png = afterIhdr([text.encode('chara', b64(v2))]);
  const len = png.readUInt32BE(33);
  png.writeUInt32BE((png.readUInt32BE(33 + 8 + len) ^ 0xdeadbeef) >>> 0, 33 + 8 + len);
  fixtures['bad_crc.png'] = [png, [['chara', v2]]];
}
// A card chunk after IEND is not part of the picture.
{
  const png = beforeIend([text.encode('chara', b64(v1))]);
  const tail = Buffer.from(encode([{ name: 'IHDR', data: Buffer.alloc(13) }, text.encode('ccv3', b64(v3))])).subarray(8 + 25);
  fixtures['card_after_iend.png'] = [Buffer.concat([png, tail]), [['chara', v1]]];
}

const expected = {};
for (const [name, [bytes, chunks]] of Object.entries(fixtures)) {
  fs.writeFileSync(path.join(OUT, name), bytes);
  expected[name] = chunks;
}
fs.writeFileSync(path.join(OUT, 'expected.json'), JSON.stringify(expected, null, 1) + '\n');
console.log(`wrote ${Object.keys(fixtures).length} fixtures to ${OUT}`);
