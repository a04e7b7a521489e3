#include "RunBootstrap.h"

#include <vector>

#include "ScriptFile.h"

namespace {

// What the bootstrap does, in order, and why:
// - reads the run script's bytes (the "#!" line is a comment, so its line numbers are
//   those the Line label counts) and keeps the file open, since a later Run may
//   replace it while this one goes on;
// - hands the text's lines to linecache when something first imports it (warnings,
//   pdb, inspect, the traceback module), so they show the text that ran even when the
//   document on disk holds other text; importing nothing before that keeps a run as
//   quick to start as running the file directly;
// - compiles the text under the document's name, taking a SyntaxError's line and
//   columns from the text, as the compiler would read them from a file that held it;
// - sets sys.path[0] to the document's folder as the interpreter sets it for a script
//   (links resolved; nothing under -P or -I), sys.argv, __file__ and __loader__;
// - installs an excepthook that leaves its own frames out of the traceback, notes the
//   document's line and the error's last line in the error file, and prints with the
//   interpreter's own printer, which then reads the document's lines from the text
//   that ran;
// - runs the code in __main__'s own namespace, with nothing of its own left there.
const char kSource[] =
R"bootstrap(# Scrivlet runs the editor's text through this file so that it goes by the document's
# name, as if the interpreter had been given that file: __file__, sys.argv[0],
# sys.path[0] and tracebacks name the document, and tracebacks show the lines of the
# text that ran, saved or not. Arguments: the run script, the file that notes an
# uncaught error, the document's name, then the script's own arguments.
def _scrivlet_run():
    import sys
    own = _scrivlet_run.__code__.co_filename
    loaded = set(sys.modules)
    import os
    script, error_file, name = sys.argv[1:4]
    # Kept open: the run script may be replaced while this runs, and a traceback
    # shows the lines that ran.
    fd = os.open(script, os.O_RDONLY)
    with open(fd, "rb", closefd=False) as f:
        source = f.read()

    # The text's lines go to linecache (for warnings, the debugger, inspect and the
    # traceback module) when something first imports it: a run that needs none of
    # them imports nothing more than a script run directly.
    def text_lines():
        import io, tokenize
        try:
            encoding = tokenize.detect_encoding(io.BytesIO(source).readline)[0]
            with io.TextIOWrapper(io.BytesIO(source), encoding) as text:
                lines = text.readlines()
        except (SyntaxError, UnicodeDecodeError, LookupError):
            return None
        if lines and not lines[-1].endswith("\n"):
            lines[-1] += "\n"
        return lines

    def seed(module):
        lines = text_lines()
        if lines is not None:
            module.cache[name] = (len(source), None, lines, name)

    class Seeding:
        def __init__(self, loader):
            self.loader = loader
        def create_module(self, module_spec):
            return self.loader.create_module(module_spec)
        def exec_module(self, module):
            self.loader.exec_module(module)
            try:
                seed(module)
            except Exception:
                pass
        def __getattr__(self, attr):
            return getattr(self.loader, attr)

    class Finder:
        @staticmethod
        def find_spec(fullname, path=None, target=None):
            if fullname != "linecache":
                return None
            sys.meta_path.remove(Finder)
            for finder in sys.meta_path:
                find = getattr(finder, "find_spec", None)
                found = find(fullname, path, target) if find is not None else None
                if found is not None:
                    if found.loader is not None:
                        found.loader = Seeding(found.loader)
                    return found
            return None

    if "linecache" in sys.modules:
        seed(sys.modules["linecache"])
    else:
        sys.meta_path.insert(0, Finder)

    def clean(tb):
        while tb is not None and tb.tb_frame.f_code.co_filename == own:
            tb = tb.tb_next
        entry = tb
        while entry is not None:
            after = entry.tb_next
            while after is not None and after.tb_frame.f_code.co_filename == own:
                after = after.tb_next
            entry.tb_next = after
            entry = after
        return tb

    def clean_all(value, seen):
        if not isinstance(value, BaseException) or id(value) in seen:
            return
        seen.add(id(value))
        value.__traceback__ = clean(value.__traceback__)
        clean_all(value.__cause__, seen)
        clean_all(value.__context__, seen)
        for inner in getattr(value, "exceptions", None) or ():
            clean_all(inner, seen)

    # The line of the document where the error is, and the error's last line, for the
    # editor: the innermost frame in the document, or where its SyntaxError is.
    def note(value, tb):
        line = 0
        if isinstance(value, SyntaxError) and value.filename == name:
            line = value.lineno or 0
        while tb is not None:
            if tb.tb_frame.f_code.co_filename == name and tb.tb_lineno:
                line = tb.tb_lineno
            tb = tb.tb_next
        if line <= 0:
            return
        kind = type(value).__qualname__
        module = type(value).__module__
        if module not in ("__main__", "builtins"):
            kind = str(module) + "." + kind
        try:
            text = value.msg if isinstance(value, SyntaxError) else str(value)
        except Exception:
            text = "<exception str() failed>"
        if text:
            kind += ": " + str(text)
        partial = error_file + ".new"
        with open(partial, "w", encoding="utf-8", errors="backslashreplace") as f:
            f.write("%d\n%s\n" % (line, kind))
        os.replace(partial, error_file)

    def hook(kind, value, tb):
        tb = clean(tb)
        clean_all(value, set())
        if isinstance(value, BaseException):
            value.__traceback__ = tb
        sys.last_traceback = tb
        try:
            note(value, tb)
        except Exception:
            pass
        # The interpreter's own printer reads a frame's line from the file of that
        # name: for the document, it reads the text that ran.
        io = sys.modules["io"]
        real_open = io.open
        def open_source(file, mode="r", *args, **kwargs):
            if file == name and mode == "rb":
                os.lseek(fd, 0, os.SEEK_SET)
                file = os.dup(fd)
            return real_open(file, mode, *args, **kwargs)
        io.open = open_source
        try:
            sys.__excepthook__(kind, value, tb)
        finally:
            io.open = real_open

    # Compiled before the script's folder goes on the path, so that what an error
    # here imports comes from the library.
    error = None
    nul = source.find(b"\0")
    try:
        if nul >= 0:
            # As the interpreter says it of a file (the compiler says it otherwise).
            line = source.count(b"\n", 0, nul) + 1
            text = source[source.rfind(b"\n", 0, nul) + 1:nul].decode("utf-8", "replace")
            raise SyntaxError("source code cannot contain null bytes",
                (name, line, 0, text, line, 0))
        code = compile(source, name, "exec", dont_inherit=True)
    except SyntaxError as caught:
        error = caught
    if error is not None and nul < 0:
        # The compiler takes the line it shows, and the columns in it, from the file of
        # that name on disk, which may hold other text: they are taken from the text
        # that ran instead (warnings were shown by the first compile).
        import warnings
        with warnings.catch_warnings(record=True):
            try:
                compile(source, "<scrivlet>", "exec", dont_inherit=True)
            except SyntaxError as again:
                error = again
        lines = text_lines()
        if lines is not None and 0 < (error.lineno or 0) <= len(lines):
            error.text = lines[error.lineno - 1]
        error.filename = name
        if len(error.args) == 2 and isinstance(error.args[1], tuple):
            error.args = (error.args[0], (name, error.lineno, error.offset, error.text)
                + error.args[1][4:])

    # The script's own folder, as the interpreter finds it for a script it is given
    # (links resolved), in place of this file's; none under -P or -I.
    if not getattr(sys.flags, "safe_path", sys.flags.isolated):
        real = os.path.realpath(name) if os.path.exists(name) else name
        here = os.path.dirname(os.path.realpath(own))
        if sys.path and sys.path[0] == here:
            sys.path[0] = os.path.dirname(real)
        else:
            sys.path.insert(0, os.path.dirname(real))
    sys.argv[:] = [name] + sys.argv[4:]
    sys.excepthook = hook
    g = globals()
    del g["_scrivlet_run"]
    g["__file__"] = name
    try:
        g["__loader__"] = type(g["__loader__"])("__main__", name)
    except Exception:
        pass
    # What this file imported is not the script's: linecache alone stays, for the
    # lines it holds.
    for module in set(sys.modules) - loaded - {"linecache"}:
        del sys.modules[module]
    if error is not None:
        raise error
    return code

exec(_scrivlet_run())
)bootstrap";

}  // namespace

const char* RunBootstrap::Source()
{
	return kSource;
}

std::string RunBootstrap::Bytes(const std::string& python, const std::string& options)
{
	return ScriptFile::FirstLine(python, options) + "\n" + kSource;
}

bool RunBootstrap::Applies(const std::string& options)
{
	// Words as env -S parts them (options with quotes in them are rare and taken
	// literally here).
	std::vector<std::string> words;
	std::string word;
	for (char c : options + " ") {
		if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
			if (!word.empty())
				words.push_back(word);
			word.clear();
		} else {
			word += c;
		}
	}
	for (size_t i = 0; i < words.size(); i++) {
		const std::string& w = words[i];
		bool last = i + 1 == words.size();
		if (w == "--")
			return last;  // the script's path comes right after it
		if (w.size() < 2 || w[0] != '-')
			return false;
		if (w[1] == '-') {
			if (w == "--check-hash-based-pycs") {
				if (last)
					return false;
				i++;
			}
			continue;
		}
		for (size_t j = 1; j < w.size(); j++) {
			char c = w[j];
			if (c == 'c' || c == 'm')
				return false;
			if (c == 'X' || c == 'W') {
				if (j + 1 == w.size()) {
					if (last)
						return false;
					i++;
				}
				break;
			}
		}
	}
	return true;
}
