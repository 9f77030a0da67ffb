# The list 1, 2, ... n, written as text by repr and read back by
# ast.literal_eval: the exit status is 0 when what comes back equals the list.
import ast
import sys

n = int(sys.argv[1])
l = list(range(1, n + 1))
sys.exit(0 if ast.literal_eval(repr(l)) == l else 1)
