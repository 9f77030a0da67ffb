def lp(i, p):
    while True:
        s, t = p
        if i == 0:
            return s + t
        i, p = i - 1, (s + 1, t + 2)
print(lp(1000000, (0, 0)))
