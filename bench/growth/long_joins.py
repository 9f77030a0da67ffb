"""The twin of long_joins.vorn: a text built by COUNT joins of a megabyte,
"abcdefgh" 131,072 times; prints the count, its length divided by a
megabyte.  python3 long_joins.py COUNT"""
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 64
    c = "abcdefgh" * 131072
    t = ""
    for _ in range(n):
        t += c
    print(len(t) // 1048576)


main()
