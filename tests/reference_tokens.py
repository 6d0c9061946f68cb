"""Prints the reference segmenter's tagged words of a UTF-8 file, one per line.

Usage: /usr/bin/python3 reference_tokens.py FILE
The file is read as the program reads it (CR LF and lone CR become LF, a byte-order mark
stays) and cut with part-of-speech tagging, HMM on, the default dictionary. Each line is
word TAB tag, with backslash, tab, line feed and carriage return written \\\\, \\t, \\n, \\r.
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
    with open(sys.argv[1], encoding="utf-8", newline=None) as source:
        text = source.read()
    out = sys.stdout.buffer
    lines = [f"{escape(w)}\t{escape(t)}\n" for w, t in jieba.posseg.cut(text)]
    out.write("".join(lines).encode("utf-8", "surrogatepass"))


main()
