# The twin of tern_sum.vorn: the list 1 .. 50,000 summed r times; the exit
# status is r modulo 256.
import sys

r = int(sys.argv[1])
l = list(range(1, 50001))
k = 0
for _ in range(r):
    k += 1 if sum(l) == 1250025000 else 0
sys.exit(k % 256)
