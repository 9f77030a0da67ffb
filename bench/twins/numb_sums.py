# The twin of numb_sums.vorn with fractions.Fraction: n sums of one half
# with itself compared with one; the exit status is n modulo 256.
import sys
from fractions import Fraction

n = int(sys.argv[1])
hh = Fraction(1, 2)
hi = Fraction(1)
c = 0
for _ in range(n):
    c += 1 if hh + hh == hi else 0
sys.exit(c % 256)
