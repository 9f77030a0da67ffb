items = []
for i in range(1000000, 0, -1):
    items.append(i)
items.reverse()
total = 0
for x in items:
    total += x
print(total)
