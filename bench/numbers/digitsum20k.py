import sys

sys.set_int_max_str_digits(0)
f = 1
for i in range(2, 20001):
    f *= i
print(sum(int(d) for d in str(f)))
