i, n = 1000000, 0
while i != 0:
    v = i % 7
    w = v == 5
    n = n if w and v == 3 else (n if w and v == 4 else n + 1)
    i -= 1
print(n)
