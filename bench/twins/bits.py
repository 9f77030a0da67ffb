# The twin of bits_half.vorn: the ones of every i in 1 .. n, with x & 1 and
# x >> 1; the exit status is their sum modulo 256.
import sys


def cnt(x):
    c = 0
    while x:
        c += x & 1
        x >>= 1
    return c


n = int(sys.argv[1])
sys.exit(sum(cnt(i) for i in range(1, n + 1)) % 256)
