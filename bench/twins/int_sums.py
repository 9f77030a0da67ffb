# The twin of int_sums.vorn: n sums of 2^100 with itself compared with
# 2^101; the exit status is n modulo 256.
import sys

n = int(sys.argv[1])
bb = 2**100
bc = 2**101
c = 0
for _ in range(n):
    c += 1 if bb + bb == bc else 0
sys.exit(c % 256)
