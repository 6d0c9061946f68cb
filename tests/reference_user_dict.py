"""Writes the reference segmenter's results with user dictionaries, for cases in folders.

Usage: /usr/bin/python3 reference_user_dict.py CASE_FOLDER...
Each CASE_FOLDER holds text.txt and the user dictionaries user1.txt, user2.txt, ... that
are loaded in that order, as consecutive load_userdict calls, on top of the default
dictionary. Writes in the folder:
  tokens.ref  the tagged words of text.txt (read as reference_tokens.py reads a text), one
              per line, word TAB tag, escaped as reference_tokens.py escapes them;
  words.ref   for every entry of the dictionaries, in order, its word TAB its frequency TAB
              its tag after all were loaded (x for none, as the tagger takes
              it), escaped the same way;
  total.ref   the total of all frequencies.
Every case starts from the default dictionary, without the words of the cases before.
"""
import logging
import os
import re
import sys

import jieba
import jieba.posseg

jieba.setLogLevel(logging.WARNING)


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def entry_words(path):
    """The words of a dictionary's entries, split as load_userdict splits them."""
    words = []
    with open(path, "rb") as source:
        for line in source:
            line = line.strip().decode("utf-8").lstrip("\ufeff")
            if line:
                words.append(jieba.re_userdict.match(line).group(1))
    return words


def main():
    tokenizer = jieba.dt
    tagger = jieba.posseg.dt
    tokenizer.check_initialized()
    tagger.makesure_userdict_loaded()
    frequencies, total = dict(tokenizer.FREQ), tokenizer.total
    tags = dict(tagger.word_tag_tab)
    for folder in sys.argv[1:]:
        tokenizer.FREQ, tokenizer.total = dict(frequencies), total
        tokenizer.user_word_tag_tab = {}
        tagger.word_tag_tab = dict(tags)
        dictionaries = sorted((name for name in os.listdir(folder)
                               if re.fullmatch(r"user[0-9]+\.txt", name)),
                              key=lambda name: int(name[4:-4]))
        words = []
        for name in dictionaries:
            jieba.load_userdict(os.path.join(folder, name))
            words += entry_words(os.path.join(folder, name))
        with open(os.path.join(folder, "text.txt"), encoding="utf-8", newline=None) as source:
            text = source.read()
        lines = [f"{escape(w)}\t{escape(t)}\n" for w, t in jieba.posseg.cut(text)]
        with open(os.path.join(folder, "tokens.ref"), "wb") as out:
            out.write("".join(lines).encode("utf-8"))
        tagger.makesure_userdict_loaded()
        lines = [f"{escape(w)}\t{tokenizer.FREQ.get(w)}\t{escape(tagger.word_tag_tab.get(w, 'x'))}\n"
                 for w in words]
        with open(os.path.join(folder, "words.ref"), "wb") as out:
            out.write("".join(lines).encode("utf-8"))
        with open(os.path.join(folder, "total.ref"), "w") as out:
            out.write(f"{tokenizer.total}\n")


main()
