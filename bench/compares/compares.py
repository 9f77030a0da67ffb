"""The twin of compares.vorn, on Python's strings and integers: the same
comparison COUNT times on operands of size M; prints how many were true.

    python3 compares.py CASE M COUNT"""
import sys


def main():
    case, m, count = (int(x) for x in (sys.argv[1:] + ["1", "300000", "200000"][len(sys.argv) - 1:])[:3])
    h = m // 2
    last = False
    if case in (1, 2, 4, 5):
        a, b = "a" * m, "b" * h
    elif case == 3:
        a, last = "a" * m, True
    elif case in (6, 8):
        a, b = 10 ** m, 9 * 10 ** h
    elif case == 7:
        a, b = 10 ** m, 0
    else:
        a, b = "a" * m + "[x]", "b" * h
    s = 0
    if last:
        for _ in range(count):
            s += a[-1] == a[-1]
    elif case in (2, 5, 8):
        for _ in range(count):
            s += a < b
    else:
        for _ in range(count):
            s += a == b
    print(s)


main()
