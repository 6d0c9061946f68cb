"""Writes the part-of-speech HMM tables of the segmenter's data as plain text lines.

Reads the four table modules of the data folder given as the first argument (without
importing them as a package) and prints, with every number as an exact hexadecimal float:
  state POS TAG                      every state, in sorted order (its index is its id)
  start STATE VALUE
  trans FROM TO VALUE
  emit STATE CODEPOINT VALUE
  chars CODEPOINT STATE STATE ...    the states a character may take, in the table's order
"""
import sys


def load(folder, name):
    scope = {}
    with open(f"{folder}/{name}.py", encoding="utf-8") as source:
        exec(source.read(), scope)
    return scope["P"]


def main():
    folder = sys.argv[1]
    start, trans = load(folder, "prob_start"), load(folder, "prob_trans")
    emit, char_states = load(folder, "prob_emit"), load(folder, "char_state_tab")
    states = sorted(trans)
    ids = {state: i for i, state in enumerate(states)}
    out = []
    for pos, tag in states:
        out.append(f"state {pos} {tag}")
    for state in states:
        out.append(f"start {ids[state]} {start[state].hex()}")
    for state in states:
        for to, value in trans[state].items():
            out.append(f"trans {ids[state]} {ids[to]} {value.hex()}")
    for state in states:
        for char, value in emit[state].items():
            out.append(f"emit {ids[state]} {ord(char)} {value.hex()}")
    for char, allowed in char_states.items():
        out.append(f"chars {ord(char)} " + " ".join(str(ids[s]) for s in allowed))
    sys.stdout.write("\n".join(out) + "\n")


main()
