i, s, p = 1000000, 0, (3, 1)
while i != 0:
    a, b = p
    i, s = i - 1, s + a - b
print(s)
