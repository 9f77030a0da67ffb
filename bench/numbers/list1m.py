l = []
for i in range(1000000, 0, -1):
    l.append(i)
print(len(l))
