-- integrate: pi as the area under 4 sqrt(1 - x^2) on [0, 1], by the
-- midpoint rule with two million strips; prints the floor of a million times
-- it, 3141592.
local function area(n)
  local total = 0.0
  for i = 0, n - 1 do
    local x = (i + 0.5) / n
    total = total + 4 * math.sqrt(1 - x * x)
  end
  return total / n
end

print(math.floor(1000000 * area(2000000)))
