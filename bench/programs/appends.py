# appends: builds a byte string by appending a 6-byte piece to it, as many
# times as the first argument says (2,000,000 when there is none); prints the
# length, 6 times the count.  A bytearray grows in place (bytes would be
# copied at every +=).
import sys


def build(n):
    s = bytearray()
    for _ in range(n):
        s += b"vorn, "
    return s


n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000000
print(len(build(n)))
