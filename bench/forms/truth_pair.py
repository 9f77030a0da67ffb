i, s = 1000000, 0
while i != 0:
    p = (i % 3 == 0, i % 5 == 0)
    s = s + 1 if p[0] or p[1] else s
    i -= 1
print(s)
