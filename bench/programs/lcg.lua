-- lcg: a million steps of the linear congruential generator
-- x := (1103515245 x + 12345) mod 2^31, the one of the C standard's example
-- rand; prints the sum of the numbers it gives, each being bits 16 to 30 of
-- the state (0 to 32767).
local function run(x, n)
  local total = 0
  for _ = 1, n do
    x = (x * 1103515245 + 12345) % 2147483648
    total = total + x // 65536
  end
  return total
end

print(run(42, 1000000))
