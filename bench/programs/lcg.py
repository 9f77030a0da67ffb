# lcg: a million steps of the linear congruential generator
# x := (1103515245 x + 12345) mod 2^31, the one of the C standard's example
# rand; prints the sum of the numbers it gives, each being bits 16 to 30 of
# the state (0 to 32767).
def run(x, n):
    total = 0
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        total += x // 65536
    return total


print(run(42, 1000000))
