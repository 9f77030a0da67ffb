local items = {}
for i = 1, 1000000 do items[#items + 1] = i end
local total = 0
for _, x in ipairs(items) do total = total + x end
print(total)
