# bytecount: counts the lines, words and bytes of a text of about a
# megabyte, as wc does, one byte at a time; prints their sum.  A line is a
# newline byte, a word a run of bytes that are not white space.
SPACE = b" \t\n\v\f\r"

text = b"It was the best of times,  it was the worst of times,\nit was the age of wisdom, it was the age of foolishness...\n\n" * 10000

lines = words = 0
inside = False
for c in text:
    if c == 10:
        lines += 1
    space = c in SPACE
    if not space and not inside:
        words += 1
    inside = not space
print(lines + words + len(text))
