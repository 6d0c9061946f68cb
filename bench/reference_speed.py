"""Times the reference segmenter on the benchmark corpora, as a yardstick for ours.

Usage: /usr/bin/python3 reference_speed.py CORPORA_FOLDER
Prints one line per figure: name, value, unit (load time, MB/s of the part-of-speech cut
per corpus, peak memory).
"""
import logging
import resource
import sys
import time

start = time.perf_counter()
import jieba
import jieba.posseg

jieba.setLogLevel(logging.WARNING)
list(jieba.posseg.cut("预热"))
print(f"load {time.perf_counter() - start:.3f} s")

for name in ("prose", "poems", "poems-once"):
    with open(f"{sys.argv[1]}/{name}.txt", encoding="utf-8") as source:
        text = source.read()
    size = len(text.encode("utf-8"))
    start = time.perf_counter()
    tokens = sum(1 for _ in jieba.posseg.cut(text))
    seconds = time.perf_counter() - start
    print(f"{name} {size / seconds / 1e6:.3f} MB/s ({tokens} tokens)")
print(f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")
