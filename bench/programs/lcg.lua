local x, c = 1, 0
for i = 1, 1000000 do
  x = (x * 1103515245 + 12345) % 2147483648
  c = c + x % 1000
end
print(c % 256)
