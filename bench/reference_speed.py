"""Times the reference segmenter on the benchmark corpora, as a yardstick for ours.

Usage: /usr/bin/python3 reference_speed.py CORPORA_FOLDER
Prints one line per figure: name, value, unit (load time, MB/s of the part-of-speech cut
per corpus, peak memory). A corpus cut in less than min_seconds is cut again until that much
time has passed, and the median of its cuts counts: one cut of a short text is at the mercy of
a moment's load on a shared machine.
"""
import logging
import resource
import statistics
import sys
import time

start = time.perf_counter()
import jieba
import jieba.posseg

min_seconds = 5.0
jieba.setLogLevel(logging.WARNING)
list(jieba.posseg.cut("预热"))
print(f"load {time.perf_counter() - start:.3f} s")

for name in ("prose", "poems", "poems-once"):
    with open(f"{sys.argv[1]}/{name}.txt", encoding="utf-8") as source:
        text = source.read()
    size = len(text.encode("utf-8"))
    cuts = []  # seconds of each cut
    while not cuts or (text and sum(cuts) < min_seconds):
        start = time.perf_counter()
        tokens = sum(1 for _ in jieba.posseg.cut(text))
        cuts.append(time.perf_counter() - start)
    seconds = statistics.median(cuts)
    print(f"{name} {size / seconds / 1e6:.3f} MB/s ({tokens} tokens, {len(cuts)} cuts)")
print(f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")
