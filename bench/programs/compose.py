# compose: a step function x -> (3 x + 14) mod 1000003, put together from
# small helpers that return functions, applied 600,000 times from 1; prints
# the last value.
def add(a):
    return lambda b: a + b


def times(a):
    return lambda b: a * b


def modulo(m):
    return lambda x: x % m


def compose(f, g):
    return lambda x: f(g(x))


def twice(f):
    return compose(f, f)


def step(m):
    return compose(modulo(m), compose(twice(add(7)), times(3)))


def iterate(f, n, x):
    for _ in range(n):
        x = f(x)
    return x


print(iterate(step(1000003), 600000, 1))
