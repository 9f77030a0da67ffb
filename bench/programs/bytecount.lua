-- bytecount: counts the lines, words and bytes of a text of about a
-- megabyte, as wc does, one byte at a time; prints their sum.  A line is a
-- newline byte, a word a run of bytes that are not white space.
local SPACE = { [9] = true, [10] = true, [11] = true, [12] = true, [13] = true, [32] = true }

local text = string.rep("It was the best of times,  it was the worst of times,\nit was the age of wisdom, it was the age of foolishness...\n\n", 10000)

local lines, words = 0, 0
local inside = false
for i = 1, #text do
  local c = text:byte(i)
  if c == 10 then lines = lines + 1 end
  local space = SPACE[c] or false
  if not space and not inside then words = words + 1 end
  inside = not space
end
print(lines + words + #text)
