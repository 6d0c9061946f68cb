"""Writes the reference segmenter's tagged words of UTF-8 files, one per line.

Usage: /usr/bin/python3 reference_tokens.py FILE...
For each FILE, writes FILE.ref. A file is read as the program reads it (CR LF and lone CR
become LF, a byte-order mark stays) and cut with part-of-speech tagging, HMM on, the default
dictionary. Each line is word TAB tag, with backslash, tab, line feed and carriage return
written \\\\, \\t, \\n, \\r.
"""
import logging
import sys

import jieba
import jieba.posseg

jieba.setLogLevel(logging.WARNING)


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def main():
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8", newline=None) as source:
            text = source.read()
        lines = [f"{escape(w)}\t{escape(t)}\n" for w, t in jieba.posseg.cut(text)]
        with open(path + ".ref", "wb") as out:
            out.write("".join(lines).encode("utf-8"))


main()
