#!/usr/bin/env python3
"""Writes src/render/named_reference_table.cpp: every named character
reference of the HTML standard, from the list Python keeps of it
(html.entities.html5), sorted by name in byte order.

Each entry is the name without its ';' and its length, the one or two code points it stands
for, and whether the HTML standard also takes it without the ';' (the old
names such as "amp", "copy" and "eacute").

The slots for the look-up follow: the entries placed by the hash of their
names (ReferenceNameHash in src/render/named_references.h, FNV-1a of the
name's bytes, its low ReferenceSlotBits bits), each in the first free slot
from there on; a slot holds the index of its entry plus one, 0 when free.

The output is committed; run this again only to take a newer list:

  python3 tools/make_named_references.py > src/render/named_reference_table.cpp
"""

import html.entities
import sys

SLOT_BITS = 12


def name_hash(name):
    h = 2166136261
    for b in name.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def main():
    table = html.entities.html5
    names = sorted({k[:-1] for k in table if k.endswith(";")}, key=lambda n: n.encode())
    bare = {k for k in table if not k.endswith(";")}
    for k in bare:
        if table[k] != table.get(k + ";"):
            raise SystemExit("make_named_references: %s differs from %s;" % (k, k))
    longest = max(len(n) for n in names)
    w = sys.stdout.write
    w("// The named character references of the HTML standard: written by\n"
      "// tools/make_named_references.py from Python's html.entities.html5.\n"
      "// Do not edit; run the generator again.\n"
      "#include \"render/named_references.h\"\n\nnamespace qv {\n\n")
    w("static_assert(LongestReferenceName == %d);\n" % longest)
    w("static_assert(NamedReferenceCount == %d);\n\n" % len(names))
    w("const NamedReference NamedReferences[NamedReferenceCount] = {\n")
    for n in names:
        chars = table[n + ";"]
        if not 1 <= len(chars) <= 2:
            raise SystemExit("make_named_references: %s; stands for %d characters" % (n, len(chars)))
        second = ord(chars[1]) if len(chars) > 1 else 0
        w('    {"%s", %d, 0x%X, 0x%X, %s},\n' % (n, len(n), ord(chars[0]), second,
                                                "true" if n in bare else "false"))
    w("};\n\n")
    size = 1 << SLOT_BITS
    slots = [0] * size
    for i, n in enumerate(names):
        at = name_hash(n) & (size - 1)
        while slots[at] != 0:
            at = (at + 1) & (size - 1)
        slots[at] = i + 1
    w("static_assert(ReferenceSlotBits == %d);\n\n" % SLOT_BITS)
    w("const uint16_t NamedReferenceSlots[ReferenceSlotCount] = {\n")
    for i in range(0, size, 16):
        w("    " + ", ".join("%d" % x for x in slots[i:i + 16]) + ",\n")
    w("};\n\n}  // namespace qv\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
