texts = [str(i).encode() for i in range(1, 200001)]
print(len(b"".join(texts)))
