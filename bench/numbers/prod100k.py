x, y, t = 7**59150, 3**104790, 0
for _ in range(40):
    t = t + x * y % 997
print(t)
