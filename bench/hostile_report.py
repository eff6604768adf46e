#!/usr/bin/env python3
"""Measures the time and peak memory of every hostile input.

    hostile_report.py --build DIR [--only NAME,...]

Each input is made by tests/hostile/make_input.py in a scratch folder that is
removed afterwards, then run once under an address-space limit (4 GiB, so
that a regression ends in a refusal instead of taking the machine). The
table shows the outcome (exit status, or the signal that ended the run), the
wall time, the peak resident memory as /usr/bin/time reports it, and the goal
of the input with whether it holds. Interrupted runs are counted instead:
how many temporary files are left behind.
"""

import argparse
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_INPUT = os.path.join(HERE, "..", "tests", "hostile", "make_input.py")
MIB = 1 << 20
GIB = 1 << 30
AS_LIMIT = 4 * GIB
CACHE_BUDGET = 256 * MIB


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (AS_LIMIT, AS_LIMIT))


def make(work, *args):
    subprocess.run([sys.executable, MAKE_INPUT] + [str(a) for a in args], cwd=work, check=True)


def run(argv, cwd, stdin=None, stdout_path=None):
    """Runs argv through /usr/bin/time; returns (status text, seconds, peak
    RSS in bytes, bytes written to standard output, standard output text when
    it is small)."""
    with tempfile.NamedTemporaryFile(mode="r") as rss:
        wrapped = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv
        out = open(stdout_path or os.devnull, "wb")
        start = time.perf_counter()
        proc = subprocess.run(wrapped, cwd=cwd, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                              preexec_fn=limit_memory)
        seconds = time.perf_counter() - start
        out.close()
        text = rss.read().strip().splitlines()
    peak = 0
    status = "exit %d" % proc.returncode
    for line in text:
        if line.startswith("Command terminated by signal"):
            status = "signal " + line.split()[-1]
        elif line.isdigit():
            peak = int(line) * 1024
    err = proc.stderr.decode(errors="replace")
    if "ERROR" in err or "read_png" in err:
        first = [l for l in err.splitlines() if "ERROR" in l]
        status += " (%s)" % (first[0][:70] if first else "")
    written = os.path.getsize(stdout_path) if stdout_path else 0
    return status, seconds, peak, written, err


def row(name, status, seconds, peak, goal, holds):
    print("%-38s %-44s %8.2f %9.0f  %-46s %s" % (name, status[:44], seconds, peak / MIB, goal,
                                                 "yes" if holds else "NO"))


def case_dump(bin_, work, levels):
    make(work, "deep-pak", "deep.pak", levels)
    size = os.path.getsize(os.path.join(work, "deep.pak"))
    status, s, peak, written, _ = run([bin_, "QUIET", "DUMP", "deep.pak"], work,
                                      stdout_path=os.path.join(work, "dump.txt"))
    ratio = written / size
    row("DUMP nested %d levels (%d KB)" % (levels, size // 1024), status + ", %.0fx file" % ratio, s, peak,
        "output <= 40 x file, exit 0", status == "exit 0" and ratio <= 40)


def case_keys(bin_, work, count, shared):
    args = ["keys", "k.dat", count] + (["--shared-prefix"] if shared else [])
    make(work, *args)
    status, s, peak, _, _ = run([bin_, "--no-cache", "QUIET", "PAK", "k.pak", "k.dat"], work)
    per_key_us = s / count * 1e6
    row("PAK %d keys%s" % (count, ", one 16-byte prefix" if shared else ""), status + ", %.1f us/key" % per_key_us,
        s, peak, "exit 0, time linear (us/key alike)", status == "exit 0")


def case_sheets(bin_, work, name, sheets, expect_refusal=False, options=()):
    for sheet in sheets:
        make(work, "sheet", *sheet)
    make(work, "sheets-dat", "x.dat", *[sheet[0] for sheet in sheets])
    # Without the store of encoded sheets: every run decodes, and the user's
    # store is left alone.
    status, s, peak, _, _ = run([bin_, "--no-cache"] + list(options) + ["QUIET", "PAK", "out.pak", "x.dat"], work)
    goal_bytes = CACHE_BUDGET + GIB
    if expect_refusal:
        ok = status.startswith("exit 1") and not os.path.exists(os.path.join(work, "out.pak"))
        goal = "refused after the header, no output"
    else:
        ok = status == "exit 0"
        goal = "exit 0"
    row(name, status, s, peak, goal + ", peak <= %d MiB" % (goal_bytes // MIB), ok and peak <= goal_bytes)


def case_endless(bin_, work):
    status, s, peak, _, _ = run([bin_, "QUIET", "LIST", "/dev/zero"], work)
    row("LIST /dev/zero", status, s, peak, "refused, peak < 64 MiB", status.startswith("exit 1") and peak < 64 * MIB)
    feeder = subprocess.Popen(["head", "-c", str(2 * GIB), "/dev/zero"], stdout=subprocess.PIPE)
    status, s, peak, _, _ = run([bin_, "QUIET", "LIST", "/dev/stdin"], work, stdin=feeder.stdout)
    feeder.stdout.close()
    feeder.kill()
    feeder.wait()
    row("LIST of a 2 GiB pipe", status, s, peak, "refused, peak <= 1 GiB", status.startswith("exit 1") and peak <= GIB)


def case_same_names(bin_, work, count):
    make(work, "library", "lib.pak", count, "same")
    os.mkdir(os.path.join(work, "x"))
    status, s, peak, _, _ = run([bin_, "QUIET", "EXTRACT", "../lib.pak"], os.path.join(work, "x"))
    files = len(os.listdir(os.path.join(work, "x")))
    row("EXTRACT %d objects named same" % count, status + ", %d files" % files, s, peak,
        "one file per object", status == "exit 0" and files == count)


def interrupted(bin_, cwd, argv, sig, delay):
    proc = subprocess.Popen([bin_] + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    proc.send_signal(sig)
    proc.wait()


def hidden(path):
    return [n for n in os.listdir(path) if n.startswith(".")]


def case_interrupts(bin_, work, runs):
    make(work, "library", "lib.pak", 3000)
    with open(os.path.join(work, "x.dat"), "w") as f:
        for i in range(3000):
            f.write("obj=good\nname=g%d\n---\n" % i)
    os.mkdir(os.path.join(work, "extract"))
    os.mkdir(os.path.join(work, "out"))
    rng = random.Random(19)
    for name, cwd, argv, out in (("EXTRACT", "extract", ["QUIET", "EXTRACT", "../lib.pak"], "extract"),
                                 ("per-object PAK", ".", ["--no-cache", "QUIET", "PAK", "out/", "x.dat"], "out")):
        cwd = os.path.join(work, cwd)
        out = os.path.join(work, out)
        start = time.perf_counter()
        subprocess.run([bin_] + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        whole = time.perf_counter() - start
        left = 0
        for i in range(runs):
            sig = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)[i % 3]
            interrupted(bin_, cwd, argv, sig, rng.uniform(0, whole))
            left += len(hidden(out))
            for n in hidden(out):
                os.unlink(os.path.join(out, n))
        row("%s, %d x SIGINT/TERM/HUP" % (name, runs), "%d temporary files left" % left, whole, 0,
            "none left", left == 0)
        kills = runs // 3
        killed_left = 0
        for i in range(kills):
            interrupted(bin_, cwd, argv, signal.SIGKILL, rng.uniform(0, whole))
            killed_left = max(killed_left, len(hidden(out)))
        subprocess.run([bin_] + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        after = len(hidden(out))
        row("%s, %d x SIGKILL" % (name, kills), "at most %d left, %d after a full run" % (killed_left, after), whole,
            0, "nothing after a full run", after == 0)


def write_pack(work, sheet_dir="."):
    """One menu on two sheets, the sheets made by make_input.py."""
    os.makedirs(os.path.join(work, sheet_dir), exist_ok=True)
    make(work, "sheet", os.path.join(sheet_dir, "s.png"), 64, 128, "--pattern=opaque")
    make(work, "sheet", os.path.join(sheet_dir, "t.png"), 64, 64)
    with open(os.path.join(work, sheet_dir, "x.dat"), "w") as f:
        f.write("obj=menu\nname=x\nimage[0]=s.0\nimage[1]=t.0\nimage[2]=s.1\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def case_special_files(bin_, work):
    write_pack(work)
    os.mkfifo(os.path.join(work, "fifo.png"))
    os.mkfifo(os.path.join(work, "fifo.dat"))
    with open(os.path.join(work, "y.dat"), "w") as f:
        f.write("obj=menu\nname=y\nimage[0]=s.0\nimage[1]=fifo.0\n")
    for name, argv in (("PAK, sheet a FIFO, -j 1", ["--no-cache", "-j", "1", "QUIET", "PAK", "o.pak", "y.dat"]),
                       ("PAK, sheet a FIFO, -j 8", ["--no-cache", "-j", "8", "QUIET", "PAK", "o.pak", "y.dat"]),
                       ("CHECK, sheet a FIFO", ["QUIET", "CHECK", "y.dat"]),
                       ("PAK, definition a FIFO", ["--no-cache", "QUIET", "PAK", "o.pak", "fifo.dat"]),
                       ("PAK, sheet /dev/zero", ["--no-cache", "QUIET", "PAK", "o.pak", "z.dat"])):
        if "zero" in name:
            os.symlink("/dev/zero", os.path.join(work, "zero.png"))
            with open(os.path.join(work, "z.dat"), "w") as f:
                f.write("obj=menu\nname=z\nimage[0]=zero.0\n")
        out_path = os.path.join(work, "out.txt")
        status, s, peak, _, err = run(["timeout", "10", bin_] + argv, work, stdout_path=out_path)
        printed = err + read(out_path).decode(errors="replace")
        refused = "not a regular file" in printed or ("CHECK" in name and "fifo.png" in printed)
        row(name, status, s, peak, "refused within 1 s, naming its kind", refused and s < 1)


def cache_stats(err):
    for line in err.splitlines():
        if line.startswith("sheet store:"):
            return line
    return ""


def case_cache(bin_, work):
    write_pack(work)
    base = ["QUIET", "PAK", "o.pak", "x.dat"]
    subprocess.run([bin_, "--no-cache"] + base, cwd=work, check=True, capture_output=True)
    plain = read(os.path.join(work, "o.pak"))
    cache = os.path.join(work, "cache")
    subprocess.run([bin_, "--cache-dir", cache] + base, cwd=work, check=True, capture_output=True)
    os.chmod(cache, 0o777)
    status, s, peak, _, err = run([bin_, "--stats", "--cache-dir", cache] + base, work)
    same = read(os.path.join(work, "o.pak")) == plain
    row("PAK, cache folder writable by others", status, s, peak, "warned, not used, pak of --no-cache",
        "writable by others" in err and not cache_stats(err) and same)
    os.chmod(cache, 0o700)
    # The folder of entries a link to another folder holding files trimming would take.
    elsewhere = os.path.join(work, "elsewhere")
    os.mkdir(elsewhere)
    for n in ("a.sheet", "b.tmp"):
        with open(os.path.join(elsewhere, n), "w") as f:
            f.write("keep")
        os.utime(os.path.join(elsewhere, n), (1e9, 1e9))
    shutil.rmtree(os.path.join(cache, "sheets"))
    os.symlink(elsewhere, os.path.join(cache, "sheets"))
    status, s, peak, _, err = run([bin_, "--stats", "--cache-size", "1", "--cache-dir", cache] + base, work)
    kept = sorted(os.listdir(elsewhere)) == ["a.sheet", "b.tmp"]
    row("PAK, cache sheets/ a link elsewhere", status, s, peak, "warned, nothing there written or removed",
        "symbolic link" in err and kept and read(os.path.join(work, "o.pak")) == plain)
    os.unlink(os.path.join(cache, "sheets"))
    subprocess.run([bin_, "--cache-dir", cache] + base, cwd=work, check=True, capture_output=True)
    entries = os.listdir(os.path.join(cache, "sheets"))
    for e in entries:
        os.unlink(os.path.join(cache, "sheets", e))
        os.mkfifo(os.path.join(cache, "sheets", e))
    status, s, peak, _, err = run(["timeout", "10", bin_, "--stats", "--cache-dir", cache] + base, work)
    row("PAK, cache entries FIFOs", status, s, peak, "misses at once, pak of --no-cache",
        status == "exit 0" and s < 1 and "2 damaged" in cache_stats(err) and
        read(os.path.join(work, "o.pak")) == plain)
    # Another user's cache, as root can arrange it.
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        row("PAK, cache folder of another user", "skipped: needs root and setpriv", 0, 0, "-", True)
        return
    shared = os.path.join(work, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    os.chmod(work, 0o755)
    for n in ("s.png", "t.png", "x.dat"):
        shutil.copy(os.path.join(work, n), shared)
    subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", bin_, "--cache-dir",
                    os.path.join(shared, "cache"), "QUIET", "PAK", "nobody.pak", "x.dat"], cwd=shared, check=True,
                   capture_output=True)
    status, s, peak, _, err = run([bin_, "--stats", "--cache-dir", os.path.join(shared, "cache")] + base, shared)
    row("PAK, cache folder filled by nobody", status, s, peak, "warned, not used, pak of --no-cache",
        "owned by another user" in err and read(os.path.join(shared, "o.pak")) == plain)


def case_names(bin_, work):
    write_pack(work)
    red = "red\x1b[31mX"
    with open(os.path.join(work, "r.dat"), "w") as f:
        f.write("obj=good\nname=%s\n---\nobj=menu\nname=%s\nimage[0]=%s.0\n" % (red, red, red))
    status, s, peak, _, err = run([bin_, "QUIET", "PAK", "r.pak", "r.dat"], work,
                                  stdout_path=os.path.join(work, "out.txt"))
    printed = read(os.path.join(work, "out.txt")) + err.encode()
    row("PAK, names holding ESC [31m", status, s, peak, "no control character printed",
        b"\x1b" not in printed and b"red\\x1B[31mX" in printed)
    status, s, peak, _, err = run([bin_, "--no-cache", "QUIET", "PAK", "nodir/x.pak", "x.dat"], work,
                                  stdout_path=os.path.join(work, "out.txt"))
    text = read(os.path.join(work, "out.txt")).decode()
    row("PAK nodir/x.pak", status, s, peak, "error names the system's reason",
        "cannot create destination file nodir/x.pak: No such file or directory" in text)
    for c, fmt in ((";", "make"), (";", "ninja"), ("\t", "make"), ("*", "ninja")):
        target = "a%sb.pak" % c
        status, s, peak, _, err = run([bin_, "--no-cache", "--depfile", "d.d", "--depfile-format", fmt, "QUIET",
                                       "PAK", target, "x.dat"], work)
        row("--depfile-format %s, pak named a%sb" % (fmt, repr(c)[1:-1]), status, s, peak,
            "refused before anything is written", status.startswith("exit 3") and "cannot read the name" in err and
            not os.path.exists(os.path.join(work, target)) and not os.path.exists(os.path.join(work, "d.d")))


CASES = {
    "dump": lambda b, w: [case_dump(b, w, 100000)],
    "dump-deep": lambda b, w: [case_dump(b, w, 1000000)],
    "keys-shared-100k": lambda b, w: case_keys(b, w, 100000, True),
    "keys-shared-300k": lambda b, w: case_keys(b, w, 300000, True),
    "keys-1m": lambda b, w: case_keys(b, w, 1000000, False),
    "sheet-claim": lambda b, w: case_sheets(b, w, "PAK 16384^2 interlaced sheet (50 KB)",
                                            [("claim.png", 16384, 16384, "--interlaced")], expect_refusal=True),
    "sheet-near-limit": lambda b, w: case_sheets(b, w, "PAK 13376^2 interlaced checkerboard",
                                                 [("a.png", 13376, 13376, "--interlaced")]),
    "sheets-three": lambda b, w: case_sheets(b, w, "PAK 3 near-limit sheets, one object",
                                             [("a.png", 13376, 13376, "--interlaced"),
                                              ("b.png", 13376, 13376, "--interlaced"), ("c.png", 13376, 13376)]),
    "endless": case_endless,
    "same-names": lambda b, w: case_same_names(b, w, 65535),
    "interrupts": lambda b, w: case_interrupts(b, w, 90),
    "special-files": case_special_files,
    "cache": case_cache,
    "names": case_names,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--work", default=None, help="folder for the scratch folders (default: the system's)")
    args = parser.parse_args()
    paksmith = os.path.abspath(os.path.join(args.build, "paksmith"))
    if not os.path.exists("/usr/bin/time"):
        sys.exit("hostile_report: needs GNU time as /usr/bin/time (scripts/setup.sh bench installs it)")
    names = args.only.split(",") if args.only else list(CASES)
    print("%-38s %-44s %8s %9s  %-46s %s" % ("input", "outcome", "seconds", "peak MiB", "goal", "holds"))
    for name in names:
        work = tempfile.mkdtemp(prefix="paksmith-hostile-", dir=args.work)
        try:
            CASES[name](paksmith, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
