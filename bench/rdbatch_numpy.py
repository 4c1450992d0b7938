#!/usr/bin/python3
"""Helpers of bench/rdbatch_vs_numpy: synthetic recordings, and the numpy
reference of qvk-rdbatch's processing.

  rdbatch_numpy.py make REC REF MIB N    a recording of MIB MiB in pulses of N samples
                                         and its transmitted burst as the reference
  rdbatch_numpy.py map REC REF N OUT     the range-Doppler map as numpy computes it,
                                         one row per range bin (float64 .npy)
  rdbatch_numpy.py compare CSV NPY       largest difference between the tool's CSV
                                         and the numpy map, relative to the map's peak
  rdbatch_numpy.py table DIR TOOL BEFORE SIZES RUNS BEFORE_MAX
                                         the side-by-side runs of bench/rdbatch_vs_numpy
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys

import numpy as np

BURST = 64


def burst():
    t = np.arange(BURST)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * (t + 0.5) / BURST)
    return window * np.exp(2j * np.pi * 0.23 * t)


def make(rec, ref, mib, n):
    samples = mib * 1024 * 1024 // 2
    pulses = samples // n
    rng = np.random.default_rng(7)
    # A few echoes, each at its own delay, strength and pulse-to-pulse phase step.
    targets = [(40, 6000.0, 0.05), (n // 3, 2500.0, -0.21), (n // 2 + 7, 900.0, 0.33)]
    shapes = []
    for delay, amplitude, _ in targets:
        s = np.zeros(n, complex)
        m = min(BURST, n - delay)
        if m > 0:
            s[delay:delay + m] = amplitude * burst()[:m]
        shapes.append(s)
    with open(rec, "wb") as f:
        block = 4096
        for j0 in range(0, pulses, block):
            j = np.arange(j0, min(pulses, j0 + block))[:, None]
            x = rng.normal(0, 40, (len(j), n))
            for (delay, amplitude, step), s in zip(targets, shapes):
                x += np.real(s[None, :] * np.exp(2j * np.pi * step * j))
            np.clip(np.rint(x), -32768, 32767).astype("<i2").tofile(f)
        rest = samples - pulses * n
        rng.integers(-100, 100, rest).astype("<i2").tofile(f)
    np.rint(9000 * np.real(burst())).astype("<i2").tofile(ref)


def range_doppler(rec, ref, n, out):
    x = np.fromfile(rec, dtype="<i2")
    P = len(x) // n
    pulses = x[:P * n].reshape(P, n)
    r = np.fromfile(ref, dtype="<i2")[:n].astype(np.float32)
    M, H = 4 * n, 2 * n
    cal = np.conj(np.fft.fft(r, M)[:H] / M)
    corr = np.empty((P, n), np.complex64)
    block = max(1, (64 << 20) // (M * 16))
    for a in range(0, P, block):
        X = np.fft.fft(pulses[a:a + block].astype(np.float32), M, axis=1)[:, :H] / M
        corr[a:a + block] = (np.fft.ifft(X * cal, axis=1) * H)[:, :n]
    del x, pulses
    D = np.fft.fft(corr, axis=0)
    del corr
    D /= P
    mag = np.abs(D)
    del D
    mag = np.fft.fftshift(mag, axes=0)
    np.save(out, mag.T)


def compare(csv, npy):
    ref = np.load(npy, mmap_mode="r")
    peak = float(np.max(ref))
    worst = 0.0
    with open(csv) as f:
        f.readline()
        for b, line in enumerate(f):
            row = np.array(line.split(",")[2:], float)
            worst = max(worst, float(np.max(np.abs(row - ref[b]))))
    print("%.3g" % (worst / peak))


N = 1024
OUTPUTS = ["range_doppler.csv", "range_doppler.png", "RX.txt", "CAL.txt", "RX_fft.txt", "CAL_fft.txt",
           "Z_beforeIFFT.txt", "Z_afterIFFT.txt", "Z_AfterReOrder.txt"]


def timed(command, cwd):
    """Wall seconds and maximum resident set size (MiB) of one run."""
    os.makedirs(cwd, exist_ok=True)
    run = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (run.returncode, " ".join(command), run.stderr[-2000:]))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", run.stderr).group(1)
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    return seconds, rss / 1024.0


def table(where, tool, before, sizes, runs, before_max):
    os.makedirs(where, exist_ok=True)
    here = os.path.abspath(__file__)
    ref = os.path.join(where, "ref.dat")
    rows = []
    for mib in sizes:
        rec = os.path.join(where, "rec%d.dat" % mib)
        if not os.path.exists(rec) or os.path.getsize(rec) != mib << 20:
            print("making a recording of %d MiB ..." % mib, file=sys.stderr)
            make(rec, ref, mib, N)
        pulses = (mib << 20) // 2 // N
        best = {}
        programs = [("numpy", [sys.executable, here, "map", rec, ref, str(N), "map.npy"]),
                    ("tool", [tool, "-n", str(N), "-r", ref, "--progress", "never", rec])]
        if before and mib <= before_max:
            programs.append(("before", [before, "-n", str(N), "-r", ref, "--progress", "never", rec]))
        for r in range(runs):
            for name, command in programs:
                if name == "before" and r > 0:
                    continue  # slow: once
                print("%d MiB: %s, run %d ..." % (mib, name, r + 1), file=sys.stderr)
                cwd = os.path.join(where, "%s%d" % (name, mib))
                result = timed(command, cwd)
                if name not in best or result[0] < best[name][0]:
                    best[name] = result
        difference = float("nan")
        if mib == min(sizes):
            out = subprocess.run([sys.executable, here, "compare", os.path.join(where, "tool%d" % mib,
                                  "range_doppler.csv"), os.path.join(where, "numpy%d" % mib, "map.npy")],
                                 capture_output=True, text=True)
            difference = float(out.stdout)
        same = None
        if "before" in best:
            same = all(filecmp.cmp(os.path.join(where, "tool%d" % mib, f), os.path.join(where, "before%d" % mib, f),
                                   shallow=False) for f in OUTPUTS)
            shutil.rmtree(os.path.join(where, "before%d" % mib))
        rows.append((mib, pulses, best, difference, same))
        for name in ("numpy", "tool"):
            shutil.rmtree(os.path.join(where, "%s%d" % (name, mib)), ignore_errors=True)

    # Before: measured up to before_max, beyond that in proportion to the size
    # from the largest measured.
    measured = [(mib, b["before"]) for mib, _, b, _, _ in rows if "before" in b]
    print("qvk-rdbatch against numpy %s, pulses of %d samples, %d CPUs; best of %d runs"
          % (".".join(__import__("numpy").__version__.split(".")[:2]), N, os.cpu_count(), runs))
    head = ("size", "pulses", "numpy s", "numpy MiB", "tool s", "tool MiB", "time ratio", "memory ratio")
    if before:
        head += ("before s", "before MiB", "same bytes")
    print("  ".join("%10s" % h for h in head))
    for mib, pulses, b, difference, same in rows:
        (ns, nm), (ts, tm) = b["numpy"], b["tool"]
        line = ["%7d MiB" % mib, "%10d" % pulses, "%10.2f" % ns, "%10.0f" % nm, "%10.2f" % ts, "%10.0f" % tm,
                "%10.2f" % (ts / ns), "%10.2f" % (tm / nm)]
        if before:
            if "before" in b:
                line += ["%10.1f" % b["before"][0], "%10.0f" % b["before"][1], "%10s" % ("yes" if same else "NO")]
            elif measured:
                m, (bs, bm) = measured[-1]
                line += ["%10s" % ("~%.0f" % (bs * mib / m)), "%10s" % "-", "%10s" % "-"]
        print("  ".join(line))
    if len(rows) > 1:
        print("growth, seconds per MiB: " + ", ".join(
            "%d MiB: tool %.3f, numpy %.3f" % (mib, b["tool"][0] / mib, b["numpy"][0] / mib)
            for mib, _, b, _, _ in rows))
    for mib, _, _, difference, _ in rows:
        if difference == difference:
            print("tool's CSV against numpy's map at %d MiB: largest difference %.2g of the peak" % (mib, difference))
    if measured and any(mib > before_max for mib, _, _, _, _ in rows):
        print("before: measured up to %d MiB; ~ figures extrapolated in proportion to the size" % before_max)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif cmd == "map":
        range_doppler(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    elif cmd == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif cmd == "table":
        table(sys.argv[2], sys.argv[3], sys.argv[4], [int(s) for s in sys.argv[5].split()], int(sys.argv[6]),
              int(sys.argv[7]))
    else:
        sys.exit(__doc__)
