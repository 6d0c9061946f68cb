"""Prints every field of a CSV file as Python's csv module reads it.

Usage: /usr/bin/python3 read_csv.py FILE
The file is read as UTF-8 with a byte-order mark. Output: "row<TAB>column<TAB>value" for
each field, with backslash, tab, line feed and carriage return written \\\\, \\t, \\n and \\r.
"""
import csv
import sys


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def main():
    with open(sys.argv[1], encoding="utf-8-sig", newline="") as file:
        out = [f"{r}\t{c}\t{escape(field)}"
               for r, row in enumerate(csv.reader(file, strict=True))
               for c, field in enumerate(row)]
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8", "surrogatepass"))


main()
