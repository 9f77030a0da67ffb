-- Lua has no big integers: the factorial is kept in base 10^7 limbs,
-- least significant first.
local base = 10000000
local limbs = {1}
for k = 2, 10000 do
  local carry = 0
  for i = 1, #limbs do
    local x = limbs[i] * k + carry
    limbs[i] = x % base
    carry = x // base
  end
  while carry > 0 do
    limbs[#limbs + 1] = carry % base
    carry = carry // base
  end
end
local text = tostring(limbs[#limbs])
local parts = {text}
for i = #limbs - 1, 1, -1 do parts[#parts + 1] = string.format("%07d", limbs[i]) end
text = table.concat(parts)
local sum = 0
for i = 1, #text do sum = sum + text:byte(i) - 48 end
print(sum)
