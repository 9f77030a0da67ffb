x, y, t = 7**1183, 3**1048, 0
for _ in range(20000):
    t = t + (x // y) % 997
print(t)
