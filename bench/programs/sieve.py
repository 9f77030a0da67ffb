n = 2000000
composite = [False] * n
p = 2
while p * p < n:
    if not composite[p]:
        for i in range(p * p, n, p):
            composite[i] = True
    p += 1
count = 0
for i in range(2, n):
    if not composite[i]:
        count += 1
print(count)
