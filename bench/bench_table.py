#!/usr/bin/env python3
"""Prints one table of benchmark results from Google Benchmark JSON files.

Benchmarks are named <job>/<system|anchor>/<size>[/...]; each system run is paired with the anchor
run of the same job and size, measured in the same binary and run. Times are wall-clock times per
iteration (the median when a benchmark was repeated). The goals of each job are kept below.

Usage: bench_table.py FILE.json...   (exit status 0 whether or not the goals are met)
"""
import json
import sys


class Ratio:
    """system / anchor at most `limit` at the given sizes."""

    def __init__(self, limit, sizes):
        self.limit, self.sizes = limit, sizes

    def text(self):
        return "ratio <= %g" % self.limit

    def met(self, row, rows):
        return None if row["ratio"] is None else row["ratio"] <= self.limit


class Flat:
    """the ratio at the given sizes within `within` (a fraction) of the ratio at size `base`."""

    def __init__(self, base, within, sizes):
        self.base, self.within, self.sizes = base, within, sizes

    def text(self):
        return "ratio within %d%% of %s's" % (round(self.within * 100), Size(self.base))

    def met(self, row, rows):
        base = rows.get((row["job"], self.base))
        if row["ratio"] is None or base is None or base["ratio"] is None:
            return None
        return row["ratio"] <= base["ratio"] * (1 + self.within)


class Time:
    """system time per iteration at most `limit` seconds, at every size unless sizes are given."""

    def __init__(self, limit, sizes=None):
        self.limit, self.sizes = limit, sizes

    def text(self):
        return "system <= %s" % Seconds(self.limit)

    def met(self, row, rows):
        return row["system"] <= self.limit


class Peak:
    """the counter peak_MB of the system run at most `limit` MB."""

    def __init__(self, limit, sizes):
        self.limit, self.sizes = limit, sizes

    def text(self):
        return "peak <= %g MB" % self.limit

    def met(self, row, rows):
        return None if row["peak"] is None else row["peak"] <= self.limit


GOALS = {
    "parts_search": [Ratio(2, [100000])],
    "parts_first_row": [Time(50e-3, [150000])],
    "symbols_search": [Ratio(1.5, [20000, 200000])],
    "cache_build": [Ratio(3, [1000000]), Flat(10000, 0.25, [1000000]), Peak(240, [1000000])],
    "cache_lookup_partition": [Time(0.5e-6)],
    "cache_lookup_any": [Time(2e-6)],
    "pg_parts_search": [Ratio(2, [100000])],
    "pg_parts_search_mostly_ascending": [Ratio(2, [100000])],
    "pg_parts_first_row": [Time(50e-3, [100000])],
    "pg_cache_build": [Ratio(3, [1000000])],
}

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def Seconds(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % (value / 1e-9)


def Size(value):
    return "{:,}".format(value)


def Read(paths):
    """Gives {(job, kind, size): {"time": seconds, "peak": MB or None}}, medians preferred."""
    runs, medians = {}, {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for bench in data.get("benchmarks", []):
            parts = bench.get("run_name", bench["name"]).split("/")
            if len(parts) < 3 or parts[1] not in ("system", "anchor") or not parts[2].isdigit():
                continue
            if bench.get("error_occurred"):
                continue
            key = (parts[0], parts[1], int(parts[2]))
            run = {
                "time": bench["real_time"] * UNITS[bench.get("time_unit", "ns")],
                "peak": bench.get("peak_MB"),
            }
            if bench.get("run_type") == "aggregate":
                if bench.get("aggregate_name") == "median":
                    medians[key] = run
            else:
                runs.setdefault(key, run)
    runs.update(medians)
    return runs


def Rows(runs):
    rows = {}
    for (job, kind, size), run in runs.items():
        if kind != "system":
            continue
        anchor = runs.get((job, "anchor", size))
        rows[(job, size)] = {
            "job": job,
            "size": size,
            "system": run["time"],
            "anchor": anchor["time"] if anchor else None,
            "ratio": run["time"] / anchor["time"] if anchor and anchor["time"] > 0 else None,
            "peak": run["peak"],
        }
    return rows


def Goals(row, rows):
    texts = []
    for goal in GOALS.get(row["job"], []):
        if goal.sizes is not None and row["size"] not in goal.sizes:
            continue
        met = goal.met(row, rows)
        texts.append("%s: %s" % (goal.text(), {True: "met", False: "NOT MET", None: "?"}[met]))
    return "; ".join(texts)


def main(paths):
    rows = Rows(Read(paths))
    header = ["job", "size", "system", "anchor", "ratio", "peak", "goal"]
    table = [header]
    for key in sorted(rows, key=lambda k: (list(GOALS).index(k[0]) if k[0] in GOALS else len(GOALS), k)):
        row = rows[key]
        table.append([
            row["job"],
            Size(row["size"]),
            Seconds(row["system"]),
            Seconds(row["anchor"]) if row["anchor"] is not None else "-",
            "%.2f" % row["ratio"] if row["ratio"] is not None else "-",
            "%.3g MB" % row["peak"] if row["peak"] is not None else "",
            Goals(row, rows),
        ])
    widths = [max(len(line[c]) for line in table) for c in range(len(header))]
    for n, line in enumerate(table):
        print("| " + " | ".join(cell.ljust(widths[c]) for c, cell in enumerate(line)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
