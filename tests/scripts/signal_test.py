#!/usr/bin/env python3
"""SIGTERM, SIGINT and SIGHUP sent at random moments of a run.

Each run must end by the signal it was sent (or finish first, with the full
summary), and leave a summary that is a whole-line beginning of the full
one: no cut last line. Compressed summaries are decoded with a streaming
decoder, which gives every line of a stream cut after a flush; a stopped
run's stream may lack its end, but what it decodes to must be whole lines.
The runs cover the stream pass (one thread, and a gzip table) and the
chunked pass (eight threads), plain, gzip, zstd and xz summaries, and runs
held to two processors with taskset. A run blocked in a read of a FIFO that
stalls must stop as promptly, and a signal the run was started with ignored
stays ignored.

Usage: signal_test.py DENDSUM BUILD [SEED]
BUILD is "native", "slow" (a sanitizer's or an emulated build: a third of
the runs) or "thread-sanitizer" (the same, and no stalled plain FIFO:
ThreadSanitizer holds a signal back until the thread's next intercepted
call, and a read restarted after the signal, as SA_RESTART restarts it,
does not return).
"""

import concurrent.futures
import ctypes
import ctypes.util
import gzip
import lzma
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zlib

STOP_SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
SUMMARY_KINDS = ["", ".gz", ".zst", ".xz"]
RECORDS = 150000
# Runs per signal, pass and processor set, by the summary's compression:
# fewer for xz, whose compressor takes most of the time.
RUNS_EACH = {"": 6, ".gz": 6, ".zst": 6, ".xz": 3}
# From the signal to the run's end, well above any write of a batch even on
# a loaded machine.
PROMPT_SECONDS = 2.0


def table_text(records):
    """Two submembrane and two cytosol columns of values that vary enough
    that a compressed summary's flushes take several pages each."""
    lines = ["time a_dendrite_0_submembrane_Ca a_dendrite_0_cytosol_Ca a_dendrite_1_submembrane_Ca"
             " a_dendrite_1_cytosol_Ca\n"]
    lines += ["%.4f %.6f %.6f %.6f %.6f\n" % (i * 0.025, (i * 7919 % 10007) / 5003, (i * 104729 % 10009) / 5003,
                                                (i * 1299709 % 10037) / 5003, (i * 15485863 % 10039) / 5003)
              for i in range(records)]
    return "".join(lines).encode()


class ZstdStream:
    """libzstd's streaming decoder, which gives every block it has."""

    class Buffer(ctypes.Structure):
        _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]

    def __init__(self):
        name = ctypes.util.find_library("zstd")
        self.lib = ctypes.CDLL(name) if name else None
        if self.lib:
            self.lib.ZSTD_createDStream.restype = ctypes.c_void_p
            self.lib.ZSTD_freeDStream.argtypes = [ctypes.c_void_p]
            self.lib.ZSTD_decompressStream.restype = ctypes.c_size_t
            self.lib.ZSTD_decompressStream.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
            self.lib.ZSTD_isError.argtypes = [ctypes.c_size_t]

    def decode(self, data):
        stream = self.lib.ZSTD_createDStream()
        source = ctypes.create_string_buffer(data, len(data))
        given = self.Buffer(ctypes.cast(source, ctypes.c_void_p), len(data), 0)
        out = ctypes.create_string_buffer(1 << 20)
        decoded = []
        try:
            while True:
                taken = self.Buffer(ctypes.cast(out, ctypes.c_void_p), len(out), 0)
                result = self.lib.ZSTD_decompressStream(stream, ctypes.byref(taken), ctypes.byref(given))
                decoded.append(out.raw[: taken.pos])
                if self.lib.ZSTD_isError(result) or (given.pos == given.size and taken.pos < taken.size):
                    break
        finally:
            self.lib.ZSTD_freeDStream(stream)
        return b"".join(decoded)


ZSTD = ZstdStream()


def decoded(kind, data):
    """What a streaming decoder gives of the summary's bytes, end or not."""
    if kind == ".gz":
        return zlib.decompressobj(wbits=31).decompress(data)
    if kind == ".xz":
        return lzma.LZMADecompressor().decompress(data)
    if kind == ".zst":
        return ZSTD.decode(data)
    return data


class Case:
    def __init__(self, signal_number, threads, kind, table_kind, cores):
        self.signal = signal_number
        self.threads = threads
        self.kind = kind  # the summary's compression
        self.table_kind = table_kind  # "" plain, ".gz" a gzip table
        self.cores = cores  # taskset's processor list, or None

    def name(self):
        table = "gzip table" if self.table_kind else "%d thread%s" % (self.threads, "s" * (self.threads > 1))
        where = ", cores %s" % self.cores if self.cores else ""
        return "%s, %s summary, %s%s" % (signal.Signals(self.signal).name, self.kind or "plain", table, where)

    def command(self, dendsum, table):
        taskset = ["taskset", "-c", self.cores] if self.cores else []
        return taskset + [dendsum, table, "Ca"]


def table_name(case):
    # The table's bytes tell its format, and its name the summary's: a plain
    # table named .gz has a gzip summary, a gzip table named .txt a plain one.
    return "t.txt" + case.kind


def summary_name(case):
    return "tCa.txt" + case.kind


def environment(case):
    env = dict(os.environ)
    env["DENDSUM_THREADS"] = str(case.threads)
    return env


def whole_line_prefix(text, full):
    return full.startswith(text) and (not text or text.endswith(b"\n"))


class Outcome:
    def __init__(self, status, seconds, data, text, full):
        self.status = status
        self.seconds = seconds  # from the signal to the run's end
        self.size = len(data)
        self.decoded = len(text)
        self.whole = whole_line_prefix(text, full)
        self.complete = text == full


def send_to_some_thread(pid, sig, chooser):
    """Sends sig to the process, half the time through one of its threads
    (a worker, the decoder, the compressing thread): kill() of a thread's
    id is still for the whole process, but that thread takes it first."""
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        threads = []
    target = int(chooser.choice(threads)) if threads and chooser.random() < 0.5 else pid
    try:
        os.kill(target, sig)
    except ProcessLookupError:
        os.kill(pid, sig)  # that thread has just ended


def run_once(dendsum, tables, work, index, case, delay, full):
    """One run, sent case.signal after delay seconds, and what it left."""
    folder = os.path.join(work, "run%d" % index)
    os.mkdir(folder)
    table = os.path.join(folder, table_name(case))
    os.link(tables[case.table_kind or ""], table)
    child = subprocess.Popen(case.command(dendsum, table), env=environment(case),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    sent = time.monotonic()
    send_to_some_thread(child.pid, case.signal, random.Random(index))
    child.wait()
    seconds = time.monotonic() - sent
    summary_path = os.path.join(folder, summary_name(case))
    data = open(summary_path, "rb").read() if os.path.exists(summary_path) else b""
    shutil.rmtree(folder)
    return Outcome(child.returncode, seconds, data, decoded(case.kind, data), full)


def reference_runs(dendsum, tables, work, cases):
    """The full summary, and how long each kind of run takes unsignalled."""
    durations = {}
    full = None
    for case in cases:
        key = (case.threads, case.kind, case.table_kind, case.cores)
        if key in durations:
            continue
        folder = os.path.join(work, "full")
        os.mkdir(folder)
        table = os.path.join(folder, table_name(case))
        os.link(tables[case.table_kind or ""], table)
        start = time.monotonic()
        done = subprocess.run(case.command(dendsum, table), env=environment(case), capture_output=True)
        durations[key] = time.monotonic() - start
        if done.returncode != 0:
            sys.exit("the unsignalled run (%s) exited with %d: %s" % (case.name(), done.returncode, done.stderr))
        text = decoded(case.kind, open(os.path.join(folder, summary_name(case)), "rb").read())
        if full is None:
            full = text
        elif text != full:
            sys.exit("the unsignalled run (%s) wrote another summary" % case.name())
        shutil.rmtree(folder)
    return full, durations


def zstd_built(dendsum, work):
    folder = os.path.join(work, "zstd")
    os.mkdir(folder)
    with open(os.path.join(folder, "t.txt.zst"), "wb") as table:
        table.write(table_text(1))
    done = subprocess.run([dendsum, os.path.join(folder, "t.txt.zst"), "Ca"], capture_output=True)
    shutil.rmtree(folder)
    return done.returncode == 0


def signalled_cases(dendsum, work):
    cores = sorted(os.sched_getaffinity(0))
    # Held to two processors, unless the runs already are: then it would
    # only repeat the same runs.
    core_sets = [None] + (["%d,%d" % (cores[0], cores[1])] if len(cores) > 2 and shutil.which("taskset") else [])
    kinds = [k for k in SUMMARY_KINDS if k != ".zst" or (ZSTD.lib and zstd_built(dendsum, work))]
    if ".zst" not in kinds:
        print("no zstd summaries: libzstd is not in this build or not on this machine")
    cases = []
    for sig in STOP_SIGNALS:
        for where in core_sets:
            for kind in kinds:
                for threads in (1, 8):
                    cases.append(Case(sig, threads, kind, "", where))
            cases.append(Case(sig, 1, "", ".gz", where))
            cases.append(Case(sig, 1, ".gz", ".gz", where))
    return cases


class Tally:
    def __init__(self):
        self.runs = 0
        self.ended_by_signal = 0
        self.mid_summary = 0  # ended with some but not all of the summary's lines
        self.cut = 0
        self.seconds = []


def check_signalled_runs(dendsum, tables, work, build, seed):
    cases = signalled_cases(dendsum, work)
    full, durations = reference_runs(dendsum, tables, work, cases)
    header_end = full.index(b"\n") + 1
    chooser = random.Random(seed)
    plan = []
    for case in cases:
        duration = durations[(case.threads, case.kind, case.table_kind, case.cores)]
        runs = RUNS_EACH[case.kind] if build == "native" else max(1, RUNS_EACH[case.kind] // 3)
        plan += [(case, chooser.uniform(0, 1.2 * duration)) for _ in range(runs)]
    chooser.shuffle(plan)
    tallies = {sig: Tally() for sig in STOP_SIGNALS}
    failures = []
    workers = min(8, max(2, len(os.sched_getaffinity(0)) // 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = [pool.submit(run_once, dendsum, tables, work, k, case, delay, full)
                   for k, (case, delay) in enumerate(plan)]
        for (case, delay), future in zip(plan, futures):
            outcome = future.result()
            tally = tallies[case.signal]
            tally.runs += 1
            where = "%s, signal after %.1f ms" % (case.name(), delay * 1000)
            if outcome.status == 0:
                if not outcome.complete:
                    failures.append("%s: finished, but not with the full summary" % where)
                continue
            if outcome.status != -case.signal:
                failures.append("%s: ended with status %d, not by the signal" % (where, outcome.status))
                continue
            tally.ended_by_signal += 1
            tally.seconds.append(outcome.seconds)
            if header_end <= outcome.decoded < len(full):
                tally.mid_summary += 1
            if not outcome.whole:
                tally.cut += 1
                failures.append("%s: the summary (%d bytes, %d decoded) is not whole lines of the full one"
                                % (where, outcome.size, outcome.decoded))
            if outcome.seconds > PROMPT_SECONDS:
                failures.append("%s: ended %.3f s after the signal" % (where, outcome.seconds))
    print("signal  runs  ended by it  of them mid-summary  cut lines  ms to end: median  max")
    for sig, tally in tallies.items():
        median = statistics.median(tally.seconds) * 1000 if tally.seconds else 0
        most = max(tally.seconds) * 1000 if tally.seconds else 0
        print("%-7s %4d  %11d  %19d  %9d  %17.2f  %.2f"
              % (signal.Signals(sig).name, tally.runs, tally.ended_by_signal, tally.mid_summary, tally.cut,
                 median, most))
        if tally.mid_summary == 0:
            failures.append("no %s landed while the summary was written" % signal.Signals(sig).name)
    return failures


def feed_and_stall(fifo, head, stalled, release):
    """Writes head into the FIFO, then holds it open without writing more."""
    with open(fifo, "wb") as pipe:
        pipe.write(head)
        pipe.flush()
        stalled.set()
        release.wait()


def check_stalled_fifo(dendsum, work, sig, compressed):
    """A run blocked in a read of a FIFO stops promptly, by the signal."""
    name = "%s, %s FIFO" % (signal.Signals(sig).name, "gzip" if compressed else "plain")
    folder = tempfile.mkdtemp(dir=work)
    fifo = os.path.join(folder, "t.txt")
    os.mkfifo(fifo)
    text = table_text(3000)
    head = text
    if compressed:
        encoder = zlib.compressobj(wbits=31)
        head = encoder.compress(text) + encoder.flush(zlib.Z_SYNC_FLUSH)
    stalled = threading.Event()
    release = threading.Event()
    feeder = threading.Thread(target=feed_and_stall, args=(fifo, head, stalled, release))
    feeder.start()
    child = subprocess.Popen([dendsum, fifo, "Ca"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    summary_path = os.path.join(folder, "tCa.txt")
    # Wait until the run has summarised what came and waits for more.
    give_up = time.monotonic() + 10
    while time.monotonic() < give_up and not (
            os.path.exists(summary_path) and os.path.getsize(summary_path) > 3000 * 60):
        time.sleep(0.01)
    time.sleep(0.05)
    sent = time.monotonic()
    child.send_signal(sig)
    try:
        child.wait(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        failures.append("%s: the run did not stop within 10 s of the signal" % name)
    seconds = time.monotonic() - sent
    release.set()
    feeder.join()
    if child.returncode != -sig:
        failures.append("%s: ended with status %d, not by the signal" % (name, child.returncode))
    elif seconds > PROMPT_SECONDS:
        failures.append("%s: ended %.3f s after the signal" % (name, seconds))
    data = open(summary_path, "rb").read() if os.path.exists(summary_path) else b""
    with open(os.path.join(folder, "r.txt"), "wb") as regular:
        regular.write(text)
    subprocess.run([dendsum, os.path.join(folder, "r.txt"), "Ca"], stdout=subprocess.DEVNULL, check=True)
    if not whole_line_prefix(data, open(os.path.join(folder, "rCa.txt"), "rb").read()):
        failures.append("%s: the summary is not whole lines of the full one" % name)
    if not data.endswith(b"\n") or data.count(b"\n") < 2:
        failures.append("%s: the summary holds no record line before the signal" % name)
    shutil.rmtree(folder)
    print("%s: ended %.2f ms after the signal" % (name, seconds * 1000))
    return failures


def check_ignored_stays_ignored(dendsum, tables, work):
    """A run started with SIGHUP ignored, as nohup starts it, keeps it ignored."""
    folder = tempfile.mkdtemp(dir=work)
    table = os.path.join(folder, "t.txt")
    os.link(tables[""], table)
    child = subprocess.Popen(["sh", "-c", 'trap "" HUP; exec "$0" "$@"', dendsum, table, "Ca"],
                             stdout=subprocess.DEVNULL, env=dict(os.environ, DENDSUM_THREADS="1"))
    # Once the summary is there, dendsum runs and holds its signals.
    while child.poll() is None and not os.path.exists(os.path.join(folder, "tCa.txt")):
        time.sleep(0.001)
    failures = []
    if child.poll() is not None:
        failures.append("the run that ignores SIGHUP ended before it could be sent one")
    child.send_signal(signal.SIGHUP)
    child.wait()
    if child.returncode != 0:
        failures.append("a run that ignores SIGHUP ended with status %d when sent one" % child.returncode)
    shutil.rmtree(folder)
    return failures


def main():
    dendsum = os.path.realpath(sys.argv[1])
    build = sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.randrange(1 << 30)
    print("seed", seed)
    # The runs must start with the default actions, whatever this was started with.
    for sig in STOP_SIGNALS:
        if signal.getsignal(sig) == signal.SIG_IGN:
            signal.signal(sig, signal.SIG_DFL)
    work = tempfile.mkdtemp(prefix="signal_test.", dir=os.environ.get("TMPDIR") or "/tmp")
    try:
        text = table_text(RECORDS)
        tables = {"": os.path.join(work, "table.txt"), ".gz": os.path.join(work, "table.txt.gz")}
        with open(tables[""], "wb") as plain:
            plain.write(text)
        with open(tables[".gz"], "wb") as compressed:
            compressed.write(gzip.compress(text, compresslevel=1))
        failures = check_signalled_runs(dendsum, tables, work, build, seed)
        for sig in STOP_SIGNALS:
            for compressed in (False, True) if build != "thread-sanitizer" else (True,):
                failures += check_stalled_fifo(dendsum, work, sig, compressed)
        failures += check_ignored_stays_ignored(dendsum, tables, work)
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
