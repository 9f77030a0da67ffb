s = bytearray()
for _ in range(2000000):
    s += b"abcdef"
print(len(s))
