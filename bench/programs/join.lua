local texts = {}
for i = 1, 200000 do texts[i] = tostring(i) end
print(#table.concat(texts))
