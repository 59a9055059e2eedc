#!/usr/bin/env python3
# bench/summarize.py: turns the RESULT lines of tovra_bench into the table and the goals.
# Arguments: the results file, then the sizes of FileEntry and FolderNode in the 32-bit
# and in the 64-bit build (used only when the 32-bit build could not be measured).
import re
import statistics
import sys
from collections import defaultdict

GIB = 1 << 30


def load(path):
    """The samples, the first header line, and which build ("32-bit", "64-bit") gave each
    (figure, size): every run of tovra_bench names its build before its results."""
    samples = defaultdict(list)
    builds = defaultdict(set)
    header = None
    build = "?"
    with open(path) as f:
        for line in f:
            if line.startswith("tovra_bench:"):
                header = header or line.strip()
                match = re.search(r"(\d+)-bit build", line)
                build = match.group(1) + "-bit" if match else "?"
            if not line.startswith("RESULT "):
                continue
            _, figure, size, series, value = line.split()
            samples[(figure, int(size), series)].append(float(value))
            builds[(figure, int(size))].add(build)
    return samples, header, builds


def stats(values):
    return min(values), statistics.median(values)


def main():
    path = sys.argv[1]
    entry32, node32, entry64, node64 = (int(x) for x in sys.argv[2:6])
    samples, header, builds = load(path)
    sizes = sorted({size for (figure, size, _) in samples if figure == "scan"})
    rows = []
    goals = []

    def build_of(figure, size):
        return ", ".join(sorted(builds[(figure, size)])) or "?"

    def row(figure, size, tovra, floor, source):
        tmin, tmed = stats(tovra)
        fmin, fmed = stats(floor)
        rows.append((figure, size, "%.3f / %.3f" % (tmin, tmed), "%.3f / %.3f" % (fmin, fmed), tmin / fmin, tmed / fmed, source))
        return tmin / fmin, tmed / fmed

    every = set().union(*builds.values()) if builds else set()
    print()
    print("Tovra benchmark: %s" % (header or "?"))
    if every == {"32-bit"}:
        print("Every figure comes from the 32-bit build, the product, running under Wine on this machine.")
    elif every == {"64-bit"}:
        print("Every figure comes from the 64-bit twin of the product running under Wine: this machine does")
        print("not run 32-bit code, so the 32-bit memory figure is computed from the twin's.")
    else:
        print("Figures from more than one build; the build column says which.")
    print("Times in seconds, minimum / median of the repetitions.")
    print()
    for size in sizes:
        floors = [samples[("scan", size, s)] for s in ("floor_findex", "floor_dirinfo") if samples[("scan", size, s)]]
        # The floor is the faster of the two enumeration calls, repetition by repetition.
        floor = [min(values) for values in zip(*floors)]
        ratio_min, ratio_med = row("1-2 scan+sort", size, samples[("scan", size, "tovra_pass")], floor, build_of("scan", size))
        if size >= 100000:
            goals.append(("scan and sort within 1.15 x floor at %d files" % size, ratio_med <= 1.15,
                          "median ratio %.2f (minimum ratio %.2f)" % (ratio_med, ratio_min)))
        limited = samples[("scan", size, "tovra_pass_limits")]
        if limited:
            plain = samples[("scan", size, "tovra_pass")]
            ratio_min, ratio_med = row("1-2 with limits", size, limited, plain, build_of("scan", size))
            if size >= 1000000:
                goals.append(("a pass with both limits within 1.1 x the same pass without at %d files" % size,
                              ratio_med <= 1.1, "median ratio %.2f (minimum ratio %.2f)" % (ratio_med, ratio_min)))
    deletion = samples[("delete", 10000, "pass")]
    if deletion:
        ratio_min, ratio_med = row("3 delete", 10000, deletion, samples[("delete", 10000, "floor")], build_of("delete", 10000))
        deleted = samples[("delete", 10000, "pass_deleted")] + samples[("delete", 10000, "floor_deleted")]
        goals.append(("deleting within 2 x floor, log lines included", ratio_med <= 2,
                      "median ratio %.2f; files deleted per run: %s" % (ratio_med, sorted(set(int(d) for d in deleted)))))
    # The floor of a report: the text it showed, put into the same control in one call.
    for size in sorted({size for (figure, size, series) in samples if figure == "report" and series == "fill"}):
        ratio_min, ratio_med = row("4 report total", size, samples[("report", size, "total")],
                                   samples[("report", size, "fill")], build_of("report", size))
        first_line = samples[("report", size, "first_line")]
        if size >= 100000:
            goals.append(("report of %d candidates within 3 x the control's own fill" % size, ratio_med <= 3,
                          "median ratio %.2f (minimum ratio %.2f)" % (ratio_med, ratio_min)))
        goals.append(("report of %d candidates shows its first lines within 0.5 s" % size, max(first_line) <= 0.5,
                      "slowest first line %.3f s" % max(first_line)))
    report_total = samples[("report", 20000, "total")]
    if report_total:
        first = samples[("report", 20000, "first_2000")]
        last = samples[("report", 20000, "last_2000")]
        row("4 last/first 2000", 20000, last, first, build_of("report", 20000))
        whole = all(w == 1 for size in (20000, 100000) for w in samples[("report", size, "whole")])
        lines = sorted(set(int(x) for x in samples[("report", 20000, "lines")]))
        ratio = statistics.median(last) / statistics.median(first)
        goals.append(("report shows its first 4,000 lines and its last 1,000 as sent", whole, "%s lines per run" % lines))
        goals.append(("last 2,000 report lines cost at most 1.5 x the first 2,000", ratio <= 1.5,
                      "median last %.3f s, median first %.3f s, ratio %.2f" % (statistics.median(last), statistics.median(first), ratio)))

    print("%-20s %9s  %-19s %-19s %-17s %s" % ("figure", "size", "Tovra (min / med)", "floor (min / med)", "ratio (min / med)", "build"))
    for figure, size, tovra, floor, rmin, rmed, source in rows:
        ratio = "-" if rmin is None else "%.2f / %.2f" % (rmin, rmed)
        print("%-20s %9d  %-19s %-19s %-17s %s" % (figure, size, tovra, floor, ratio, source))
    print("(floor of 1-2: the faster of FindFirstFileExW with large fetches and the directory-information")
    print(" query, counting files only; floor of 3: DeleteFileW over the same files in the same order;")
    print(" floor of 4: the text the report showed, put into the same control in one call;")
    print(" 'floor' of the last/first row: the time of the first 2,000 lines of the same report; 'floor' of")
    print(" 1-2 with limits: the same pass without the limits of age and size)")

    print()
    print("Where the time goes (minimum over repetitions, seconds):")
    for size in sizes:
        parts = []
        for figure, series in (("scan", "reader_only"), ("stages", "walk"), ("stages", "sort"),
                               ("stages", "release"), ("stages", "match_only")):
            if samples[(figure, size, series)]:
                parts.append("%s %.3f" % (series, min(samples[(figure, size, series)])))
        print("  %9d files: %s" % (size, ", ".join(parts)))
    if samples[("delete", 10000, "pass-nolog")]:
        print("  deletion of 10000 files with the log switched off: %.3f / %.3f" % stats(samples[("delete", 10000, "pass-nolog")]))
    if samples[("delete", 10000, "listed")]:
        print("  the checked deletions of those files alone, without the pass: %.3f / %.3f" % stats(samples[("delete", 10000, "listed")]))

    print()
    # Wine does not keep the peak of the private bytes (it barely moves), while the peak working
    # set follows every page the pass touches: the list is written whole, so it is resident.
    print("Memory of a real pass (peak working set minus the working set before the pass):")
    per = []
    for size in sizes:
        peak = samples[("mem", size, "peak_pagefile_delta")]
        ws = samples[("mem", size, "peak_workingset_delta")]
        count = samples[("mem", size, "candidates")]
        if not ws or not count:
            continue
        candidates = count[0]
        per.append((size, candidates, max(ws) / candidates, max(ws), build_of("mem", size)))
        print("  %9d candidates, %s build: peak %8.1f MiB working set, %6.1f bytes per candidate (private bytes as Wine reports them: %.1f MiB)"
              % (candidates, build_of("mem", size), max(ws) / 1048576, max(ws) / candidates, max(peak) / 1048576 if peak else 0))
    # The store's own cost: a record, its place in the order and the exact name, nothing of a
    # fixed width. The peak working set of a pass counts every page it touched.
    def per_candidate_goal(figure, size, label):
        ws = samples[(figure, size, "peak_workingset_delta")]
        count = samples[(figure, size, "candidates")]
        names = samples[(figure, size, "name_bytes")]
        if not ws or not count or not names or not count[0]:
            return
        bytes_per = max(ws) / count[0]
        goals.append(("bytes per candidate at most 48 + the name's UTF-16 bytes, %s" % label, bytes_per <= 48 + names[0],
                      "%.1f bytes per candidate, names of %.1f bytes on average (limit %.1f), %s build"
                      % (bytes_per, names[0], 48 + names[0], build_of(figure, size))))
    for size in sizes:
        per_candidate_goal("mem", size, "tree of %d" % size)
    for size in sorted({size for (figure, size, _) in samples if figure == "names"}):
        per_candidate_goal("names", size, "%d recording names" % size)
    for size in sorted({size for (figure, size, _) in samples if figure == "millions"}):
        status = samples[("millions", size, "status")]
        count = samples[("millions", size, "candidates")]
        seconds = samples[("millions", size, "seconds")]
        ws = samples[("millions", size, "peak_workingset_delta")]
        held = bool(status) and status[0] == 0 and bool(count) and int(count[0]) == size
        goals.append(("a tree of %d matching files is listed, sorted and passed" % size, held,
                      "pass status %d, %d candidates, %.1f s, peak working set %.1f MiB, %s build"
                      % (status[0] if status else -99, count[0] if count else 0, seconds[0] if seconds else 0,
                         max(ws) / 1048576 if ws else 0, build_of("millions", size))))

    if per:
        # Linear: the cost of a candidate does not grow with their number (a fixed start-up
        # share makes the smallest tree look dearer).
        linear = all(later[2] <= 1.25 * earlier[2] for earlier, later in zip(per, per[1:]))
        goals.append(("memory grows linearly with the candidates", linear,
                      "bytes per candidate: " + ", ".join("%.0f" % entry[2] for entry in per)))
        size, candidates, per_candidate, peak_bytes, source = per[-1]
        goal = "a 1,000,000-file pass of the 32-bit build stays within 1 GiB"
        if source == "32-bit" and size == 1000000:
            goals.append((goal, peak_bytes <= GIB, "measured %.1f MiB (peak working set, %d candidates)"
                          % (peak_bytes / 1048576, candidates)))
        elif source == "32-bit":
            extrapolated = per_candidate * 1000000
            print("  32-bit extrapolation: 1,000,000 x %.0f bytes per candidate measured at %d = %.1f MiB"
                  % (per_candidate, candidates, extrapolated / 1048576))
            goals.append((goal, extrapolated <= GIB, "extrapolated %.1f MiB from the 32-bit build's %d candidates"
                          % (extrapolated / 1048576, candidates)))
        else:
            scale = (entry32 + 4.0) / (entry64 + 4.0)
            projected = per_candidate * scale * 1000000
            print("  32-bit projection: P32(1,000,000) = 1,000,000 x (bytes per candidate at %d, 64-bit) x (E32 + 4) / (E64 + 4)" % candidates)
            print("    with E32 = sizeof(FileEntry) = %d and E64 = %d bytes (FolderNode %d / %d), 4 = one Order index:"
                  % (entry32, entry64, node32, node64))
            print("    %.0f x %.0f x %d / %d = %.1f MiB" % (1000000, per_candidate, entry32 + 4, entry64 + 4, projected / 1048576))
            goals.append((goal, projected <= GIB, "projected %.1f MiB from the 64-bit twin" % (projected / 1048576)))

    print()
    print("Memory of the test report (peak working set while it is full, minus the working set before it opened):")
    for size in sorted({size for (figure, size, series) in samples if figure == "report" and series == "peak_workingset_delta"}):
        held = samples[("report", size, "peak_workingset_delta")]
        text = samples[("report", size, "text_bytes")]
        print("  %9d candidates, %s build: %8.1f MiB, %6.0f bytes per candidate (%.1f MiB of report text sent)"
              % (size, build_of("report", size), max(held) / 1048576, max(held) / size, max(text) / 1048576))
    alive = samples[("report", 100000, "alive_after_close")]
    if samples[("report", 100000, "candidates")] or alive:
        goals.append(("a report of 100,000 candidates opens, fills and closes, the program still running", bool(alive),
                      "%s" % ("closed, program running" if alive else "the benchmark program did not survive it")))

    print()
    print("Goals:")
    for text, held, detail in goals:
        print("  [%s] %s: %s" % ("holds" if held else "MISSED", text, detail))


if __name__ == "__main__":
    main()
