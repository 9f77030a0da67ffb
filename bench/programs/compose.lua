-- compose: a step function x -> (3 x + 14) mod 1000003, put together from
-- small helpers that return functions, applied 600,000 times from 1; prints
-- the last value.
local function add(a) return function(b) return a + b end end
local function times(a) return function(b) return a * b end end
local function modulo(m) return function(x) return x % m end end
local function compose(f, g) return function(x) return f(g(x)) end end
local function twice(f) return compose(f, f) end

local function step(m)
  return compose(modulo(m), compose(twice(add(7)), times(3)))
end

local function iterate(f, n, x)
  for _ = 1, n do x = f(x) end
  return x
end

print(iterate(step(1000003), 600000, 1))
