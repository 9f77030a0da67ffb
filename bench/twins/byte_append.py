# The twin of byte_init.vorn: a bytearray built by n appends of one byte;
# the exit status is its length modulo 256.
import sys

n = int(sys.argv[1])
t = bytearray()
for i in range(n):
    t.append(97 + i % 26)
sys.exit(len(t) % 256)
