x, y, t = 7**118300, 3**104790, 0
for _ in range(20):
    t = t + (x // y) % 997
print(t)
