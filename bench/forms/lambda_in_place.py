i, s = 1000000, 0
while i != 0:
    i, s = (lambda a, b: (a, b))(i - 1, s + 2)
print(s)
