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
