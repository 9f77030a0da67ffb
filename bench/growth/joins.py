"""The twin of joins.vorn: a text built by COUNT joins of "[ab]"; prints its
length.  python3 joins.py COUNT"""
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    t = ""
    for _ in range(n):
        t += "[ab]"
    print(len(t))


main()
