#!/usr/bin/python3
"""Keyness figures by the textbook formulas, with nothing but the math module.

Reads lines "a c b d" (a count a out of a target total c, b out of a reference total d) and
prints for each "G2 p log_ratio": the log-likelihood 2 * sum(O * ln(O / E)) over the 2x2
table, its chi-square p-value with one degree of freedom, and log2 of the ratio of the
relative frequencies with 0.5 for a count of 0.
"""
import math
import sys

for line in sys.stdin:
    a, c, b, d = (int(x) for x in line.split())
    n = c + d
    observed = [[a, b], [c - a, d - b]]
    rows = [a + b, n - a - b]
    columns = [c, d]
    g2 = 0.0
    for i in range(2):
        for j in range(2):
            o = observed[i][j]
            if o > 0:
                e = rows[i] * columns[j] / n
                g2 += o * math.log(o / e)
    g2 *= 2
    p = math.erfc(math.sqrt(g2 / 2))
    ratio = math.log2(((a or 0.5) / c) / ((b or 0.5) / d))
    print(repr(g2), repr(p), repr(ratio))
