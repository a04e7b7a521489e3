"""The colour class of every byte of Python files, as the running Python's own tokenize
and ast see them: the expectation the editor's lexer is checked against.

    python3 tokenize_classes.py FILE...     (or --list LISTFILE, one path a line)

For each file it writes a header line "OK <n> <path>" followed by n class bytes and a
line feed, or "SKIP <reason> <path>" when Python cannot tokenize it. Classes:

    .  plain            k  keyword          s  soft keyword     b  builtin
    S  string           c  comment          n  number           @  decorator
    D  definition (the name after def or class)
    ?  not compared (line ends, a byte-order mark, and what this Python cannot say)

What tokenize cannot say is taken from ast: where match, case, _ and type are soft
keywords. Before 3.12 an f-string is one STRING token, so only its quotes are compared
(3.12 and later give its replacement fields as tokens, which are code). A lone CR ends
a line for Python's compiler but not for tokenize, so it is read as a line feed here.
"""

import ast
import bisect
import builtins
import io
import keyword
import re
import sys
import tokenize

PLAIN, KEYWORD, SOFT, BUILTIN, STRING, COMMENT, NUMBER, DECORATOR, DEFINITION, SKIP = (
    b".ksbScn@D?")

BUILTINS = {n for n in dir(builtins) if not n.startswith("_") and not keyword.iskeyword(n)}
BUILTINS.add("__import__")

HAS_FSTRING_TOKENS = hasattr(tokenize, "FSTRING_START")
# f-strings, and from 3.14 template strings, which read the same.
FSTRING_START = {getattr(tokenize, n, -1) for n in ("FSTRING_START", "TSTRING_START")}
FSTRING_MIDDLE = {getattr(tokenize, n, -1) for n in ("FSTRING_MIDDLE", "TSTRING_MIDDLE")}
FSTRING_END = {getattr(tokenize, n, -1) for n in ("FSTRING_END", "TSTRING_END")}
SPACE_TOKENS = {tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT,
                tokenize.ENCODING, tokenize.ENDMARKER}
OPENERS = {"(", "[", "{"}
CLOSERS = {")", "]", "}"}


class Source:
    """A file's bytes, with tokenize's (row, column in characters) turned into offsets."""

    def __init__(self, data):
        self.data = data
        self.bom = 3 if data.startswith(b"\xef\xbb\xbf") else 0
        self.starts = [0]
        for m in re.finditer(b"\n", data):
            self.starts.append(m.end())
        self.lines = data.split(b"\n")
        self.decoded = {}

    def offset(self, row, col, chars=True):
        base = self.starts[row - 1] + (self.bom if row == 1 else 0)
        if not chars or col == 0:
            return base + col
        line = self.lines[row - 1][(self.bom if row == 1 else 0):]
        if line.isascii():
            return base + col
        if row not in self.decoded:
            self.decoded[row] = line.decode("utf-8")
        return base + len(self.decoded[row][:col].encode("utf-8"))


def soft_keywords(tree, src, names):
    """Offsets of the names that are soft keywords: match and case of match statements,
    the wildcard _, and type of type aliases. `names` maps a name to its sorted offsets."""
    found = set()

    def at(node):
        return src.offset(node.lineno, node.col_offset, chars=False)

    def last_before(name, offset):
        offsets = names.get(name, [])
        k = bisect.bisect_left(offsets, offset)
        return offsets[k - 1] if k > 0 else None

    def first_after(name, offset):
        offsets = names.get(name, [])
        k = bisect.bisect_right(offsets, offset)
        return offsets[k] if k < len(offsets) else None

    for node in ast.walk(tree):
        kind = type(node).__name__
        if kind in ("Match", "TypeAlias"):
            found.add(at(node))
        elif kind == "match_case":
            case = last_before("case", at(node.pattern))
            if case is not None:
                found.add(case)
        elif kind == "MatchAs" and node.pattern is None and node.name is None:
            found.add(at(node))
        elif kind == "MatchStar" and node.name is None:
            underscore = first_after("_", at(node))
            if underscore is not None:
                found.add(underscore)
    return found


def classify(data):
    """The class bytes of `data`, or raises when Python cannot tokenize it."""
    # Python's compiler ends a line at a lone CR too; tokenize does not.
    data = re.sub(rb"\r(?!\n)", b"\n", data)
    src = Source(data)
    tokens = list(tokenize.tokenize(io.BytesIO(data).readline))
    out = bytearray(PLAIN for _ in range(len(data)))

    def paint(start, end, cls):
        out[start:end] = bytes([cls]) * (end - start)

    spans = []  # (start, end, token) in offsets
    names = {}
    for tok in tokens:
        start = src.offset(*tok.start)
        end = src.offset(*tok.end)
        if tok.type == tokenize.STRING:
            # A string's text is exact where its end column may not be: 3.12.1 gives
            # one that starts with a backslash and a line feed one column short.
            end = start + len(tok.string.encode("utf-8"))
        spans.append((start, end, tok))
        if tok.type == tokenize.NAME and tok.string in keyword.softkwlist + ["type"]:
            names.setdefault(tok.string, []).append(start)

    # Only what this Python accepts is compared: on other text tokenize goes on where
    # the compiler stops, and what it gives there is no one's colouring.
    soft = soft_keywords(ast.parse(data), src, names)

    # Which tokens are in f-strings' text, fields and format specifiers (3.12 and later).
    stack = []  # "f" for an f-string's text; [depth, in_spec] for a field
    fills = []  # (start, end, class) of f-strings (string) and their fields (plain)
    field_starts = []
    in_spec = [False] * len(spans)
    depth = 0  # brackets outside f-strings
    statement_start = True
    previous = None  # the last significant token
    decorator = False  # in the dotted name after a decorator's @
    for index, (start, end, tok) in enumerate(spans):
        if tok.type in FSTRING_START:
            stack.append(["f", start])
        elif tok.type in FSTRING_END:
            opened = stack.pop()
            fills.append((opened[1], end, STRING))
        elif tok.type in FSTRING_MIDDLE:
            in_spec[index] = bool(stack) and stack[-1][0] != "f"
        elif tok.type == tokenize.OP and stack:
            top = stack[-1]
            if tok.string == "{" and (top[0] == "f" or top[1]):
                stack.append([0, False, start])
            elif top[0] != "f" and tok.string in OPENERS:
                top[0] += 1
            elif top[0] != "f" and tok.string == "}" and top[0] == 0:
                opened = stack.pop()
                fills.append((opened[2], end, PLAIN))
            elif top[0] != "f" and tok.string in CLOSERS:
                top[0] -= 1
            elif top[0] != "f" and tok.string == ":" and top[0] == 0:
                top[1] = True
        elif tok.type == tokenize.OP:
            if tok.string in OPENERS:
                depth += 1
            elif tok.string in CLOSERS:
                depth = max(0, depth - 1)

        cls = None
        if tok.type in SPACE_TOKENS:
            pass
        elif tok.type == tokenize.COMMENT:
            cls = COMMENT
        elif tok.type == tokenize.NUMBER:
            cls = NUMBER
        elif tok.type == tokenize.STRING:
            cls = STRING
            prefix = re.match(r"[A-Za-z]*", tok.string).group(0)
            if "f" in prefix.lower() and not HAS_FSTRING_TOKENS:
                # Only the quotes can be compared: the fields are code.
                quote = tok.string[len(prefix):len(prefix) + 3]
                width = len(prefix) + (3 if quote in ('"""', "'''") else 1)
                closing = width - len(prefix)
                fills.append((start, end, SKIP))
                fills.append((start, start + width, STRING))
                fills.append((end - closing, end, STRING))
                cls = None
        elif tok.type in FSTRING_START | FSTRING_END:
            cls = None  # in the f-string's fill
        elif tok.type in FSTRING_MIDDLE:
            cls = STRING if in_spec[index] else None
        elif tok.type == tokenize.ERRORTOKEN:
            cls = SKIP
        elif tok.type == tokenize.OP:
            cls = PLAIN
            if tok.string == "@" and statement_start and depth == 0 and not stack:
                cls = DECORATOR
                decorator = True
            elif tok.string == "." and decorator and previous is not None and previous.type == tokenize.NAME:
                cls = DECORATOR
        elif tok.type == tokenize.NAME:
            word = tok.string
            after_dot = previous is not None and previous.type == tokenize.OP and previous.string == "."
            if keyword.iskeyword(word):
                cls = KEYWORD
            elif previous is not None and previous.type == tokenize.NAME and previous.string in ("def", "class"):
                cls = DEFINITION
            elif decorator and (previous.string == "@" or after_dot):
                cls = DECORATOR
            elif word in names and start in soft:
                cls = SOFT
            elif word in BUILTINS and not after_dot:
                cls = BUILTIN
            else:
                cls = PLAIN
        spans[index] = (start, end, cls)

        if tok.type in (tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT):
            statement_start = True
        elif tok.type not in (tokenize.COMMENT, tokenize.NL, tokenize.ENCODING, tokenize.ENDMARKER):
            statement_start = False
        if tok.type not in SPACE_TOKENS and tok.type != tokenize.COMMENT:
            previous = tok
            if cls != DECORATOR:
                decorator = False

    # Outer f-strings before the fields and f-strings inside them.
    for start, end, cls in sorted(fills, key=lambda f: (f[0], -f[1])):
        paint(start, end, cls)
    for start, end, cls in spans:
        if cls is not None and not (cls == SKIP and end - start == 0):
            paint(start, end, cls)
    # Bytes no token holds are never compared: line ends and the byte-order mark.
    for i, byte in enumerate(data):
        if byte in (0x0a, 0x0d):
            out[i] = SKIP
    paint(0, src.bom, SKIP)
    return bytes(out)


def main(argv):
    paths = []
    if argv[:1] == ["--list"]:
        with open(argv[1], encoding="utf-8") as f:
            paths = [line.rstrip("\n") for line in f if line.strip()]
    else:
        paths = argv
    out = sys.stdout.buffer
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
            encoding = tokenize.detect_encoding(io.BytesIO(data).readline)[0]
            if encoding not in ("utf-8", "utf-8-sig"):
                raise ValueError("encoding-" + encoding)
            data.decode("utf-8")
            classes = classify(data)
        except (tokenize.TokenError, SyntaxError, UnicodeDecodeError, ValueError) as e:
            reason = re.sub(r"\s+", "-", type(e).__name__ + ":" + str(e).split("\n")[0])[:80]
            out.write(b"SKIP %s %s\n" % (reason.encode("ascii", "replace"), path.encode()))
            continue
        out.write(b"OK %d %s\n" % (len(classes), path.encode()))
        out.write(classes)
        out.write(b"\n")
    out.flush()


if __name__ == "__main__":
    main(sys.argv[1:])
