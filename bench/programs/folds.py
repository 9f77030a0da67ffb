# folds: the numbers from 1 to 1,000,000 that 3 does not divide, squared
# modulo p = 1000003, folded into s := (s + 7 x) mod p; the lambdas use the
# parameters k, p and m of the function around them.  Prints the last s.
from functools import reduce


def checksum(k, p, m, n):
    kept = filter(lambda x: x % m != 0, range(1, n + 1))
    squares = map(lambda x: x * x % p, kept)
    return reduce(lambda s, x: (s + x * k) % p, squares, 0)


print(checksum(7, 1000003, 3, 1000000))
