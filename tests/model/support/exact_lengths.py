"""Exact metres of typed-length test rows: one Fraction expression a line in, its nearest
double out (as float.hex), so the expected values never pass through the parser's own
floating-point steps."""
import sys
from fractions import Fraction as F

IN = F(254, 10000)
FT = F(3048, 10000)
MM = F(1, 1000)
CM = F(1, 100)
M = F(1)
YD = F(9144, 10000)

with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
    for line in source:
        value = eval(line, {"F": F, "IN": IN, "FT": FT, "MM": MM, "CM": CM, "M": M, "YD": YD})
        out.write(float(F(value)).hex() + "\n")
