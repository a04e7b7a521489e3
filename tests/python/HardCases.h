// Hard cases for the Python lexer, each with the class of every byte written out (the
// letters of LexText.h; line ends are not compared and may hold any letter) and the
// oldest Python whose tokenize can check it: 311, 312 (f-strings as tokens, type
// aliases), 314 (template strings), or 0 for text Python rejects, where the colouring
// only has to stay sane.
//
// The last cases are where the lexer differs from Python on purpose, and why: there
// `classes` is what the lexer gives, and Python must still disagree.
#pragma once

namespace hard_cases {

struct Case {
	const char* name;
	const char* source;
	const char* classes;
	int oracle;
	const char* differs = nullptr;  // why the lexer differs from Python here
};

const Case kCases[] = {
	// Line ends: a CR before the line feed, or alone, ends the line.
	{"crlf backslash string", "s = \"a\\\r\nb\"\r\nif x: pass\r\n",
	                          "....SSS??SS??kk....kkkk??", 311},
	{"crlf triple string", "'''a\r\nb'''\r\nx = 1\r\n",
	                       "SSSS??SSSS??....n??", 311},
	{"crlf comment", "# c\r\nx\r\n",
	                 "ccc??.??", 311},
	{"lone cr lines", "x = 1\rif y: pass\r",
	                  "....n?kk....kkkk?", 311},
	{"lone cr backslash string", "s = 'a\\\rb'\r",
	                             "....SSS?SS?", 311},
	{"lone cr ends a comment", "x = 1 # c\ry = 2\n",
	                           "....n.ccc?....n?", 311},
	{"crlf backslash code", "x = 1 + \\\r\n    2\r\n",
	                        "....n....??....n??", 311},

	// A byte-order mark is no part of the first word.
	{"bom keyword", "\xef\xbb\xbfimport os\n",
	                "...kkkkkk...?", 311},
	{"bom decorator", "\xef\xbb\xbf@dataclass\nclass A: pass\n",
	                  "...@@@@@@@@@@?kkkkk.D..kkkk?", 311},

	// f-strings as Python 3.12 reads them.
	{"triple quote reused", "f\"\"\"{x + len('\"\"\"')}\"\"\"\nx = 1\n",
	                        "SSSS.....bbb.SSSSS..SSS?....n?", 312},
	{"quote reused", "f\"{\", \".join(n)}\"\n",
	                 "SS.SSSS.........S?", 312},
	{"nested f-strings", "f\"{f\"{x}\"}\"\n",
	                     "SS.SS...S.S?", 312},
	{"format specifier fields", "f\"{x:>{w}.{p}f}\"\n",
	                       "SS...S...S...S.S?", 312},
	{"conversion and =", "f\"{x!r} {y=}\"\n",
	                     "SS.....S....S?", 312},
	{"escaped braces", "f\"{{a}} \\N{DIGIT ONE} {b}\"\n",
	                   "SSSSSSSSSSSSSSSSSSSSSS...S?", 312},
	{"raw named escape", "rf\"\\N{x}\"\n",
	                     "SSSSS...S?", 312},
	{"multi-line field", "s = f\"\"\"a{\n    x  # note\n}b\"\"\"\ny = 1\n",
	                     "....SSSSS.?.......cccccc?.SSSS?....n?", 312},
	{"field across lines", "x = f\"{\n1}\"\ny = 2\n",
	                       "....SS.?n.S?....n?", 312},
	{"format specifier across lines", "f\"\"\"{x:a\nb}\"\"\"\n",
	                      "SSSS...S?S.SSS?", 312},
	{"format specifier of a set", "f\"{x:{{y}}}\"\n",
	                  "SS.........S?", 312},
	{"backslash in a field", "f\"{'\\n'.join(x)}\"\n",
	                         "SS.SSSS.........S?", 312},
	{"string ended in a field", "print(f\"{x\")\nif y: pass\n",
	                            "bbbbb.SS..SS?kk....kkkk?", 0},
	{"unterminated f-string", "f\"abc\nif x: pass\n",
	                          "SSSSS?kk....kkkk?", 0},
	{"template string", "t\"{x}\"\n",
	                    "SS...S?", 314},

	// Soft keywords where the grammar makes them keywords, and only there.
	{"match statement",
		"match x.y:\n"
		"    case [1, *_, _] if _:\n"
		"        pass\n"
		"    case Point(x=_) | {\"k\": _}:\n"
		"        pass\n"
		"    case _:\n"
		"        pass\n",
		"sssss.....?"
		"....ssss..n...s..s..kk...?"
		"........kkkk?"
		"....ssss.........s.....SSS..s..?"
		"........kkkk?"
		"....ssss.s.?"
		"........kkkk?", 311},
	{"names, not keywords",
		"match = 1\n"
		"match(x)\n"
		"case = [match]\n"
		"print(match, case)\n"
		"x = (\n"
		"    type(data))\n",
		"........n?"
		"........?"
		"..............?"
		"bbbbb.............?"
		".....?"
		"....bbbb.......?", 311},
	{"bracketed subject",
		"match (x):\n"
		"    case (1 | 2):\n"
		"        pass\n",
		"sssss.....?"
		"....ssss..n...n..?"
		"........kkkk?", 311},
	{"pattern across lines",
		"match p:\n"
		"    case [\n"
		"        _,\n"
		"    ]:\n"
		"        pass\n",
		"sssss...?"
		"....ssss..?"
		"........s.?"
		"......?"
		"........kkkk?", 311},
	{"subject across lines",
		"match (a,\n"
		"       b):\n"
		"    case _:\n"
		"        pass\n",
		"sssss....?"
		"..........?"
		"....ssss.s.?"
		"........kkkk?", 311},
	{"call across lines", "match(a,\n      b)\n",
	                      "........?........?", 311},
	{"signed subject and pattern",
		"match -x:\n"
		"    case -1:\n"
		"        pass\n",
		"sssss....?"
		"....ssss..n.?"
		"........kkkk?", 311},
	{"underscore outside patterns", "_ = 1\nprint(_)\n",
	                                "....n?bbbbb...?", 311},
	{"type aliases",
		"type Point = tuple[float, float]\n"
		"type(x)\n"
		"if x: type Y[T] = list[T]\n"
		"x = 1; type Z = int\n",
		"ssss.........bbbbb.bbbbb..bbbbb.?"
		"bbbb...?"
		"kk....ssss........bbbb...?"
		"....n..ssss.....bbb?", 312},

	// Decorators and the names def and class define.
	{"decorators", "x @ y\n@property\n@a.b.c(1)\n@ x . y\ndef f(): pass\n",
	               ".....?@@@@@@@@@?@@@@@@.n.?@.@.@.@?kkk.D....kkkk?", 311},
	{"definitions", "def match(): pass\nclass type: pass\nasync def f(): pass\n",
	                "kkk.DDDDD....kkkk?kkkkk.DDDD..kkkk?kkkkk.kkk.D....kkkk?", 311},

	// Numbers end where a name begins.
	{"number then keyword", "x = 1if y else z\n",
	                        "....nkk...kkkk..?", 311},
	{"float attribute", "y = 1.5e3.real\n",
	                    "....nnnnn.....?", 311},
	{"hex then or", "x = 0x1for y in z\n",
	                "....nnnnkk...kk..?", 311},
	{"number forms", "t = 1_000j, 0o17, .5, 5., 1e-5, 0b1_0, 1.j, 0e0, 00\n",
	                 "....nnnnnn..nnnn..nn..nn..nnnn..nnnnn..nnn..nnn..nn?", 311},
	{"int then name", "x = 1.__class__\n",
	                  "....nn.........?", 0},

	// Builtins, not attributes.
	{"builtins", "print(len(x), obj.len, ExceptionGroup, EncodingWarning)\n",
	             "bbbbb.bbb..............bbbbbbbbbbbbbb..bbbbbbbbbbbbbbb.?", 311},
	{"attribute after a blank", "x. len\n",
	                            "......?", 311},

	// Strings continued or not.
	{"backslash string", "s = 'a\\\nb'\nx\n",
	                     "....SSS?SS?.?", 311},
	{"unterminated string", "s = 'abc\nif x: pass\n",
	                        "....SSSS?kk....kkkk?", 0},

	// A line is coloured from the lines above it, never from those below. Whether match
	// or case is a keyword rests on the colon that ends the statement; when the
	// statement goes on to the next line and what follows the word could be a call or a
	// subscript, a blank before the bracket decides.
	{"glued subject across lines", "match(a,\n      b):\n    case _:\n        pass\n",
		"........?.........?....ssss.s.?........kkkk?", 311,
		"a match subject in a bracket just after match, running on to the next line, reads as a call"},
	{"spaced call across lines", "match (a,\n       b)\n",
		"sssss....?.........?", 311,
		"a call of a function named match, with a blank before its bracket and its arguments "
		"running on to the next line, reads as a match statement"},
	{"annotated subscript named case", "case[x]: int = 1\n",
		"ssss.....bbb...n?", 311,
		"an annotation of a subscript of a variable named case reads as a case clause: only the "
		"lines above could tell that no match statement is open"},
};

}  // namespace hard_cases
