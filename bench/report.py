#!/usr/bin/env python3
"""The tables of bench/README.md from the measurements bench/run.sh collects:
   bench/report.py WORK/measurements.tsv"""
import csv, sys
path = sys.argv[1]
rows = list(csv.DictReader(open(path), delimiter="\t"))
by = {(r["rows"], r["name"]): r for r in rows}
def anchor(name):
    if name == "spss": return "pspp"
    if name in ("xls", "xlsx", "wks", "quattro", "sylk", "dif"): return "libxlsxwriter"
    return "sqlite3-csv"
anchors = {"sqlite3-csv", "pspp", "libxlsxwriter"}
print("| rows | what | median s | cpu s | rows/s | MB/s | peak RSS MiB | yardstick | time ratio | cpu ratio | speed ratio |")
print("|---:|---|---:|---:|---:|---:|---:|---|---:|---:|---:|")
for r in rows:
    t = float(r["median_s"])
    n = int(r["rows"])
    line = [r["rows"], r["name"], "%.2f" % t, "%.2f" % float(r["cpu_s"]), "{:,.0f}".format(n / t),
            "%.1f" % (int(r["bytes"]) / t / 1e6), "%.1f" % (int(r["peak_kib"]) / 1024)]
    if r["name"] in anchors:
        line += ["-", "-", "-", "-"]
    else:
        a = by.get((r["rows"], anchor(r["name"])))
        ta = float(a["median_s"])
        line += [a["name"], "%.2f" % (t / ta), "%.2f" % (float(r["cpu_s"]) / float(a["cpu_s"])),
                 "%.2f" % (ta / t)]
    print("| " + " | ".join(line) + " |")
counts = sorted({int(r["rows"]) for r in rows})
if len(counts) >= 2:
    lo, hi = str(counts[0]), str(counts[-1])
    print()
    print("| what | peak RSS at %s KiB | at %s KiB | growth |" % ("{:,}".format(int(lo)), "{:,}".format(int(hi))))
    print("|---|---:|---:|---:|")
    for r in rows:
        if r["rows"] != hi or (lo, r["name"]) not in by: continue
        a, b = int(by[(lo, r["name"])]["peak_kib"]), int(r["peak_kib"])
        print("| %s | %s | %s | %+.1f %% |" % (r["name"], "{:,}".format(a), "{:,}".format(b), (b / a - 1) * 100))
for n in counts:
    on, off = by.get((str(n), "csv+progress")), by.get((str(n), "csv-pty")) or by.get((str(n), "csv"))
    if on and off:
        print()
        print("Progress on/off at %s rows (%s): %.2f s / %.2f s median (%+.1f %%), cpu %.2f s / %.2f s (%+.1f %%)" % (
            "{:,}".format(n), "both under a pseudo-terminal" if off["name"] == "csv-pty" else "against csv", float(on["median_s"]), float(off["median_s"]),
            (float(on["median_s"]) / float(off["median_s"]) - 1) * 100,
            float(on["cpu_s"]), float(off["cpu_s"]), (float(on["cpu_s"]) / float(off["cpu_s"]) - 1) * 100))
