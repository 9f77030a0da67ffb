"""The twin of arrays.vorn: a list of 0 .. COUNT-1 built by appends; prints
its last element.  python3 arrays.py COUNT"""
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    a = []
    for i in range(n):
        a.append(i)
    print(a[-1])


main()
