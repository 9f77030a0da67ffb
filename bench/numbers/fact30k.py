import sys

sys.set_int_max_str_digits(0)
f = 1
for i in range(2, 30001):
    f *= i
print(len(str(f)))
