# integrate: pi as the area under 4 sqrt(1 - x^2) on [0, 1], by the
# midpoint rule with two million strips; prints the floor of a million times
# it, 3141592.
import math


def area(n):
    total = 0.0
    for i in range(n):
        x = (i + 0.5) / n
        total += 4 * math.sqrt(1 - x * x)
    return total / n


print(math.floor(1000000 * area(2000000)))
