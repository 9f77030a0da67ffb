def total(n):
    a = 0
    for i in range(1, n + 1):
        a += i
    return a


print(total(3000000))
