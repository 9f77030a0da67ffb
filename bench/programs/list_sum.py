items = []
for i in range(1, 1000001):
    items.append(i)
total = 0
for x in items:
    total += x
print(total)
