a = 7 ** 5917
b = a + 1
t = 0
for i in range(2000):
    t += a * b % 997
print(t)
