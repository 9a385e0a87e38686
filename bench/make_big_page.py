#!/usr/bin/env python3
"""Writes a page of about 1 GB for the line window's figures:

  make_big_page.py SOURCE WORD OUT [COPIES]

SOURCE (the corpus's 100 MB page) is written COPIES times (default 10) with
every WORD in it blanked out, then a paragraph holding NEAR_WORD, 64 KB of
paragraphs, and the last line, which ends in a line break so that End shows
it above the key bar. Prints NEAR_WORD and LAST_TEXT.
"""

import sys

NEAR_WORD = "qvnearendmark"
LAST_TEXT = "qvlastlinemark"


def main():
    source, word, out = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
    copies = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    with open(source, "rb") as f:
        data = f.read()
    if word:
        data = data.replace(word, b"x" * len(word))
    with open(out, "wb") as f:
        for _ in range(copies):
            f.write(data)
        f.write(b"\n<p>A word near the end: " + NEAR_WORD.encode() + b".\n")
        filler = b"<p>More paragraphs after the word, so that it is not on the last page.\n"
        f.write(filler * (65536 // len(filler)))
        f.write(b"<p>The very last line: " + LAST_TEXT.encode() + b"<br>\n")
    print(NEAR_WORD, LAST_TEXT)


if __name__ == "__main__":
    main()
