#!/usr/bin/env python3
"""Writes the benchmark corpus into the directory given as the only argument.

Every file is made deterministically from what is installed on this machine
(the HTML and plain-text documentation of Debian packages under
/usr/share/doc) or from fixed text and a fixed pseudo-random sequence, so two
runs on the same machine give the same bytes. MANIFEST lists the files, their
sizes and SHA-256 sums, and the sources the real files were cut from.

Names are 8.3 so that the viewer's DOS paths and its export name (extension
replaced by .txt) are plain; plain texts take .asc so that the export never
lands on its own input.

  html1.htm    ~1 MB real HTML      html20.htm  ~20 MB   html100.htm ~100 MB
  text50.asc   50 MB plain text     text100.asc 100 MB (for the full-pass benchmark)
  nobrk20.asc  20 MB without a line break
  tags20.htm   20 MB mostly tags and character references
  ru-koi8.asc ru-1251.asc ru-88595.asc ru-cp866.asc   1 MB Russian text each

The 100 MB HTML carries the word SEARCHMARK near its end, for the search timing.
"""

import gzip
import hashlib
import os
import subprocess
import sys

MB = 1024 * 1024
DOC_ROOT = "/usr/share/doc"
SEARCH_WORD = "zqxjkvbwpmarker"  # found once, near the end of html100.htm
GENERATOR_VERSION = "1"


def doc_files(pred):
    """Regular files under /usr/share/doc matching pred, each real file once,
    in byte order of their paths."""
    seen = set()
    out = []
    for dirpath, dirnames, filenames in os.walk(DOC_ROOT):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if not pred(name) or os.path.islink(path) or not os.path.isfile(path):
                continue
            real = os.path.realpath(path)
            if real in seen:
                continue
            seen.add(real)
            out.append(path)
    return sorted(out, key=lambda p: p.encode())


def read_source(path):
    if path.endswith(".gz"):
        with gzip.open(path, "rb") as f:
            return f.read()
    with open(path, "rb") as f:
        return f.read()


def cycle_to(sources, size, transform=None):
    """The sources concatenated in order, again from the first when they run
    out, cut to exactly size bytes."""
    if not sources:
        raise SystemExit("make_corpus: no source files found under " + DOC_ROOT)
    parts = []
    total = 0
    while total < size:
        progressed = False
        for path in sources:
            data = read_source(path)
            if transform:
                data = transform(data)
            if not data:
                continue
            parts.append(data)
            total += len(data)
            progressed = True
            if total >= size:
                break
        if not progressed:
            raise SystemExit("make_corpus: the source files are empty")
    return b"".join(parts)[:size]


def is_html(name):
    return name.endswith(".html") or name.endswith(".htm")


def is_text(name):
    return name == "copyright" or (name.startswith("changelog") and name.endswith(".gz"))


def html_corpus(size, with_marker=False):
    data = bytearray(cycle_to(doc_files(is_html), size))
    if with_marker:
        # A paragraph of its own at 99% of the file, on a tag boundary so
        # that it is laid out as text.
        at = data.find(b"<p", int(size * 0.99))
        if at < 0:
            at = int(size * 0.99)
        mark = b"<p>" + SEARCH_WORD.encode() + b"</p>\n"
        data[at:at] = mark
        del data[size:]
    return bytes(data)


class Lcg:
    """A fixed 32-bit linear congruential sequence (no dependence on the
    Python version's random module)."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self, n):
        self.x = (self.x * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.x >> 8) % n


def tag_corpus(size):
    """Mostly markup: tags with attributes, links, entities; little text."""
    r = Lcg(20240601)
    tags = [b"b", b"i", b"u", b"em", b"strong", b"span", b"font", b"td", b"tr", b"li", b"div", b"code", b"tt"]
    refs = [b"&amp;", b"&lt;", b"&gt;", b"&quot;", b"&nbsp;", b"&copy;", b"&#160;", b"&#8212;",
            b"&#x41;", b"&#1044;", b"&laquo;", b"&raquo;", b"&unknownref;", b"&#65"]
    out = [b"<html><head><title>Tags and references</title></head><body>\n"]
    total = len(out[0])
    n = 0
    while total < size:
        n += 1
        piece = []
        for _ in range(8):
            k = r.next(6)
            t = tags[r.next(len(tags))]
            if k == 0:
                piece.append(b'<a href="page%d.htm#s%d">' % (r.next(5000), r.next(100)))
                piece.append(refs[r.next(len(refs))])
                piece.append(b"</a>")
            elif k == 1:
                piece.append(b'<%s class="c%d" id="n%d">' % (t, r.next(50), n))
                piece.append(refs[r.next(len(refs))])
                piece.append(b"</%s>" % t)
            elif k == 2:
                piece.append(b'<img src="i%d.gif" alt="%d" width=%d>' % (r.next(999), n, r.next(640)))
            elif k == 3:
                piece.append(b"<!-- c%d -->" % r.next(10000))
            elif k == 4:
                piece.append(refs[r.next(len(refs))] + refs[r.next(len(refs))])
            else:
                piece.append(b"<%s>w%d</%s>" % (t, r.next(1000), t))
        piece.append(b"<br>\n" if r.next(4) == 0 else b"\n")
        chunk = b"".join(piece)
        out.append(chunk)
        total += len(chunk)
    return b"".join(out)[:size]


# A Russian text of our own, in letters that all four code pages hold (no
# typographic quotes or dashes), repeated in a fixed order to 1 MB.
RUSSIAN_PARAGRAPHS = [
    "Осенним утром старый смотритель маяка вышел на берег и долго смотрел на серое море. "
    "Ветер нёс с севера мелкий дождь, чайки кричали над камнями, а в заливе качалась одинокая лодка.",
    "В деревне за холмом просыпались люди: хлопали двери, дымились трубы, по дороге к пристани "
    "шли рыбаки с сетями на плечах. Никто из них не спешил, потому что море не любит суеты.",
    "Смотритель вернулся в дом, растопил печь и поставил чайник. На столе лежала толстая тетрадь, "
    "в которую он тридцать лет подряд записывал погоду, корабли и всё, что казалось ему важным.",
    "Сегодня он написал только одну строку: туман, ветер северный, видимость плохая, огонь горит. "
    "Потом подумал и добавил, что к вечеру, наверное, прояснится, и закрыл тетрадь.",
    "Днём пришёл почтальон и принёс письмо от дочери. Она жила в большом городе, работала в библиотеке "
    "и звала отца к себе, обещая тёплую комнату, шумные улицы и вечерние прогулки вдоль реки.",
    "Он прочитал письмо дважды, сложил его вчетверо и убрал в карман куртки. Ответить можно было и "
    "завтра, а маяк не мог ждать: к сумеркам нужно было проверить линзы и подлить масла.",
    "Вечером туман действительно рассеялся. Над морем поднялась луна, и по воде побежала светлая "
    "дорожка. Далеко на горизонте показались огни парохода, идущего в порт.",
    "Смотритель поднялся по винтовой лестнице, сто двадцать две ступени, как всегда считая их вслух. "
    "Наверху было холодно и тихо, только гудел ветер в щелях старых рам.",
    "Он зажёг огонь, и луч медленно пошёл по кругу, выхватывая из темноты то скалы, то волны, "
    "то крыши деревни. Где-то внизу залаяла собака, и снова стало тихо.",
    "Эту ночь он провёл без сна, думая о дочери, о городе, о том, кто будет зажигать огонь, если он уедет. "
    "Под утро он решил, что поедет весной, когда кончатся шторма.",
]


def russian_text(size):
    r = Lcg(1251)
    out = []
    total = 0
    chapter = 0
    while total < size:
        chapter += 1
        head = "Глава %d\n\n" % chapter
        body = []
        for _ in range(6 + r.next(5)):
            body.append(RUSSIAN_PARAGRAPHS[r.next(len(RUSSIAN_PARAGRAPHS))])
        # Wrap at about 72 characters, as a typed text file would be.
        lines = []
        for para in body:
            line = ""
            for word in para.split(" "):
                if line and len(line) + 1 + len(word) > 72:
                    lines.append(line)
                    line = word
                else:
                    line = word if not line else line + " " + word
            lines.append(line)
            lines.append("")
        text = head + "\n".join(lines) + "\n"
        out.append(text)
        total += len(text)  # one byte per character in each target code page
    return "".join(out)[:size]


def write(dirpath, name, data, manifest, note):
    path = os.path.join(dirpath, name)
    with open(path, "wb") as f:
        f.write(data)
    manifest.append((name, len(data), hashlib.sha256(data).hexdigest(), note))


# ---- UTF-8 beside 8-bit pages of the same markup ------------------------------
# `make_corpus.py --unicode DIR` writes, apart from the corpus, four 100 MB
# pages of one generated markup: Russian prose in KOI8-R and in UTF-8, and
# German and French prose in ISO-8859-1 (undeclared, so the letter-frequency
# guess shows it through the byte path) and in UTF-8 (declared). The layout
# of a UTF-8 page is to run at no less than 80 % of the speed of its 8-bit
# twin (bench/run.sh times them side by side).

WESTERN_PARAGRAPHS = [
    "Dies ist eine Liste häufig gestellter Fragen zur Installation und Konfiguration des "
    "Systems. Bitte lesen Sie die Übersicht, bevor Sie eine neue Frage stellen.",
    "Die Antworten werden regelmäßig überarbeitet; Hinweise und Korrekturen nimmt das Team "
    "gern entgegen, am besten über die Mailingliste.",
    "Voici les questions fréquentes sur le système et sa configuration. Merci de lire la page "
    "avant de poser une question à la liste.",
    "L'équipe comprend Iñaki Larrañaga, Jérémy Lal et Zoë, qui maintiennent les paquets et "
    "leurs traductions depuis des années.",
]


def unicode_page(size, paragraphs, head, encoding):
    """The markup of bench/bench_unicode_layout.cpp around the paragraphs,
    encoded piece by piece, cut to size bytes."""
    r = Lcg(11)
    out = [(head + "<title>Unicode bench</title>\n<style>body { margin: 0 }</style>"
            "</head><body>\n").encode(encoding)]
    total = len(out[0])
    while total < size:
        k = r.next(8)
        para = paragraphs[r.next(len(paragraphs))]
        if k == 0:
            piece = "<h2>" + " ".join(para.split()[:3]) + "</h2>\n"
        elif k == 1:
            piece = "<ul>\n" + "".join('<li><a href="page%d.htm#part">%s</a>\n' % (i, " ".join(para.split()[i:i + 3]))
                                       for i in range(4)) + "</ul>\n"
        elif k == 2:
            piece = ("<table><tr><td>%s</td><td>&copy; 2024</td><td><b>%s</b></td></tr></table>\n"
                     % (para.split()[0], para.split()[1]))
        elif k == 3:
            piece = ("<!-- a comment with <b>markup</b> inside -->\n"
                     "<script>var x = 1;\nif (x < 2) { x = 3; }\n</script>\n")
        else:
            piece = "<p>" + para + " <b>strong</b> &amp; <em>em</em> &lt;tag&gt;\n"
        data = piece.encode(encoding)
        out.append(data)
        total += len(data)
    return b"".join(out)[:size]


def unicode_pages(out):
    os.makedirs(out, exist_ok=True)
    pages = [("ru-koi8.htm", RUSSIAN_PARAGRAPHS, "<html><head>", "koi8-r"),
             ("ru-utf8.htm", RUSSIAN_PARAGRAPHS, "<html><head>", "utf-8"),
             ("de-8bit.htm", WESTERN_PARAGRAPHS, "<html><head>", "latin-1"),
             ("de-utf8.htm", WESTERN_PARAGRAPHS, '<html><head><meta charset="utf-8">', "utf-8")]
    manifest = []
    for name, paragraphs, head, encoding in pages:
        write(out, name, unicode_page(100 * MB, paragraphs, head, encoding), manifest,
              "generated page in " + encoding)
    with open(os.path.join(out, "MANIFEST"), "w") as f:
        f.write("unicode %s\n" % GENERATOR_VERSION)
        for name, size, digest, note in manifest:
            f.write("%s %d %s %s\n" % (name, size, digest, note))
    return 0
# ---- end of the UTF-8 pages ------------------------------------------------------


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--unicode":
        return unicode_pages(sys.argv[2])
    if len(sys.argv) != 2:
        print("usage: make_corpus.py DIR", file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    manifest = []

    html_sources = doc_files(is_html)
    text_sources = doc_files(is_text)

    write(out, "html1.htm", html_corpus(1 * MB), manifest, "real HTML from /usr/share/doc")
    write(out, "html20.htm", html_corpus(20 * MB), manifest, "real HTML from /usr/share/doc")
    write(out, "html100.htm", html_corpus(100 * MB, with_marker=True), manifest,
          "real HTML from /usr/share/doc, search word near the end")

    text100 = cycle_to(text_sources, 100 * MB)
    write(out, "text50.asc", text100[:50 * MB], manifest, "copyright files and changelogs")
    write(out, "text100.asc", text100, manifest, "copyright files and changelogs")
    nobreak = text100[:20 * MB].replace(b"\r", b" ").replace(b"\n", b" ")
    write(out, "nobrk20.asc", nobreak, manifest, "the plain text without line breaks")
    del text100, nobreak

    write(out, "tags20.htm", tag_corpus(20 * MB), manifest, "generated tags and references")

    utf8 = russian_text(1 * MB).encode("utf-8")
    for name, charset in [("ru-koi8.asc", "KOI8-R"), ("ru-1251.asc", "WINDOWS-1251"),
                          ("ru-88595.asc", "ISO-8859-5"), ("ru-cp866.asc", "CP866")]:
        data = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=utf8,
                              stdout=subprocess.PIPE, check=True).stdout
        write(out, name, data, manifest, "Russian text in " + charset)

    with open(os.path.join(out, "MANIFEST"), "w") as f:
        f.write("generator %s\nsearch-word %s\n" % (GENERATOR_VERSION, SEARCH_WORD))
        for name, size, digest, note in manifest:
            f.write("%s %d %s %s\n" % (name, size, digest, note))
        f.write("html-sources %d\n" % len(html_sources))
        for p in html_sources:
            f.write("  %s\n" % p)
        f.write("text-sources %d\n" % len(text_sources))
        for p in text_sources:
            f.write("  %s\n" % p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
