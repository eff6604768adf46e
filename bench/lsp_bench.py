#!/usr/bin/env python3
"""The language server's edit-to-diagnostics time on a generated workspace.

    lsp_bench.py --build BUILD [--objects 2000] [--edits 200] [--goal-ms 30]

Generates a pack of about --objects objects with gen_pack.py (kept in
BUILD/bench/lsp-<n>/), starts `paksmith LSP` on it, opens one definition
file and waits for the first check of the whole workspace (every sheet
decoded once). Then each round changes that file, alternately planting a
misspelled key and taking it out again, and times from the moment the change
is written to the server until the diagnostics of that file's new version
arrive, with a finding or without as the edit requires. Prints the first
check's time and the median, 90th percentile and largest time of an edit
against the goal.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lsp"))
import lsp_client  # noqa: E402
from lsp_client import uri  # noqa: E402

# Objects of gen_pack.py's bench profile at scale 1 with 64-pixel tiles.
OBJECTS_AT_SCALE_1 = 4410


def count_objects(pack):
    n = 0
    for name in os.listdir(pack):
        if name.endswith(".dat"):
            with open(os.path.join(pack, name), encoding="utf-8", errors="replace") as f:
                n += sum(1 for line in f if line.startswith("obj="))
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--objects", type=int, default=2000)
    ap.add_argument("--edits", type=int, default=200)
    ap.add_argument("--goal-ms", type=float, default=30.0)
    a = ap.parse_args()
    paksmith = os.path.abspath(os.path.join(a.build, "paksmith"))
    pack = os.path.abspath(os.path.join(a.build, "bench", "lsp-%d" % a.objects))
    if not os.path.exists(os.path.join(pack, "MANIFEST")):
        scale = a.objects / OBJECTS_AT_SCALE_1
        subprocess.run([sys.executable, os.path.join(HERE, "gen_pack.py"), pack, "--scale", "%.4f" % scale],
                       check=True, stdout=subprocess.DEVNULL)
    objects = count_objects(pack)
    files = sorted(n for n in os.listdir(pack) if n.endswith(".dat"))
    # A file of vehicles: its objects refer to goods and ways of other files.
    target = next((os.path.join(pack, n) for n in files if "vehicle" in n), os.path.join(pack, files[0]))
    with open(target, encoding="utf-8") as f:
        text = f.read()
    first_key = text.split("\n").index(next(l for l in text.split("\n") if l.startswith("name=")))

    client = lsp_client.Client(paksmith, pack, extra_args=["--no-cache"])
    try:
        start = time.monotonic()
        client.initialize()
        client.open(target, text)
        client.diagnostics(target, timeout=600)
        first = time.monotonic() - start
        times = []
        lines = text.split("\n")
        for i in range(a.edits):
            version = i + 2
            planted = i % 2 == 0
            edited = list(lines)
            if planted:
                edited.insert(first_key + 1, "colour_of_the_day=%d" % i)
            started = time.monotonic()
            client.change(target, version, "\n".join(edited))
            while True:
                d = client.diagnostics(target, timeout=60)
                last = next(m for m in reversed(client.notifications)
                            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri(target))
                if last["params"].get("version") == version:
                    break
                client.notifications.clear()
            times.append(time.monotonic() - started)
            assert bool(d) == planted, "the edit's finding: %r" % d
            client.notifications.clear()
        client.shutdown()
    finally:
        client.kill()
    ms = sorted(t * 1000 for t in times)
    median = statistics.median(ms)
    p90 = ms[int(len(ms) * 0.9) - 1]
    print("language server: %d objects in %d files, edits of %s" % (objects, len(files), os.path.basename(target)))
    print("  first check of the workspace (sheets decoded): %.0f ms" % (first * 1000))
    print("  edit to diagnostics over %d edits: median %.1f ms, 90%% %.1f ms, largest %.1f ms" %
          (len(ms), median, p90, ms[-1]))
    held = median <= a.goal_ms
    print("  goal: median within %.0f ms: %s" % (a.goal_ms, "holds" if held else "MISSED"))
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
