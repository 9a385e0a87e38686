#!/usr/bin/env python3
"""Writes generated documents that try every corner of the layout into the
directory given as the only argument: tag soup, every byte value, unclosed
comments and scripts, long words, deep nesting, frames, references and
quoted-printable sequences, small and large (the large ones cross the
sizes at which the layout is spread over several cores, and the 10000
lines of the line table). The same bytes on every run (fixed seeds).

Used by bench/convert_hashes.sh: a change that should not change what the
viewer shows must leave the SHA-256 of every convert output as it was.
"""

import os
import random
import sys

TAGS = ["p", "br", "BR", "dt", "tr", "ul", "ol", "/ul", "/ol", "dl", "hr", "li", "b", "/b",
        "em", "/em", "a href=x.htm", "a name=n", "/a", "td", "i", "/i", "pre", "/pre", "dd",
        "title", "/title", "center", "/center", "img src=x", "body", "html", "/table",
        "!-- c --", "frame src=f.htm", "frame", "noframes", "/noframes", "blockquote",
        "/blockquote", "script", "/script", "style", "/style", "h1", "/h1", "h3", "/h3",
        "h9", "/h9", "BR/", "P class=x/", "!DOCTYPE html", "A HREF=\"y.htm#z\"", "tag"]
WORDS = ["alpha", "beta", "gamma", "&amp;", "&lt;", "&#65;", "&#x3C;", "&#1040;", "&nbsp;",
         "&copy;", "&mdash;", "&", "=41", "=3D", "=\r\n", "=", "<", "< b", ">", "a<b>c",
         "\u00e9".encode("utf-8").decode("latin-1"), "\xe0\xe1\xe2", "\x85", "\xc5", "\t",
         "\r", "\n", "\x00", "\x1b", "\x7f", "\xff", "-", "--", "`", "^", "\"", "'"]


def soup(rng, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.35:
            out.append("<" + rng.choice(TAGS) + ">")
        elif r < 0.75:
            out.append(rng.choice(WORDS))
        elif r < 0.85:
            out.append("x" * rng.randint(1, 300))
        else:
            out.append(" " * rng.randint(1, 5))
    return "".join(out).encode("latin-1")


def write(d, name, data):
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    rng = random.Random(1234)
    write(d, "allbytes.htm", bytes(range(256)) * 64)
    write(d, "random.htm", bytes(rng.getrandbits(8) for _ in range(200000)))
    write(d, "soup.htm", soup(rng, 20000))
    write(d, "souphtml.htm", b"<html><body>" + soup(rng, 40000))
    write(d, "soupbig.htm", b"<html>" + soup(rng, 400000))
    write(d, "soupplain.asc", soup(rng, 100000))
    write(d, "comment.htm", b"<html>text <!-- never closed " + b"<b>x</b> " * 5000)
    write(d, "script.htm", b"<html>before<script>" + b"var a = 1 < 2;\n" * 5000 + b"</script>after")
    write(d, "prescript.htm", b"<script>" + b"line\n" * 2000)
    write(d, "noframes.htm", b"<html><frame src=a.htm><noframes>hidden</noframes>shown<frame>"
          + b"<a href=q>link</a> " * 3000)
    write(d, "noframes2.htm", b"<html><noframes>no close " * 200)
    write(d, "longword.htm", b"<html>" + b"y" * 100000 + b" end")
    write(d, "longpre.asc", (b"z" * 300 + b"\n") * 2000)
    write(d, "lines.asc", b"".join(b"L%d\n" % i for i in range(30000)))
    write(d, "paras.htm", b"<html>" + b"w<p>" * 30000 + b"end")
    write(d, "heads.htm", b"<html>" + b"".join(b"<h%d>head %d</h%d> text text <hr> more" % (i % 9 + 1, i, i % 9 + 1)
                                              for i in range(20000)))
    write(d, "centre.htm", b"<html><center>" + b"centred words here <br>" * 20000 + b"</center>")
    write(d, "title.htm", b"<html><title>" + b"T" * 300 + b"</title>" + b"<title>a</title>x" * 100)
    write(d, "links.htm", b"<html>" + b"".join(b"<a href=\"p%d.htm\">link %d</a> <b>b</b> " % (i, i)
                                              for i in range(70000)))
    write(d, "refs.htm", b"<html>" + b"&amp; &lt; &gt; &quot; &#65; &#1041; &#x41; &#; &#99999999; &foo; & &" * 20000)
    write(d, "quoted.asc", b"=41=42=3D=\r\nsoft=20break =C0=E1 =XY =4" * 20000)
    write(d, "crlf.htm", b"<html>" + b"word word\r\n" * 60000)
    write(d, "cronly.asc", b"word word\r" * 60000)
    write(d, "tabs.asc", b"a\tb\t\tc\x0c\x0b\x01 d\n" * 40000)
    write(d, "nul.htm", b"<html>" + b"a\x00b\x00\x00c " * 50000)
    ru = "Съешь же ещё этих мягких французских булок, да выпей чаю. ".encode("utf-8").decode("utf-8")
    for name, enc in (("koi8.asc", "koi8-r"), ("w1251.asc", "cp1251"), ("i88595.asc", "iso-8859-5"),
                      ("cp866.asc", "cp866")):
        write(d, name, (ru * 20000).encode(enc))
    write(d, "mixed.htm", b"<html><pre>" + (ru * 10).encode("koi8-r") + b"</pre>" + soup(rng, 30000))
    write(d, "empty.htm", b"")
    write(d, "one.asc", b"x")


if __name__ == "__main__":
    main()
