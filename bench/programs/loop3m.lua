local function total(n)
  local a = 0
  for i = 1, n do a = a + i end
  return a
end

print(total(3000000))
