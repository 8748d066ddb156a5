#!/usr/bin/env python3
"""Writes src/commands/demo_card_png.inc: the built-in demo card "Mira".

The picture (512 x 683, 8-bit RGB) is a smiling circular face on a vertical
gradient from dark slate blue to violet with the name in small capitals
below it. The card travels as a tEXt "ccv3" (V3) and a tEXt "chara" (V2)
chunk right after IHDR. Standard library only; the output is deterministic,
so running it again changes nothing unless this script changed.

usage: scripts/make_demo_card.py
"""
import base64, json, math, os, struct, zlib

W, H = 512, 683
TOP, BOTTOM = (44, 48, 92), (138, 74, 178)

DATA_V3 = {
    "name": "Mira",
    "nickname": "Mira",
    "description": "Mira is a wandering cartographer with a calm voice and a dry sense of humour. She maps places that do not exist yet.",
    "personality": "Quiet, observant, kind. Loves old maps, tea and thunderstorms.",
    "scenario": "A small lighthouse on a cliff. Rain outside, maps and ledgers on the table.",
    "first_mes": "*Mira looks up from a half-finished map and smiles.*\n\nYou are late. The tea has gone cold \u2014 but I saved you a cup anyway.",
    "mes_example": "<START>\n{{user}}: What are you drawing?\n{{char}}: A coastline I have not visited. Yet.",
    "creator_notes": "A cozy companion for quiet evenings.",
    "system_prompt": "",
    "post_history_instructions": "",
    "alternate_greetings": ["*She turns the map toward you.*\n\nTell me where you want to go."],
    "group_only_greetings": [],
    "tags": ["cozy", "adventure", "female"],
    "creator": "VENNIC demo",
    "character_version": "1.0",
    "extensions": {},
    "character_book": {
        "entries": [{
            "keys": ["lighthouse", "map"],
            "content": "The lighthouse is older than the village. Its lamp burns without oil.",
            "enabled": True,
            "insertion_order": 10,
            "extensions": {},
        }]
    },
}

# 5 x 7 glyphs of the letters the name needs, one string per row.
GLYPHS = {
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
}


def card_texts():
    v3 = {"spec": "chara_card_v3", "spec_version": "3.0", "data": DATA_V3}
    data_v2 = {k: v for k, v in DATA_V3.items() if k not in ("nickname", "group_only_greetings")}
    v2 = {"spec": "chara_card_v2", "spec_version": "2.0", "data": data_v2}
    enc = lambda card: base64.b64encode(json.dumps(card, ensure_ascii=False).encode("utf-8"))
    return enc(v3), enc(v2)


def picture():
    px = bytearray(W * H * 3)
    cx, cy, r = W // 2, 290, 130
    for y in range(H):
        t = y / (H - 1)
        bg = tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))
        for x in range(W):
            c = bg
            d = math.hypot(x - cx, y - cy)
            if d <= r:
                c = (247, 214, 160) if d < r - 6 else (90, 60, 110)
                for ex in (cx - 45, cx + 45):
                    if math.hypot(x - ex, y - (cy - 35)) <= 14:
                        c = (50, 40, 70)
                # The smile: a band of the lower half of a circle.
                sd = math.hypot(x - cx, y - (cy + 10))
                if y > cy + 30 and 62 <= sd <= 72:
                    c = (160, 60, 90)
            i = (y * W + x) * 3
            px[i:i + 3] = bytes(c)
    scale, gap = 4, 2
    text = "MIRA"
    tw = len(text) * (5 + gap) * scale - gap * scale
    x0, y0 = (W - tw) // 2, cy + r + 50
    for n, ch in enumerate(text):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for yy in range(scale):
                        for xx in range(scale):
                            x = x0 + (n * (5 + gap) + gx) * scale + xx
                            y = y0 + gy * scale + yy
                            i = (y * W + x) * 3
                            px[i:i + 3] = b"\xf4\xee\xff"
    return px


def idat(px):
    raw = bytearray()
    stride = W * 3
    prev = bytes(stride)
    for y in range(H):
        row = px[y * stride:(y + 1) * stride]
        up = bytes((row[i] - prev[i]) & 0xFF for i in range(stride))
        sub = bytes((row[i] - (row[i - 3] if i >= 3 else 0)) & 0xFF for i in range(stride))
        cost = lambda f: sum(b if b < 128 else 256 - b for b in f)
        best = min(((0, row), (1, sub), (2, up)), key=lambda p: cost(p[1]))
        raw.append(best[0])
        raw += best[1]
        prev = row
    return zlib.compress(bytes(raw), 9)


def chunk(typ, data):
    return struct.pack(">I", len(data)) + typ + data + struct.pack(">I", zlib.crc32(typ + data) & 0xFFFFFFFF)


def main():
    v3, v2 = card_texts()
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"tEXt", b"ccv3\0" + v3)
    png += chunk(b"tEXt", b"chara\0" + v2)
    png += chunk(b"IDAT", idat(picture()))
    png += chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "commands", "demo_card_png.inc")
    with open(out, "w") as f:
        f.write("// Generated by scripts/make_demo_card.py; do not edit.\n")
        f.write(f"// The demo card PNG, {len(png)} bytes.\n")
        f.write("inline constexpr unsigned char kDemoCardPng[] = {\n")
        for i in range(0, len(png), 16):
            f.write("  " + ", ".join(f"0x{b:02x}" for b in png[i:i + 16]) + ",\n")
        f.write("};\n")
    print(f"{out}: {len(png)} bytes")


if __name__ == "__main__":
    main()
