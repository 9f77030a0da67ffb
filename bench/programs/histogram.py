# histogram: a million pseudo-random keys from 0 to 999 (the last three
# digits of a small linear congruential generator) counted in a list of
# 1000 slots; prints the sum of the squares of the counts.
counts = [0] * 1000
x = 1
for _ in range(1000000):
    x = (x * 75 + 74) % 65537
    counts[x % 1000] += 1
print(sum(c * c for c in counts))
