local items = {}
for i = 1000000, 1, -1 do items[#items + 1] = i end
local rev = {}
for i = #items, 1, -1 do rev[#rev + 1] = items[i] end
local total = 0
for _, x in ipairs(rev) do total = total + x end
print(total)
