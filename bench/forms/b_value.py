def compose(f, g):
    return lambda x: f(g(x))
f = compose(lambda x: x * 2, lambda x: x + 1)
n, s = 1000000, 0
while n != 0:
    n, s = n - 1, f(s) % 1000
print(s)
