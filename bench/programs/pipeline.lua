local function upto(a, b)
  local t = {}
  for i = a, b do t[#t + 1] = i end
  return t
end

local function keep(p, l)
  local t = {}
  for _, x in ipairs(l) do
    if p(x) then t[#t + 1] = x end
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

print(foldl(function(a, b) return a + b end, 0,
  map(function(x) return x * x end, keep(function(x) return x % 2 == 1 end, upto(1, 1000000)))))
