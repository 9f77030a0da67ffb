-- appends: builds a string by appending a 6-byte piece to it, as many
-- times as the first argument says (2,000,000 when there is none); prints the
-- length, 6 times the count.  The pieces are gathered in a table and joined
-- once, Lua's buffer for a string built piece by piece (s = s .. piece
-- would copy s at every step).
local function build(n)
  local parts = {}
  for i = 1, n do parts[i] = "vorn, " end
  return table.concat(parts)
end

local n = tonumber(arg[1]) or 2000000
print(#build(n))
