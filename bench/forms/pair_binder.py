i, s, t = 1000000, 0, 0
while i != 0:
    a, b = (s + 1, t + 2)
    i, s, t = i - 1, a, b
print(s + t)
