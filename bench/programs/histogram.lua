-- histogram: a million pseudo-random keys from 0 to 999 (the last three
-- digits of a small linear congruential generator) counted in a table of
-- 1000 slots; prints the sum of the squares of the counts.
local counts = {}
for k = 0, 999 do counts[k] = 0 end
local x = 1
for _ = 1, 1000000 do
  x = (x * 75 + 74) % 65537
  local k = x % 1000
  counts[k] = counts[k] + 1
end
local sum = 0
for k = 0, 999 do sum = sum + counts[k] * counts[k] end
print(sum)
