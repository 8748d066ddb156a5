// Reads card PNGs the way other community tools do and prints one JSON line
// per file: the card text chunks as an independent PNG reader sees them
// (CRCs checked, tEXt decoded, Base64 -> JSON) and the card chosen by a
// SillyTavern-compatible card reader, the version that a strict card
// schema check (@risuai/ccardlib: "v1", "v2", "v3" or "unknown") gives each
// card chunk, and what the strict V2 schema of character-card-utils says of
// each ("strict": true, or the first problem as "path: message"). That
// library knows V2 alone, so a "ccv3" chunk is held to its lorebook schema
// (the V3 lorebook adds members to the V2 one); a "chara" chunk to the
// whole V2 card schema, without its fallback to V1.
//   node read_cards.cjs FILE...
'use strict';
const fs = require('fs');
const extract = require('png-chunks-extract');
const text = require('png-chunk-text');
const { CharacterCard } = require('@lenml/char-card-reader');
const { CCardLib } = require('@risuai/ccardlib');
const Cards = require('character-card-utils');

function strictV2(keyword, card) {
  const book = card && card.data ? card.data.character_book : undefined;
  if (keyword === 'ccv3' && book === undefined) return true;
  const result = keyword === 'ccv3' ? Cards.book.safeParse(book) : Cards.v2.safeParse(card);
  if (result.success) return true;
  const issue = result.error.issues[0];
  return `${issue.path.join('.')}: ${issue.message}`;
}

(async () => {
  for (const file of process.argv.slice(2)) {
    const out = { file };
    try {
      const bytes = fs.readFileSync(file);
      out.types = extract(bytes).map((c) => c.name); // throws on a bad CRC
      out.chunks = extract(bytes)
        .filter((c) => c.name === 'tEXt')
        .map((c) => text.decode(c.data))
        .filter((t) => t.keyword === 'ccv3' || t.keyword === 'chara')
        .map((t) => [t.keyword, JSON.parse(Buffer.from(t.text, 'base64').toString('utf8'))]);
      out.checks = out.chunks.map(([keyword, card]) => [keyword, CCardLib.character.check(card)]);
      out.strict = out.chunks.map(([keyword, card]) => [keyword, strictV2(keyword, card)]);
      out.card = (await CharacterCard.from_file(new Uint8Array(bytes))).raw_data;
    } catch (e) {
      out.error = String(e && e.message ? e.message : e);
    }
    process.stdout.write(JSON.stringify(out) + '\n');
  }
})();
