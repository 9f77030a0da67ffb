-- folds: the numbers from 1 to 1,000,000 that 3 does not divide, squared
-- modulo p = 1000003, folded into s := (s + 7 x) mod p; the functions
-- passed in use the parameters k, p and m of the function around them.
-- Prints the last s.
local function upto(a, b)
  local t = {}
  for i = a, b do t[#t + 1] = i end
  return t
end

local function keep(f, l)
  local t = {}
  for _, x in ipairs(l) do
    if f(x) then t[#t + 1] = x end
  end
  return t
end

local function map(f, l)
  local t = {}
  for i, x in ipairs(l) do t[i] = f(x) end
  return t
end

local function foldl(f, a, l)
  for _, x in ipairs(l) do a = f(a, x) end
  return a
end

local function checksum(k, p, m, n)
  local kept = keep(function(x) return x % m ~= 0 end, upto(1, n))
  local squares = map(function(x) return x * x % p end, kept)
  return foldl(function(s, x) return (s + x * k) % p end, 0, squares)
end

print(checksum(7, 1000003, 3, 1000000))
