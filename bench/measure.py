#!/usr/bin/env python3
"""Helpers of bench/run.sh: hyperfine summaries, the tmux timings, the table.

  measure.py hyperfine JSON                 -> "median min max" in seconds
  measure.py timev FILE                     -> "elapsed_s maxrss_kb" from /usr/bin/time -v
  measure.py open  SOCK CMD... [--viewer]   -> first-page and full-pass times in tmux
  measure.py search SOCK WORD CMD...        -> F7 search time in tmux (the viewer only)
  measure.py window SOCK KIND WORD LAST TIMEFILE CMD...
                                            -> a large page in tmux (KIND quenlow or less):
                                               first page, end of the full pass, End,
                                               a search from the top, peak RSS
  measure.py table WORKDIR                  -> the result table (markdown) on stdout
  measure.py alternate ROUNDS CONFIG OUT    -> every command of CONFIG once per round,
                                               in turn; medians appended to OUT
  measure.py cores WORKDIR                  -> the helpers-and-cores table (markdown)
"""

import json
import os
import re
import shlex
import statistics
import subprocess
import sys
import time

POLL_S = 0.002
STATUS = re.compile(r"\[\s*(-?\d+)/\s*(\d+)\]")


def hyperfine_summary(path):
    with open(path) as f:
        r = json.load(f)["results"][0]
    print("%.6f %.6f %.6f" % (r["median"], r["min"], r["max"]))


def timev_summary(path):
    elapsed = 0.0
    rss = 0
    with open(path, errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("Maximum resident set size"):
                rss = int(line.rsplit(":", 1)[1])
            elif line.startswith("Elapsed (wall clock) time"):
                v = line.split("):", 1)[1].strip()
                parts = [float(x) for x in v.split(":")]
                secs = 0.0
                for p in parts:
                    secs = secs * 60 + p
                elapsed = secs
    print("%.6f %d" % (elapsed, rss))


# ---- tmux ------------------------------------------------------------------

class Tmux:
    def __init__(self, sock):
        self.sock = sock
        # A server that is already up, so its start is not part of a timing.
        self.run("new-session", "-d", "-s", "idle", "-x", "80", "-y", "25", "sleep 100000")

    def run(self, *args, check=False):
        return subprocess.run(["tmux", "-L", self.sock, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, errors="replace",
                              check=check).stdout

    def start(self, name, cmd):
        self.run("kill-session", "-t", name)
        self.run("new-session", "-d", "-s", name, "-x", "80", "-y", "25",
                 "env TERM=xterm-256color " + cmd)

    def screen(self, name):
        return self.run("capture-pane", "-p", "-t", name).split("\n")

    def keys(self, name, *keys):
        self.run("send-keys", "-t", name, *keys)

    def kill(self, name):
        self.run("kill-session", "-t", name)

    def close(self):
        self.run("kill-server")


def wait_for(pred, deadline):
    while time.monotonic() < deadline:
        r = pred()
        if r:
            return r
        time.sleep(POLL_S)
    return None


def text_rows(rows):
    return sum(1 for r in rows if len(r.strip()) > 3)


def open_timing(sock, cmd, viewer, limit):
    """Times from the start to the first page, and (for the viewer) to the end
    of the full pass, seen as the line count in the status row once End was
    pressed."""
    t = Tmux(sock)
    try:
        t0 = time.monotonic()
        t.start("run", cmd)
        deadline = t0 + limit
        if viewer:
            def first():
                rows = t.screen("run")
                return len(rows) > 1 and STATUS.search(rows[1]) is not None and text_rows(rows[2:]) >= 3
            if not wait_for(first, deadline):
                return "timeout", "timeout"
            t_first = time.monotonic() - t0
            t.keys("run", "End")

            def passed():
                rows = t.screen("run")
                m = STATUS.search(rows[1]) if len(rows) > 1 else None
                return m is not None and int(m.group(2)) > 0
            if not wait_for(passed, deadline):
                return "%.3f" % t_first, "timeout"
            t_pass = time.monotonic() - t0
            return "%.3f" % t_first, "%.3f" % t_pass
        # A peer: the first page is on the screen once the pane holds text
        # and stays the same for a moment (the peers read and lay out the
        # whole document before they show it).
        state = {"last": None, "since": None}

        def settled():
            rows = t.screen("run")
            now = time.monotonic()
            if text_rows(rows) < 5 or any("Loading" in r or "Getting" in r or "Reading" in r or "%" in r[-12:] for r in rows[-2:]):
                state["last"] = None
                return None
            if rows != state["last"]:
                state["last"], state["since"] = rows, now
                return None
            return state["since"] if now - state["since"] > 0.3 else None
        seen = wait_for(settled, deadline)
        if not seen:
            return "timeout", "-"
        return "%.3f" % (seen - t0), "-"
    finally:
        t.close()


def search_timing(sock, word, cmd, limit):
    """F7, the word, Enter: the time from Enter to the view moving."""
    t = Tmux(sock)
    try:
        t0 = time.monotonic()
        t.start("run", cmd)
        deadline = t0 + limit

        def status():
            rows = t.screen("run")
            m = STATUS.search(rows[1]) if len(rows) > 1 else None
            return m

        if not wait_for(lambda: (lambda m: m and int(m.group(2)) > 0)(status()), deadline):
            return "timeout", "-"
        # The status row gives way to the prompt, so the top line is taken now.
        before = status().group(1)
        t.keys("run", "F7")
        if not wait_for(lambda: any("Search string:" in r for r in t.screen("run")), deadline):
            return "no prompt", "-"
        t.keys("run", "-l", word)
        if not wait_for(lambda: any(word in r for r in t.screen("run")[:3]), deadline):
            return "no echo", "-"
        t1 = time.monotonic()
        t.keys("run", "Enter")

        def moved():
            rows = t.screen("run")
            if any("String not found" in r for r in rows):
                return "not found"
            m = STATUS.search(rows[1]) if len(rows) > 1 else None
            return m is not None and m.group(1) != before
        r = wait_for(moved, t1 + limit)
        dt = time.monotonic() - t1
        if r == "not found":
            return "%.3f" % dt, "String not found"
        if not r:
            rows = t.screen("run")
            return "not moved", " ".join(r.strip() for r in rows[:2])
        found = any(word in r for r in t.screen("run"))
        return "%.3f" % dt, ("line " + status().group(1) + (", word shown" if found else ", word not on screen"))
    finally:
        t.close()


def window_timing(sock, kind, word, last, timefile, cmd, limit):
    """A page far longer than the line table, in the viewer or in less: the
    time from the start to the first page and (the viewer) to the end of the
    full pass, from End (less: G) to the page that shows the last line, and
    from Enter of a search typed at the top (F7; less: /) to the view that
    shows the word, which lies near the end; the peak RSS of the whole run
    from /usr/bin/time -v."""
    t = Tmux(sock)
    out = {"first": "-", "pass": "-", "end": "-", "search": "-", "rss": "-", "note": ""}
    try:
        if os.path.exists(timefile):
            os.remove(timefile)
        t0 = time.monotonic()
        t.start("run", "/usr/bin/time -v -o %s %s" % (shlex.quote(timefile), cmd))
        deadline = t0 + limit
        viewer = kind == "quenlow"

        def status():
            rows = t.screen("run")
            return STATUS.search(rows[1]) if len(rows) > 1 else None

        def shows(text):
            return any(text in r for r in t.screen("run"))

        if viewer:
            if not wait_for(lambda: status() is not None and text_rows(t.screen("run")[2:]) >= 3, deadline):
                out["note"] = "no first page"
                return out
            out["first"] = "%.3f" % (time.monotonic() - t0)
            if not wait_for(lambda: (lambda m: m is not None and int(m.group(2)) > 0)(status()), deadline):
                out["note"] = "no end of the full pass"
                return out
            out["pass"] = "%.3f" % (time.monotonic() - t0)
            count = int(status().group(2))
            t1 = time.monotonic()
            t.keys("run", "End")
            if not wait_for(lambda: (lambda m: m is not None and int(m.group(1)) == max(0, count - 23))(status())
                            and shows(last), t1 + limit):
                out["note"] = "End did not show the last line"
                return out
            out["end"] = "%.3f" % (time.monotonic() - t1)
            t.keys("run", "Home")
            wait_for(lambda: (lambda m: m is not None and int(m.group(1)) == 0)(status()), t1 + limit)
            t.keys("run", "F7")
            if not wait_for(lambda: shows("Search string:"), t1 + limit):
                out["note"] = "no prompt"
                return out
            t.keys("run", "-l", word)
            wait_for(lambda: any(word in r for r in t.screen("run")[:3]), t1 + limit)
            t2 = time.monotonic()
            t.keys("run", "Enter")
            if not wait_for(lambda: (lambda m: m is not None and int(m.group(1)) > 0)(status()) and shows(word),
                            t2 + limit):
                out["note"] = "the search did not show the word"
                return out
            out["search"] = "%.3f" % (time.monotonic() - t2)
            out["note"] = "%d lines" % count
            t.keys("run", "Escape")
        else:
            if not wait_for(lambda: text_rows(t.screen("run")) >= 5, deadline):
                out["note"] = "no first page"
                return out
            out["first"] = "%.3f" % (time.monotonic() - t0)
            t1 = time.monotonic()
            t.keys("run", "G")
            if not wait_for(lambda: shows(last), t1 + limit):
                out["note"] = "G did not show the last line"
                return out
            out["end"] = "%.3f" % (time.monotonic() - t1)
            t.keys("run", "g")
            wait_for(lambda: not shows(last), t1 + limit)
            t.keys("run", "/")
            t.keys("run", "-l", word)
            wait_for(lambda: shows("/" + word), t1 + limit)
            t2 = time.monotonic()
            t.keys("run", "Enter")
            if not wait_for(lambda: any(word in r for r in t.screen("run")[:-1]), t2 + limit):
                out["note"] = "the search did not show the word"
                return out
            out["search"] = "%.3f" % (time.monotonic() - t2)
            out["note"] = "raw lines (no layout)"
            t.keys("run", "q")
        if wait_for(lambda: os.path.exists(timefile) and os.path.getsize(timefile) > 0, time.monotonic() + 10):
            time.sleep(0.05)
            with open(timefile, errors="replace") as f:
                for line in f:
                    if "Maximum resident set size" in line:
                        out["rss"] = "%.1f" % (int(line.rsplit(":", 1)[1]) / 1024)
        return out
    finally:
        t.close()


# ---- the table -------------------------------------------------------------

def fmt_rate(mb, secs):
    return "%.0f" % (mb / secs) if secs > 0 else "-"


def table(work):
    rows = []
    with open(os.path.join(work, "results.tsv")) as f:
        for line in f:
            if line.strip():
                rows.append(line.rstrip("\n").split("\t"))
    # file size tool status median min max rss_kb
    files = []
    by = {}
    for file, size, tool, status, med, mn, mx, rss in rows:
        if file not in by:
            files.append((file, int(size)))
            by[file] = {}
        by[file][tool] = (status, float(med or 0), float(mn or 0), float(mx or 0), int(rss or 0))
    tools = []
    for r in rows:
        if r[2] not in tools:
            tools.append(r[2])
    out = []
    out.append("### Whole-process time, one file per row group\n")
    out.append("Median of the runs (min-max), throughput in MB/s (MiB of input per second), "
               "time as a multiple of `cat` on the same file, a peer's time as a multiple of "
               "the viewer's (`quenlow -C`), and peak resident memory.\n")
    out.append("| file | MB | program | median s (min-max) | MB/s | x cat | x quenlow | peak RSS MB |")
    out.append("|---|---:|---|---|---:|---:|---:|---:|")
    for file, size in files:
        mb = size / (1024 * 1024)
        t = by[file]
        cat = t.get("cat", ("", 0, 0, 0, 0))
        qv = t.get("quenlow -C", ("", 0, 0, 0, 0))
        for tool in tools:
            if tool not in t:
                continue
            status, med, mn, mx, rss = t[tool]
            if status != "ok":
                out.append("| %s | %.0f | %s | %s | - | - | - | %s |" % (
                    file, mb, tool, status, "%.1f" % (rss / 1024) if rss else "-"))
                continue
            xcat = "%.1f" % (med / cat[1]) if cat[0] == "ok" and cat[1] > 0 else "-"
            xqv = "%.1f" % (med / qv[1]) if qv[0] == "ok" and qv[1] > 0 and tool != "cat" and tool != "quenlow -C" else "-"
            out.append("| %s | %.0f | %s | %.3f (%.3f-%.3f) | %s | %s | %s | %.1f |" % (
                file, mb, tool, med, mn, mx, fmt_rate(mb, med), xcat, xqv, rss / 1024))
    # The goals that the table answers directly.
    out.append("")
    goals = []
    for file, size in files:
        t = by[file]
        qv = t.get("quenlow -C")
        if not qv:
            continue
        peers = [(tool, v[1]) for tool, v in t.items()
                 if not tool.startswith("quenlow") and tool != "cat" and v[0] == "ok"]
        cat = t.get("cat")
        if qv[0] == "ok":
            fastest = min(peers, key=lambda x: x[1]) if peers else None
            g = "- %s: quenlow -C %.3f s" % (file, qv[1])
            if fastest:
                g += "; fastest peer %s %.3f s, ratio %.1f (goal >= 10)" % (fastest[0], fastest[1], fastest[1] / qv[1])
            if cat and cat[0] == "ok" and cat[1] > 0:
                g += "; %.1f x cat (goal <= 20)" % (qv[1] / cat[1])
            g += "; peak RSS %.1f MB (goal < 16)" % (qv[4] / 1024)
            goals.append(g)
        else:
            goals.append("- %s: quenlow -C %s" % (file, qv[0]))
    if goals:
        out.append("### Convert goals per file\n")
        out.extend(goals)
        out.append("")

    path = os.path.join(work, "fullpass.tsv")
    if os.path.exists(path):
        out.append("### Full pass at opening (bench_full_pass, Google Benchmark)\n")
        out.append("| benchmark | MB/s | ms per pass |")
        out.append("|---|---:|---:|")
        with open(path) as f:
            for line in f:
                if line.strip():
                    name, rate, ms = line.rstrip("\n").split("\t")
                    out.append("| %s | %s | %s |" % (name, rate, ms))
        out.append("")
    path = os.path.join(work, "unicode.tsv")
    if os.path.exists(path):
        times = {}
        with open(path) as f:
            for line in f:
                if line.strip():
                    name, secs = line.rstrip("\n").split("\t")[:2]
                    times[name] = float(secs)
        pairs = [("ru-utf8.htm", "ru-koi8.htm", "Russian, UTF-8 beside KOI8-R"),
                 ("de-utf8.htm", "de-8bit.htm", "German and French, UTF-8 beside ISO-8859-1")]
        rows = [(what, times[u], times[b]) for u, b, what in pairs if u in times and b in times]
        if rows:
            out.append("### UTF-8 beside 8-bit pages of the same markup (100 MiB each)\n")
            out.append("Whole-process `quenlow -C`, medians; the speed of the UTF-8 page over its "
                       "twin's (the goal: 0.8 or more). `bench_unicode_layout` in the table above "
                       "gives the same on one core.\n")
            out.append("| pages | UTF-8 s | 8-bit s | speed of UTF-8 / 8-bit |")
            out.append("|---|---:|---:|---:|")
            for what, u, b in rows:
                out.append("| %s | %.3f | %.3f | %.2f |" % (what, u, b, b / u if u > 0 else 0))
            out.append("")
    path = os.path.join(work, "window.tsv")
    if os.path.exists(path):
        out.append("### A page of 1 GB, beside less (tmux 80x25)\n")
        out.append("From the start to the first page and to the end of the full pass (the line "
                   "count shown), from End (less: G) to the last page, from Enter of a search "
                   "typed at the top to the view of a word near the end, and the peak RSS of the "
                   "whole run.\n")
        out.append("| program | first page s | end of full pass s | End s | search s | peak RSS MB | note |")
        out.append("|---|---:|---:|---:|---:|---:|---|")
        with open(path) as f:
            for line in f:
                if line.strip():
                    out.append("| " + " | ".join(line.rstrip("\n").split("\t")) + " |")
        out.append("")
    path = os.path.join(work, "interactive.tsv")
    if os.path.exists(path):
        out.append("### Interactive, in tmux (80x25)\n")
        out.append("| program | file | first page s | end of full pass s | search s | note |")
        out.append("|---|---|---:|---:|---:|---|")
        with open(path) as f:
            for line in f:
                if line.strip():
                    out.append("| " + " | ".join(line.rstrip("\n").split("\t")) + " |")
        out.append("")
    print("\n".join(out))


# ---- alternated rounds -------------------------------------------------------

def alternate(rounds, config, out):
    """CONFIG holds one command a line: section, situation, item, label, kind
    and the command line, tab-separated. kind "proc" times the whole process;
    "gbench" takes the real time per iteration of the one Google Benchmark
    the command runs (its JSON on standard output). Every command runs once
    per round, in turn, so that a machine that changes speed meanwhile
    changes every row alike; the medians go to OUT."""
    cmds = []
    with open(config) as f:
        for line in f:
            if line.strip():
                section, situation, item, label, kind, cmd = line.rstrip("\n").split("\t")
                cmds.append(((section, situation, item, label), kind, shlex.split(cmd)))
    times = {key: [] for key, _, _ in cmds}
    failed = set()
    for _ in range(rounds):
        for key, kind, argv in cmds:
            if key in failed:
                continue
            # Every convert writes a new text file, as the first convert of a
            # document does: one found there would have to be freed by the
            # file system when the new one is renamed over it (tens of
            # milliseconds on 100 MB), which is no work of the program's.
            if kind == "proc" and "-C" in argv:
                try:
                    os.remove(os.path.splitext(argv[-1])[0] + ".txt")
                except OSError:
                    pass
            t0 = time.perf_counter()
            r = subprocess.run(argv, stdout=subprocess.PIPE if kind == "gbench" else subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            secs = time.perf_counter() - t0
            if r.returncode != 0:
                failed.add(key)
                continue
            if kind == "gbench":
                try:
                    b = [b for b in json.loads(r.stdout)["benchmarks"]
                         if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")][0]
                    secs = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
                except (ValueError, KeyError, IndexError):
                    failed.add(key)
                    continue
            times[key].append(secs)
    with open(out, "a") as f:
        for key, _, _ in cmds:
            ts = sorted(times[key])
            if key in failed or not ts:
                f.write("\t".join(key) + "\tfailed\t\t\t0\n")
            else:
                f.write("\t".join(key) + "\t%.6f\t%.6f\t%.6f\t%d\n" % (statistics.median(ts), ts[0], ts[-1], len(ts)))


def cores_table(work):
    """The convert and the full pass with helpers beside the same on one
    core, per situation, and beside the compared build."""
    path = os.path.join(work, "cores.tsv")
    rows = {}
    order = []
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            section, situation, item, label, med, mn, mx, n = line.rstrip("\n").split("\t")
            key = (section, item, situation)
            if key not in rows:
                rows[key] = {}
                order.append(key)
            rows[key][label] = None if med == "failed" else (float(med), float(mn), float(mx), int(n))
    labels = ["helpers", "one core", "compare", "compare, one core"]
    present = [l for l in labels if any(l in r for r in rows.values())]

    def ms(v):
        if v is None:
            return "failed"
        f = "%.1f" if v[2] < 0.1 else "%.0f"
        return ("%.1f (" + f + "-" + f + ")") % (v[0] * 1000, v[1] * 1000, v[2] * 1000)

    out = ["| what | file | situation | " + " | ".join(l + " ms (min-max)" for l in present) +
           " | helpers / one core |" + (" helpers / compare |" if "compare" in present else ""),
           "|---|---|---|" + "---:|" * len(present) + "---:|" + ("---:|" if "compare" in present else "")]
    for key in order:
        section, item, situation = key
        r = rows[key]
        cells = [ms(r[l]) if l in r else "-" for l in present]
        h, o, c = r.get("helpers"), r.get("one core"), r.get("compare")
        ratio = "%.2f" % (h[0] / o[0]) if h and o else "-"
        line = "| %s | %s | %s | %s | %s |" % (section, item, situation, " | ".join(cells), ratio)
        if "compare" in present:
            line += " %s |" % ("%.2f" % (h[0] / c[0]) if h and c else "-")
        out.append(line)
    print("\n".join(out))


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    a = sys.argv[2:]
    limit = float(os.environ.get("QV_BENCH_LIMIT", "120"))
    if cmd == "hyperfine":
        hyperfine_summary(a[0])
    elif cmd == "timev":
        timev_summary(a[0])
    elif cmd == "open":
        viewer = "--viewer" in a
        a = [x for x in a if x != "--viewer"]
        first, full = open_timing(a[0], " ".join(shlex.quote(x) for x in a[1:]), viewer, limit)
        print("%s\t%s" % (first, full))
    elif cmd == "search":
        secs, note = search_timing(a[0], a[1], " ".join(shlex.quote(x) for x in a[2:]), limit)
        print("%s\t%s" % (secs, note))
    elif cmd == "window":
        r = window_timing(a[0], a[1], a[2], a[3], a[4], " ".join(shlex.quote(x) for x in a[5:]), limit)
        print("\t".join(r[k] for k in ("first", "pass", "end", "search", "rss", "note")))
    elif cmd == "table":
        table(a[0])
    elif cmd == "alternate":
        alternate(int(a[0]), a[1], a[2])
    elif cmd == "cores":
        cores_table(a[0])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
