local parts = {}
for i = 1, 2000000 do parts[i] = "abcdef" end
print(#table.concat(parts))
