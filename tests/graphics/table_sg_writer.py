#!/usr/bin/env python3
"""A second .sg writer, written from the file's tables alone, with coding choices of its own
(long controls, fixed-length codes, explicit end symbols). It writes a few files and, beside
each, the BgrtPixels every frame must load as (premultiplied colour, T = 255 - alpha),
computed here from the pictures, and the straight B, G, R, A picture that exporting the
first frame over transparency to its full size must give.

usage: table_sg_writer.py OUTDIR
"""
import struct
import sys
from pathlib import Path


def picture(w, h, alpha, colours=60, salt=0):
    """Deterministic straight pixels: runs and changes; alpha 0, 255 or n*16+15."""
    alphas = [255, 0, 255, 143, 31, 255, 255, 0, 79, 255]
    px = []
    for y in range(h):
        for x in range(w):
            k = (x // 6 + y + salt) if (x // 6) % 2 == 0 else (x * 5 + y * 11 + salt)
            c = k % colours
            a = alphas[(x + y * 3) % len(alphas)] if alpha else 255
            px.append(((c * 29 + 7) & 255, (c * 53 + 100) & 255, (255 - c * 3) & 255, a))
    return px


def bgrt(px, alpha):
    out = bytearray()
    for b, g, r, a in px:
        a = a if alpha else 255
        out += bytes((b * a // 255, g * a // 255, r * a // 255, 255 - a))
    return bytes(out)


def palette_of(px):
    colours = []
    index = {}
    idx = []
    for b, g, r, _ in px:
        key = (b, g, r)
        if key not in index:
            index[key] = len(colours)
            colours.append(key)
        idx.append(index[key])
    assert len(colours) <= 256
    pal = bytearray(1024)
    for i, (b, g, r) in enumerate(colours):
        pal[i * 4:i * 4 + 3] = bytes((b, g, r))
    return bytes(pal), idx


def runs(seq):
    """(value, count) groups of equal neighbours."""
    out = []
    for v in seq:
        if out and out[-1][0] == v:
            out[-1][1] += 1
        else:
            out.append([v, 1])
    return out


def rle_control(run, n):
    # Always the long form: bit 6 set, 14-bit count, low byte second.
    assert n < 1 << 14
    return bytes(((0x80 if run else 0) | 0x40 | (n >> 8), n & 255))


def rle_items(items):
    """Type 1 / type 3 units: runs of 2 or more, else literals of the singles between."""
    out = bytearray()
    singles = []
    for v, n in runs(items):
        if n >= 2:
            if singles:
                out += rle_control(False, len(singles)) + b"".join(singles)
                singles = []
            out += rle_control(True, n) + v
        else:
            singles.append(v)
    if singles:
        out += rle_control(False, len(singles)) + b"".join(singles)
    return bytes(out)


def with_row_table(before, rows, between=b""):
    table = bytearray()
    offset = len(between)
    for row in rows:
        table += struct.pack("<I", offset)
        offset += len(row)
    return before + bytes(table) + between + b"".join(rows)


def straight(p, alpha):
    return bytes(p[:4]) if alpha else bytes(p[:3])


def type0(px, w, h, alpha):
    return b"".join(straight(p, alpha) for p in px)


def type1(px, w, h, alpha):
    out = bytearray()
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        for ch in range(4 if alpha else 3):
            out += rle_items([bytes((p[ch],)) for p in row])
    return bytes(out)


def type3(px, w, h, alpha):
    return with_row_table(b"", [rle_items([straight(p, alpha) for p in px[y * w:(y + 1) * w]]) for y in range(h)])


def nibble(a):
    return 0 if a == 0 else (a - 15) // 16


def type2(px, w, h, alpha):
    pal, idx = palette_of(px)
    rows = []
    for y in range(h):
        units = bytearray()
        cells = [(nibble(px[y * w + x][3]) if alpha else 15, idx[y * w + x]) for x in range(w)]
        i = 0
        while i < w:
            j = run_end(cells, i)
            if j - i >= 3 or i + 1 == w:
                n = j - i
                if alpha:
                    units += struct.pack("<H", 1 | 2 | (n << 2) | (cells[i][0] << 12))
                else:
                    units += struct.pack("<H", 1 | 2 | (n << 2))
                units.append(cells[i][1])
                i = j
                continue
            # A literal of up to 5 cells, always in the long form.
            n = min(5, w - i)
            lit = cells[i:i + n]
            if alpha:
                units += struct.pack("<H", 2 | (n << 2) | (lit[0][0] << 12))
                nibbles = []
                for k, (a, ix) in enumerate(lit):
                    if k:
                        nibbles.append(a)
                    nibbles += [ix & 15, ix >> 4]
                if len(nibbles) % 2:
                    nibbles.append(0)
                units += bytes(nibbles[k] | (nibbles[k + 1] << 4) for k in range(0, len(nibbles), 2))
            else:
                units += struct.pack("<H", 2 | (n << 2))
                units += bytes(ix for _, ix in lit)
            i += n
        rows.append(bytes(units))
    return with_row_table(pal, rows)


def run_end(seq, i):
    """The end of the run of items equal to seq[i]."""
    j = i
    while j < len(seq) and seq[j] == seq[i]:
        j += 1
    return j


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> (n - 1 - k)) & 1 for k in range(n)]

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[k:k + 8])), 2) for k in range(0, len(b), 8))


def code_table():
    """A complete tree of depth 9: symbol s (0-511) has the code s in 9 bits."""
    entries = []
    inner = 511
    for node in range(inner):
        for bit in (0, 1):
            child = 2 * node + bit + 1
            if child < inner:
                entries.append(2 * child)
            else:
                entries.append(0xFFFF - (child - inner))
    return b"".join(struct.pack("<H", e) for e in entries)


def type4(px, w, h, alpha):
    assert not alpha
    pal, idx = palette_of(px)
    rows = []
    for y in range(h):
        bits = Bits()
        p = 0
        deltas = []
        for x in range(w):
            deltas.append((idx[y * w + x] - p) & 255)
            p = idx[y * w + x]
        i = 0
        mode_bit = True
        while i < w:
            j = run_end(deltas, i)
            if j - i >= 3:
                if mode_bit:
                    bits.put(0, 1)
                bits.put(3, 2)  # always the 16-bit length field
                bits.put(j - i - 3, 16)
                bits.put(deltas[i], 9)
                mode_bit = True
                i = j
                continue
            # A literal up to the next repeat of 3 or more; it always ends with symbol 256
            # or above, and a repeat unit without a mode bit follows.
            if mode_bit:
                bits.put(1, 1)
            k = i
            while k < w and run_end(deltas, k) - k < 3:
                k = run_end(deltas, k)
            for d in deltas[i:k]:
                bits.put(d, 9)
            bits.put(256 + (y % 200), 9)
            i = k
            mode_bit = False
            if i == w:
                break
        rows.append(bits.bytes())
    return with_row_table(pal, rows, code_table())


ENCODERS = {0: type0, 1: type1, 2: type2, 3: type3, 4: type4}


def chunk(tag, fields, payload, gap=0, tail=0):
    offset = 16 + len(fields) + gap
    size = offset + len(payload) + tail
    return tag + struct.pack("<III", size, offset, len(payload)) + fields + b"\xAA" * gap + payload + b"\xBB" * tail


def rgb_chunk(kind, alpha, w, h, x, y, fw, fh, px, **kw):
    fields = struct.pack("<10H", kind, 0, fw, fh, x, y, w, h, 0, 32 if alpha else 24)
    return chunk(b"cRGB", fields, ENCODERS[kind](px, w, h, alpha), **kw)


def full_size_export(px, w, h, x, y, fw, fh):
    """B, G, R, A of the first frame over transparency at its offset in its full picture."""
    out = bytearray(fw * fh * 4)
    for j in range(h):
        for i in range(w):
            b, g, r, a = px[j * w + i]
            at = ((y + j) * fw + x + i) * 4
            out[at:at + 4] = bytes((b, g, r, a))
    return fw, fh, bytes(out)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for kind in range(5):
        for alpha in (False, True):
            if kind == 4 and alpha:
                continue
            w, h, x, y = 37, 6, 4, 3
            first = picture(w, h, alpha)
            second = picture(9, 2, alpha, colours=5, salt=3)
            body = b"".join((
                chunk(b"cNOT", b"", b"ignored payload"),
                rgb_chunk(kind, alpha, w, h, x, y, 64, 40, first, gap=3, tail=5),
                rgb_chunk(kind, alpha, 9, 2, 0, 0, 9, 2, second),
            ))
            data = b"fSG " + struct.pack("<I", 8 + len(body)) + body
            name = f"type{kind}{'a' if alpha else 'o'}"
            (out / f"{name}.sg").write_bytes(data)
            (out / f"{name}.frame0").write_bytes(bgrt(first, alpha))
            (out / f"{name}.frame1").write_bytes(bgrt(second, alpha))
            # Opaque frames export with alpha 255 (T 0); frames with alpha as stored.
            export_px = first if alpha else [(b, g, r, 255) for b, g, r, _ in first]
            if alpha:
                # The export copies premultiplied colours as stored.
                export_px = [(b * a // 255, g * a // 255, r * a // 255, a) for b, g, r, a in first]
            fw, fh, pixels = 64, 40, full_size_export(export_px, w, h, x, y, 64, 40)[2]
            (out / f"{name}.export").write_bytes(struct.pack("<II", fw, fh) + pixels)


if __name__ == "__main__":
    main()
