def flip(f):
    return lambda x, y: f(y, x)
f = flip(lambda x, y: x * 2 + y)
n, s = 1000000, 0
while n != 0:
    n, s = n - 1, f(1, s) % 1000
print(s)
