#include "RunError.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

const size_t kLongestShown = 300;

// Digits only, no sign or blanks, within int32.
bool ParseNumber(const std::string& text, int32* number)
{
	if (text.empty() || text.size() > 10)
		return false;
	long long value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
	}
	if (value <= 0 || value > INT32_MAX)
		return false;
	*number = static_cast<int32>(value);
	return true;
}

// The text without terminal escape sequences (Python colours tracebacks in a terminal).
std::string WithoutEscapes(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\x1b') {
			out += text[i];
			continue;
		}
		if (i + 1 < text.size() && text[i + 1] == '[') {
			i += 2;
			while (i < text.size() && !(text[i] >= '@' && text[i] <= '~'))
				i++;
		} else {
			i++;
		}
	}
	return out;
}

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		lines.push_back(line);
		start = end + 1;
	}
	return lines;
}

}  // namespace

bool RunError::ParseFileLine(const std::string& line, std::string* file, int32* number)
{
	const std::string prefix = "  File \"";
	if (line.compare(0, prefix.size(), prefix) != 0)
		return false;
	// The name may hold anything, quotes too: the number is after its last `", line `.
	const std::string middle = "\", line ";
	size_t at = line.rfind(middle);
	if (at == std::string::npos || at < prefix.size())
		return false;
	size_t digits = at + middle.size();
	size_t end = line.find(',', digits);
	std::string tail = line.substr(digits, end == std::string::npos ? end : end - digits);
	if (end != std::string::npos && line.compare(end, 5, ", in ") != 0)
		return false;
	int32 value;
	if (!ParseNumber(tail, &value))
		return false;
	*file = line.substr(prefix.size(), at - prefix.size());
	*number = value;
	return true;
}

bool RunError::FromErrorFile(const std::string& bytes, RunError* out)
{
	*out = RunError();
	size_t end = bytes.find('\n');
	if (end == std::string::npos || bytes.empty() || bytes.back() != '\n')
		return false;
	int32 line;
	if (!ParseNumber(bytes.substr(0, end), &line))
		return false;
	out->line = line;
	out->message = bytes.substr(end + 1, bytes.size() - end - 2);
	return true;
}

bool RunError::FromTraceback(const std::string& output, const std::string& file,
	RunError* out)
{
	*out = RunError();
	bool in_block = false;  // after a "Traceback" header or a File line
	int32 line = 0;         // the innermost line in `file` of this block
	for (const std::string& text : Lines(WithoutEscapes(output))) {
		std::string name;
		int32 number;
		if (text == "Traceback (most recent call last):") {
			in_block = true;
			line = 0;
		} else if (ParseFileLine(text, &name, &number)) {
			if (!in_block)
				line = 0;  // a SyntaxError's own block has no header
			in_block = true;
			if (name == file)
				line = number;
		} else if (in_block && !text.empty() && text[0] != ' ' && text[0] != '\t') {
			// The first line that is not indented ends the block: the exception.
			if (line > 0) {
				out->line = line;
				out->message = text;
			}
			in_block = false;
		}
	}
	return out->Found();
}

std::string RunError::Describe() const
{
	std::string shown;
	for (char c : message)
		shown += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
	if (shown.size() > kLongestShown) {
		size_t cut = kLongestShown;
		// Not inside a UTF-8 sequence.
		while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
			cut--;
		shown = shown.substr(0, cut) + "\xE2\x80\xA6";
	}
	return "line " + std::to_string(line) + ": " + shown;
}
