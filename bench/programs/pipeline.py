from functools import reduce
import operator

print(reduce(operator.add, map(lambda x: x * x, filter(lambda x: x % 2 == 1, range(1, 1000001))), 0))
