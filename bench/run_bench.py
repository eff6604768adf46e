#!/usr/bin/env python3
"""Measures the compiler against the decoding floor on generated packs.

    run_bench.py --build DIR [--work DIR] [--runs N] [--scales 1,4] [--tiles 64,128]
                 [--job-counts 1,2,4,8,default]

For every tile size and scale it generates the pack (bench/gen_pack.py, kept
between runs while the generator and its arguments stay the same), then runs
`paksmith -j J PAK` for every job count J, `inflate_limit` on as many threads
for every J but 1 (reading and inflating the sheets, nothing else: the limit
of a compile on J threads), `decode_floor`, `paksmith CHECK`
and `paksmith SHOW` of the compiled pak in turn, N times each after one
warm-up run of each, and prints the medians, the ratios PAK / floor, the times
of CHECK and SHOW beside PAK's (CHECK must find the pack clean), the peak memory, the output size, the speed-up over one job, the
growth from the smallest to the largest scale and the decodes per distinct
sheet, followed by the goals and whether they hold. `paksmith DECOMPILE` of
the compiled pak runs with every job count beside PAK with the same, and the
folder it writes must compile back to the same pak. The floor decodes on one
core, so the ratios show what the cores bring. "default" is the program's own
choice, one job per core it may run on. Peak memory is the program's maximum
resident set size, as /usr/bin/time reports it.

The cache of encoded sheets is measured at the largest scale: a compile with
`--no-cache` (the PAK of the main table, which never uses the cache), a cold
compile with the cache on (its folder emptied before each run) and warm ones
(the cache filled, one definition file changed before each run) with the
default number of jobs and with `-j 1`, and a warm one after touching nothing,
alternately, beside the time to write the pak's bytes (held in memory) to a
new file, which no compile that writes them can beat;
then the cache's size on disk beside the pak's image data (its IMG nodes with
their headers). The cache folder is the work directory's `cache`; the user's
own cache is never touched.
"""

import argparse
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20


def run(argv, cwd, env=None, keep_stdout=False):
    """Runs a program; returns (seconds, peak RSS in bytes, stderr text, stdout
    text when `keep_stdout`, else ""). The
    program is started through /usr/bin/time, whose own memory is small, since
    a child forked from this Python process would count Python's memory as its
    peak."""
    with tempfile.NamedTemporaryFile(mode="r") as rss:
        wrapped = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv if os.path.exists("/usr/bin/time") else argv
        start = time.perf_counter()
        proc = subprocess.run(wrapped, cwd=cwd, env=env, stdout=subprocess.PIPE if keep_stdout else subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit("run_bench: %s failed with status %d:\n%s" % (" ".join(argv), proc.returncode,
                                                                   proc.stderr.decode()))
        text = rss.read().strip()
        peak = int(text.split()[-1]) * 1024 if text else 0
    return seconds, peak, proc.stderr.decode(), proc.stdout.decode() if keep_stdout else ""


def known_types(paksmith):
    out = subprocess.run([paksmith, "QUIET", "CAPABILITIES"], capture_output=True, text=True, check=True).stdout
    return [line.strip() for line in out.splitlines() if line.startswith("   ")]


def ensure_pack(work, tile, scale, seed, types, jobs):
    pack = os.path.join(work, "pack%d-s%g" % (tile, scale))
    with open(os.path.join(HERE, "gen_pack.py"), "rb") as f:
        generator = hashlib.sha256(f.read()).hexdigest()
    stamp = {"generator": generator, "tile": tile, "scale": scale, "seed": seed, "types": sorted(types)}
    stamp_path = os.path.join(pack, "STAMP")
    if os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if json.load(f) == stamp:
                return pack
    subprocess.run(["rm", "-rf", pack], check=True)
    print("generating %s ..." % pack, flush=True)
    out = subprocess.run([sys.executable, os.path.join(HERE, "gen_pack.py"), pack, "--tile", str(tile),
                          "--scale", str(scale), "--seed", str(seed), "--types", ",".join(types),
                          "--jobs", str(jobs)], capture_output=True, text=True, check=True).stdout
    stamp["summary"] = out.strip()
    with open(os.path.join(pack, "SUMMARY"), "w") as f:
        f.write(out)
    with open(stamp_path, "w") as f:
        json.dump({k: v for k, v in stamp.items() if k != "summary"}, f)
    return pack


def pack_counts(pack):
    """Objects and sheets, from the generator's summary line."""
    with open(os.path.join(pack, "SUMMARY")) as f:
        words = f.read().split()
    return int(words[1]), int(words[words.index("sheets,") - 1])


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def measure(build, work, pack, tile, runs, job_counts):
    """Times the floor and PAK with every job count, in turn. Also checks that
    every job count writes the same pak."""
    paksmith = os.path.join(build, "paksmith")
    floor = os.path.join(build, "decode_floor")
    limit = os.path.join(build, "inflate_limit")
    out = os.path.join(work, "out%d.pak" % tile)
    command = "PAK" if tile == 64 else "PAK%d" % tile
    env = dict(os.environ)
    env.pop("PAKSMITH_JOBS", None)
    floor_cmd = [floor, "--tile", str(tile), pack]

    def limit_cmd(jobs):
        # On as many threads as the compile of that job count.
        return [limit] + ([] if jobs == "default" else ["--threads", jobs]) + [pack]

    limit_jobs = [j for j in job_counts if j != "1"]
    check_cmd = [paksmith, "QUIET", "CHECK" if tile == 64 else "CHECK%d" % tile, "./"]
    page = os.path.join(work, "page%d" % tile)
    show_cmd = [paksmith, "QUIET", "SHOW", out, page + "/"]
    folder = os.path.join(work, "decompiled%d" % tile)
    decompile_jobs = list(job_counts)

    def run_decompile(jobs):
        # Like the pak and the page, the previous folder is removed outside the timing.
        subprocess.run(["rm", "-rf", folder], check=True)
        options = [] if jobs == "default" else ["-j", jobs]
        return run([paksmith] + options + ["QUIET", "DECOMPILE", out, folder + "/"], work, env)

    def run_show():
        # Like the pak, the previous page is removed outside the timing.
        subprocess.run(["rm", "-rf", page], check=True)
        return run(show_cmd, pack, env)

    def run_pak(jobs):
        # The previous output is removed first, outside the timing: replacing
        # a large file makes the file system free the old one within the
        # compiler's rename, a cost of the file system (about 0.3 s for 600 MB
        # here), not of compiling.
        if os.path.exists(out):
            os.unlink(out)
        options = [] if jobs == "default" else ["-j", jobs]
        return run([paksmith, "--no-cache", "--stats"] + options + ["QUIET", command, out, "./"], pack, env)

    digests = {}
    for jobs in job_counts:
        run_pak(jobs)
        digests[jobs] = sha256_of(out)
    if len(set(digests.values())) != 1:
        sys.exit("run_bench: the job counts wrote different paks: %s" % digests)
    run(floor_cmd, pack)
    for jobs in limit_jobs:
        run(limit_cmd(jobs), pack)
    run(check_cmd, pack)
    run_show()
    # The decompiled folder must compile back to the same pak, with the tile
    # size its Makefile names.
    run_decompile("default")
    with open(os.path.join(folder, "Makefile")) as f:
        word = f.read().split("QUIET ")[1].split()[0]
    back = os.path.join(work, "back%d.pak" % tile)
    run([paksmith, "QUIET", word, back, "./"], folder)
    if sha256_of(back) != sha256_of(out):
        sys.exit("run_bench: the decompiled folder of %s compiles to another pak" % out)
    os.unlink(back)
    pak = {jobs: [] for jobs in job_counts}
    dec = {jobs: [] for jobs in decompile_jobs}
    lim = {jobs: [] for jobs in limit_jobs}
    flo, chk, shw = [], [], []
    for _ in range(runs):
        for jobs in job_counts:
            pak[jobs].append(run_pak(jobs))
            if jobs in lim:
                lim[jobs].append(run(limit_cmd(jobs), pack))
        for jobs in decompile_jobs:
            dec[jobs].append(run_decompile(jobs))
        flo.append(run(floor_cmd, pack))
        chk.append(run(check_cmd, pack, env, keep_stdout=True))
        shw.append(run_show())
    summary = chk[-1][3].strip().splitlines()[-1] if chk[-1][3].strip() else ""
    result = {"floor": statistics.median(r[0] for r in flo), "floor_rss": max(r[1] for r in flo),
              "check": statistics.median(r[0] for r in chk), "check_clean": summary.startswith("0 errors, 0 warnings"),
              "show": statistics.median(r[0] for r in shw), "show_rss": max(r[1] for r in shw),
              "output": os.path.getsize(out), "jobs": {},
              "decompile": {jobs: statistics.median(r[0] for r in dec[jobs]) for jobs in decompile_jobs}}
    for jobs in job_counts:
        stats = None
        for line in pak[jobs][-1][2].splitlines():
            if line.startswith("sheet cache:"):
                w = line.split()
                stats = (int(w[2]), int(w[5]), int(w[9]), int(w[13]))
        result["jobs"][jobs] = {"pak": statistics.median(r[0] for r in pak[jobs]),
                                "pak_rss": max(r[1] for r in pak[jobs]), "decodes": stats[0],
                                "limit": statistics.median(r[0] for r in lim[jobs]) if jobs in lim else None}
        result["sheets"], result["budget"] = stats[1], stats[3]
    return result


def cores():
    """The cores this process may run on, which is also the compiler's default job count."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def image_data_bytes(path):
    """Bytes of the IMG nodes of a pak file, headers included."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.index(b"\x1a") + 1 + 4
    total = 0
    while at < len(data):
        kind, size = data[at:at + 4], int.from_bytes(data[at + 6:at + 8], "little")
        header = 8
        if size == 0xFFFF:
            size, header = int.from_bytes(data[at + 8:at + 12], "little"), 12
        if kind == b"IMG\0":
            total += header + size
        # Children follow their parent's data, so every node is visited in
        # file order by stepping over headers and data alone.
        at += header + size
    return total


def folder_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files)
    return total


def measure_cache(build, work, pack, tile, runs):
    """Times --no-cache, cold and warm compiles alternately; returns their
    medians, the statistics of the last warm run and the sizes."""
    paksmith = os.path.join(build, "paksmith")
    out = os.path.join(work, "cache-out%d.pak" % tile)
    cache = os.path.join(work, "cache", "tile%d" % tile)
    command = "PAK" if tile == 64 else "PAK%d" % tile
    dats = sorted(f for f in os.listdir(pack) if f.endswith(".dat"))
    edited = os.path.join(pack, dats[0])
    with open(edited, "rb") as f:
        original = f.read()
    # The program's own number of jobs, as an author runs it.
    env = dict(os.environ)
    env.pop("PAKSMITH_JOBS", None)

    def timed(options):
        if os.path.exists(out):
            os.unlink(out)
        return run([paksmith] + options + ["--stats", "QUIET", command, out, "./"], pack, env)

    def cold():
        subprocess.run(["rm", "-rf", cache], check=True)
        return timed(["--cache-dir", cache])

    def warm(n, options=()):
        # One definition file changed, as between an author's two compiles.
        with open(edited, "wb") as f:
            f.write(original + (b"\n# edit %d\n" % n))
        return timed(["--cache-dir", cache] + list(options))

    def untouched():
        # Nothing changed since the last compile, which read the same files.
        return timed(["--cache-dir", cache])

    pak_bytes = []

    def write_pak_bytes():
        # The pak's bytes written in one call to the file each compile
        # writes, the last pak removed first, no flush to the disk. The first
        # such write after a compile took 0.17 s where the next took 0.05 s
        # (152 MB), so the second is timed: the limit is the fast case.
        for _ in range(2):
            if os.path.exists(out):
                os.unlink(out)
            start = time.perf_counter()
            with open(out, "wb") as f:
                f.write(pak_bytes[0])
            seconds = time.perf_counter() - start
        return seconds, 0, ""

    times = {"nocache": [], "cold": [], "warm": [], "warm1": [], "untouched": [], "write": []}
    try:
        timed(["--no-cache"])
        with open(out, "rb") as f:
            pak_bytes.append(f.read())
        cold()
        warm(0)
        for i in range(runs):
            times["nocache"].append(timed(["--no-cache"]))
            times["cold"].append(cold())
            times["warm"].append(warm(2 * i + 1))
            times["warm1"].append(warm(2 * i + 2, ["-j", "1"]))
            times["untouched"].append(untouched())
            times["write"].append(write_pak_bytes())
    finally:
        with open(edited, "wb") as f:
            f.write(original)
    stats = [line for line in times["warm"][-1][2].splitlines() if line.startswith("sheet store:")]
    result = {k: statistics.median(r[0] for r in v) for k, v in times.items()}
    result["warm_rss"] = max(r[1] for r in times["warm"])
    result["warm_stats"] = stats[0] if stats else ""
    result["cache_bytes"] = folder_bytes(cache)
    result["image_bytes"] = image_data_bytes(out)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="directory with paksmith and decode_floor")
    ap.add_argument("--work", default=None, help="directory for packs and outputs (default BUILD/bench)")
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each program (at least 1)")
    ap.add_argument("--scales", default="1,4")
    ap.add_argument("--tiles", default="64,128")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="processes generating the pack")
    ap.add_argument("--job-counts", default="1,2,4,8,default",
                    help="paksmith -j values to measure; 'default' runs without -j")
    a = ap.parse_args()
    if a.runs < 1:
        ap.error("--runs must be at least 1")
    job_counts = a.job_counts.split(",")
    for jobs in job_counts:
        if jobs != "default" and not (jobs.isdigit() and int(jobs) >= 1):
            ap.error("--job-counts takes numbers of at least 1 and 'default'")
    if "1" not in job_counts:
        job_counts.insert(0, "1")
    build = os.path.abspath(a.build)
    work = os.path.abspath(a.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    types = known_types(os.path.join(build, "paksmith"))
    scales = [float(s) for s in a.scales.split(",")]
    tiles = [int(t) for t in a.tiles.split(",")]
    n_cores = cores()

    def label(jobs):
        return "-j %s" % jobs if jobs != "default" else "default (%d)" % n_cores

    def workers(jobs):
        return n_cores if jobs == "default" else int(jobs)

    results = {}
    for tile in tiles:
        for scale in scales:
            pack = ensure_pack(work, tile, scale, a.seed, types, a.jobs)
            print("measuring tile %d, scale %g (%d runs each of %d programs) ..." % (
                tile, scale, a.runs, len(job_counts) + 1), flush=True)
            r = measure(build, work, pack, tile, a.runs, job_counts)
            r["objects"], r["pack_sheets"] = pack_counts(pack)
            if scale == max(scales):
                print("measuring the cache at tile %d, scale %g (%d runs each) ..." % (tile, scale, a.runs),
                      flush=True)
                r["cache"] = measure_cache(build, work, pack, tile, a.runs)
            results[(tile, scale)] = r

    print()
    print("%d cores to run on (%d in the machine), %s; object types: %s" % (
        n_cores, os.cpu_count() or 0, time.strftime("%Y-%m-%d"), ",".join(types)))
    print()
    limit_jobs = [j for j in job_counts if j != "1"]
    columns = ["tile", "scale", "objects", "sheets", "floor s", "CHECK s", "SHOW s"] + ["%s s" % label(j) for j in job_counts] + \
        ["%s / floor" % label(j) for j in job_counts] + \
        ["inflate %s s" % label(j) for j in limit_jobs] + ["%s / inflate" % label(j) for j in limit_jobs] + \
        ["%s peak MiB" % label(j) for j in job_counts] + ["floor peak MiB", "output MiB", "decodes per sheet"]
    print("| " + " | ".join(columns) + " |")
    print("|" + "|".join("---" for _ in columns) + "|")
    for (tile, scale), r in sorted(results.items()):
        j = r["jobs"]
        cells = ["%d" % tile, "%g" % scale, "%d" % r["objects"], "%d" % r["sheets"], "%.2f" % r["floor"],
                 "%.2f" % r["check"], "%.2f" % r["show"]]
        cells += ["%.2f" % j[x]["pak"] for x in job_counts]
        cells += ["%.3f" % (j[x]["pak"] / r["floor"]) for x in job_counts]
        cells += ["%.2f" % j[x]["limit"] for x in limit_jobs]
        cells += ["%.2f" % (j[x]["pak"] / j[x]["limit"]) for x in limit_jobs]
        cells += ["%.0f" % (j[x]["pak_rss"] / MIB) for x in job_counts]
        cells += ["%.0f" % (r["floor_rss"] / MIB), "%.0f" % (r["output"] / MIB),
                  "%.2f" % max(j[x]["decodes"] / r["sheets"] for x in job_counts)]
        print("| " + " | ".join(cells) + " |")
    print()
    print("DECOMPILE of the compiled pak beside PAK of the pack:")
    print()
    print("| tile | scale | " + " | ".join("DECOMPILE %s s | PAK %s s" % (label(j), label(j))
                                           for j in job_counts) + " |")
    print("|" + "|".join("---" for _ in range(2 + 2 * len(job_counts))) + "|")
    for (tile, scale), r in sorted(results.items()):
        print("| %d | %g | " % (tile, scale) + " | ".join(
            "%.2f | %.2f" % (r["decompile"][j], r["jobs"][j]["pak"]) for j in job_counts) + " |")
    print()
    print("Speed-up over -j 1:")
    print()
    print("| tile | scale | " + " | ".join(label(j) for j in job_counts) + " |")
    print("|" + "|".join("---" for _ in range(2 + len(job_counts))) + "|")
    for (tile, scale), r in sorted(results.items()):
        j = r["jobs"]
        print("| %d | %g | " % (tile, scale) +
              " | ".join("%.2f" % (j["1"]["pak"] / j[x]["pak"]) for x in job_counts) + " |")
    print()
    print("The cache of encoded sheets, at the program's own number of jobs:")
    print()
    print("| tile | scale | cache: --no-cache s | cold s | warm s | warm -j 1 s | untouched s | write pak s | floor s "
          "| cold/--no-cache | warm/floor | warm -j 1 / floor | untouched / floor | warm / write | untouched / write "
          "| warm peak MiB | cache MiB | image data MiB | cache/image data |")
    print("|" + "|".join("---" for _ in range(19)) + "|")
    for (tile, scale), r in sorted(results.items()):
        c = r.get("cache")
        if not c:
            continue
        print(("| %d | %g | %.2f | %.2f | %.2f | %.2f | %.3f | %.3f | %.2f | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f "
               "| %.0f | %.0f | %.0f | %.3f |") % (
            tile, scale, c["nocache"], c["cold"], c["warm"], c["warm1"], c["untouched"], c["write"], r["floor"],
            c["cold"] / c["nocache"], c["warm"] / r["floor"], c["warm1"] / r["floor"], c["untouched"] / r["floor"],
            c["warm"] / c["write"], c["untouched"] / c["write"], c["warm_rss"] / MIB, c["cache_bytes"] / MIB,
            c["image_bytes"] / MIB, c["cache_bytes"] / c["image_bytes"]))
    for (tile, scale), r in sorted(results.items()):
        if r.get("cache"):
            print("tile %d, last warm run: %s" % (tile, r["cache"]["warm_stats"]))
    print()
    ok = True
    lo, hi = min(scales), max(scales)
    for tile in tiles:
        small, big = results.get((tile, lo)), results.get((tile, hi))
        one = big["jobs"]["1"]
        limit_growth = 1.1 * hi / lo
        checks = [
            ("-j 1 / floor at scale %g <= 1.15" % hi, one["pak"] / big["floor"] <= 1.15,
             "%.3f" % (one["pak"] / big["floor"])),
        ]
        ratio_goals = {"2": 0.6, "default": 0.12}
        for jobs in job_counts:
            if jobs in ratio_goals:
                ratio = big["jobs"][jobs]["pak"] / big["floor"]
                checks.append(("%s / floor at scale %g <= %g" % (label(jobs), hi, ratio_goals[jobs]),
                               ratio <= ratio_goals[jobs], "%.3f" % ratio))
        if "default" in job_counts:
            d = big["jobs"]["default"]
            checks.append(("default / inflate limit at scale %g <= 1.3" % hi, d["pak"] <= 1.3 * d["limit"],
                           "%.3f" % (d["pak"] / d["limit"])))
        checks.append(("each sheet decoded once", all(
            results[(tile, s)]["jobs"][x]["decodes"] == results[(tile, s)]["sheets"]
            for s in scales for x in job_counts), ""))
        for jobs in job_counts:
            growth = big["jobs"][jobs]["pak"] / small["jobs"][jobs]["pak"] if hi != lo else 1.0
            checks.append(("%s growth %g -> %g <= %.1f x" % (label(jobs), lo, hi, limit_growth),
                           growth <= limit_growth, "%.2f x" % growth))
        memory_limit = big["floor_rss"] + big["budget"] + 64 * MIB
        checks.append(("-j 1 peak <= floor peak + budget + 64 MiB", one["pak_rss"] <= memory_limit,
                       "%.0f <= %.0f MiB" % (one["pak_rss"] / MIB, memory_limit / MIB)))
        for jobs in job_counts:
            if jobs == "1":
                continue
            limit = one["pak_rss"] + 64 * MIB + 16 * MIB * workers(jobs)
            rss = big["jobs"][jobs]["pak_rss"]
            checks.append(("%s peak <= -j 1 peak + 64 MiB + 16 MiB per job" % label(jobs), rss <= limit,
                           "%.0f <= %.0f MiB" % (rss / MIB, limit / MIB)))
        for s in scales:
            r = results[(tile, s)]
            worst = max(job_counts, key=lambda x: r["jobs"][x]["pak_rss"] - r["output"])
            rss = r["jobs"][worst]["pak_rss"]
            checks.append(("peak <= output + 128 MiB at scale %g, every job count" % s,
                           rss <= r["output"] + 128 * MIB,
                           "%s: %.0f <= %.0f MiB" % (label(worst), rss / MIB, (r["output"] + 128 * MIB) / MIB)))
        small_one = small["jobs"]["1"]
        checks.append(("CHECK at scale %g <= PAK -j 1" % lo, small["check"] <= small_one["pak"],
                       "%.2f <= %.2f s" % (small["check"], small_one["pak"])))
        if "default" in job_counts:
            pak_default = small["jobs"]["default"]["pak"]
            checks.append(("SHOW at scale %g <= PAK default" % lo, small["show"] <= pak_default,
                           "%.2f <= %.2f s" % (small["show"], pak_default)))
        for jobs in job_counts:
            for s in scales:
                r = results[(tile, s)]
                checks.append(("DECOMPILE %s at scale %g <= PAK %s" % (label(jobs), s, label(jobs)),
                               r["decompile"][jobs] <= r["jobs"][jobs]["pak"],
                               "%.2f <= %.2f s" % (r["decompile"][jobs], r["jobs"][jobs]["pak"])))
        checks.append(("CHECK finds every pack clean", all(results[(tile, s)]["check_clean"] for s in scales), ""))
        c = big.get("cache")
        if c:
            checks += [
                ("warm cache <= 0.06 x floor", c["warm"] <= 0.06 * big["floor"], "%.3f" % (c["warm"] / big["floor"])),
                ("warm, nothing touched <= 0.06 x floor", c["untouched"] <= 0.06 * big["floor"],
                 "%.3f" % (c["untouched"] / big["floor"])),
                ("warm cache <= 1.5 x writing the pak", c["warm"] <= 1.5 * c["write"],
                 "%.2f" % (c["warm"] / c["write"])),
                ("warm, nothing touched <= 1.5 x writing the pak", c["untouched"] <= 1.5 * c["write"],
                 "%.2f" % (c["untouched"] / c["write"])),
                ("cold cache <= 1.03 x --no-cache", c["cold"] <= 1.03 * c["nocache"],
                 "%.3f" % (c["cold"] / c["nocache"])),
                ("cache size <= 1.05 x image data", c["cache_bytes"] <= 1.05 * c["image_bytes"],
                 "%.3f" % (c["cache_bytes"] / c["image_bytes"])),
            ]
        for name, good, detail in checks:
            ok = ok and good
            print("tile %d: %-52s %s %s" % (tile, name, "yes" if good else "NO ", detail))
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"%d/%g" % k: v for k, v in results.items()}, f, indent=1)
    print("all goals hold" if ok else "some goals do not hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
