#!/usr/bin/python3
"""make_page.py SOURCE VERSION OUTPUT.gz: a manual page as installed.

Puts the version in place of @MOLAN_VERSION@, lets lines break between Chinese characters
(groff breaks lines at spaces only, and Chinese has none) and compresses the page the way
Debian wants it: gzip at the highest level, with no name or time stamp inside.
"""
import gzip
import re
import sys

# Chinese characters and full-width punctuation, and the punctuation no line may start or end with.
CJK = "\u2e80-\u9fff\uff00-\uffef"
NO_LINE_START = "，。、；：？！）》」』”’…"
NO_LINE_END = "（《「『“‘"
BREAK = re.compile(f"(?<=[{CJK}])(?<![{NO_LINE_END}])(?=[{CJK}])(?![{NO_LINE_START}])")


def set_line(line: str) -> str:
    if line.startswith(".TH") or line.startswith('.\\"'):
        return line
    return BREAK.sub(r"\\:", line)


def main() -> None:
    source, version, output = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read().replace("@MOLAN_VERSION@", version)
    page = "\n".join(set_line(line) for line in text.split("\n"))
    with open(output, "wb") as raw, gzip.GzipFile("", "wb", 9, raw, mtime=0) as out:
        out.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()
