#!/usr/bin/env python3
"""Writes src/render/screen_char_table.cpp: what the screen shows for every
Unicode character in the UTF-8 and Windows-1252 encodings.

The screen shows code page 866. A character that CP866 holds is shown as that
character; any other as glibc's transliteration of it into CP866 (what
`iconv -t CP866//TRANSLIT` writes: the neutral and the combining tables of
glibc's locales, so an accented Latin letter loses its accent, a dash becomes
one or two hyphens, a quotation mark the ASCII one); a character without one
as '?'. iconv runs under LC_ALL=C.UTF-8, whose transliteration glibc builds
in, so the table does not depend on the locale of the machine that makes it.

Three choices of our own, on top of glibc's:
  - the pilcrow and the section sign are the ROM font's glyphs at 14h and 15h
    (the PC screen has them; glibc's CP866 does not count its control range);
  - the soft hyphen shows nothing, as it does inside a line of any browser
    (glibc writes a hyphen);
  - a character shown as a single blank (the no-break space, the typographic
    spaces) is the blank 20h, which the layout takes as a blank between words.

The output is committed; run this again only to take a newer glibc's tables:

  python3 tools/make_screen_chars.py > src/render/screen_char_table.cpp
"""

import os
import subprocess
import sys

LAST = 0x10FFFF
OWN = {0xB6: b"\x14", 0xA7: b"\x15", 0xAD: b""}


def transliterations():
    """Code point -> CP866 bytes, for every code point from 80h on."""
    cps = [cp for cp in range(0x80, LAST + 1) if not 0xD800 <= cp <= 0xDFFF]
    data = "".join(chr(cp) + "\n" for cp in cps).encode("utf-8", "surrogatepass")
    env = dict(os.environ, LC_ALL="C.UTF-8")
    out = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP866//TRANSLIT"], input=data,
                         stdout=subprocess.PIPE, check=True, env=env).stdout.split(b"\n")
    if len(out) != len(cps) + 1:
        raise SystemExit("make_screen_chars: iconv gave %d lines for %d characters"
                         % (len(out) - 1, len(cps)))
    shown = dict(zip(cps, out))
    shown.update(OWN)
    for cp, s in shown.items():
        if s in (b"\xff", b" "):
            shown[cp] = b" "
    return shown


def main():
    shown = transliterations()
    pool = bytearray()
    pooled = {}

    def entry(s):
        if s == b"?":
            return 0x3F
        if len(s) == 1:
            return s[0]
        if s not in pooled:
            pooled[s] = len(pool)
            pool.append(len(s))
            pool.extend(s)
        return 0x100 + pooled[s]

    pages = (LAST + 1) >> 7
    blocks = [tuple([0x3F] * 128)]
    block_of = {blocks[0]: 0}
    page_index = []
    for page in range(pages):
        block = tuple(entry(shown.get((page << 7) + i, b"?")) for i in range(128))
        if block not in block_of:
            block_of[block] = len(blocks)
            blocks.append(block)
        page_index.append(block_of[block])
    if len(blocks) > 256 or 0x100 + len(pool) > 0xFFFF:
        raise SystemExit("make_screen_chars: the table outgrew its formats")
    cp1252 = []
    for b in range(0x80, 0x100):
        try:
            cp = ord(bytes([b]).decode("cp1252"))
        except UnicodeDecodeError:
            cp = None
        cp1252.append(entry(shown.get(cp, b"?")) if cp is not None else 0x3F)

    # The characters of two bytes in UTF-8 that show as one screen
    # character above 20h, by code point: the layout's quick way through a
    # Cyrillic or accented word (0: any other).
    pairs = []
    for cp in range(0x800):
        e = entry(shown.get(cp, b"?")) if cp >= 0x80 else 0
        pairs.append(e if 0x20 < e < 0x100 else 0)

    w = sys.stdout.write
    w("// What the screen shows for each Unicode character: written by\n"
      "// tools/make_screen_chars.py from glibc's transliteration into CP866.\n"
      "// Do not edit; run the generator again.\n"
      "#include \"render/screen_chars.h\"\n\nnamespace qv {\n\n")
    w("const uint8_t ScreenCharPages[%d] = {\n" % pages)
    for i in range(0, pages, 32):
        w("    " + ",".join(str(x) for x in page_index[i:i + 32]) + ",\n")
    w("};\n\n")
    w("const uint16_t ScreenCharBlocks[%d][128] = {\n" % len(blocks))
    for block in blocks:
        w("    {\n")
        for i in range(0, 128, 16):
            w("        " + ", ".join("0x%03X" % x for x in block[i:i + 16]) + ",\n")
        w("    },\n")
    w("};\n\n")
    w("const uint8_t ScreenCharPool[%d] = {\n" % max(len(pool), 1))
    for i in range(0, len(pool), 20):
        w("    " + ", ".join("0x%02X" % x for x in pool[i:i + 20]) + ",\n")
    w("};\n\n")
    w("const uint8_t Utf8PairChars[0x800] = {\n")
    for i in range(0, 0x800, 16):
        w("    " + ", ".join("0x%02X" % x for x in pairs[i:i + 16]) + ",\n")
    w("};\n\n")
    w("const uint16_t Cp1252Chars[128] = {\n")
    for i in range(0, 128, 16):
        w("    " + ", ".join("0x%03X" % x for x in cp1252[i:i + 16]) + ",\n")
    w("};\n\n}  // namespace qv\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
