local n = 2000000
local composite = {}
for i = 0, n - 1 do composite[i] = false end
local p = 2
while p * p < n do
  if not composite[p] then
    for i = p * p, n - 1, p do composite[i] = true end
  end
  p = p + 1
end
local count = 0
for i = 2, n - 1 do
  if not composite[i] then count = count + 1 end
end
print(count)
