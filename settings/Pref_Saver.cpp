#include "Pref_Saver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AtomicFile.h>
#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

namespace {

// The number of characters of a value that GetFloat and GetInt parse.
const size_t kFloatDigits = 32;
const size_t kIntDigits = 8;
// How much of the first line is kept to read the entry count from.
const size_t kCountLineLimit = 4096;
// How much of a too long line's key is kept to name it.
const size_t kNamedKeyLimit = 64;
std::atomic<size_t> sLineLimit{64 * 1024};

// The longest prefix of `text` of at most `limit` bytes that does not end inside a
// UTF-8 sequence (of at most four bytes: other bytes are cut where they are).
size_t Utf8Prefix(const char* text, size_t length, size_t limit)
{
	if (length <= limit)
		return length;
	size_t cut = limit;
	while (cut > 0 && cut + 3 > limit && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
		cut--;
	return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

char* Duplicate(const char* text, size_t length)
{
	char* copy = new char[length + 1];
	memcpy(copy, text, length);
	copy[length] = '\0';
	return copy;
}

// Reads a file line by line, one byte per BFile::Read (BFile buffers), never past the
// size the file had when it was opened. Only '\n' ends a line; a file that ends with
// '\n' has no empty line after it.
class LineReader {
public:
	explicit LineReader(const BEntry* entry)
		: remaining_(0), ok_(false)
	{
		if (entry == nullptr || file_.SetTo(entry, B_READ_ONLY) != B_OK)
			return;
		off_t size;
		if (file_.GetSize(&size) != B_OK || size <= 0 || file_.Seek(0, SEEK_SET) != 0)
			return;
		remaining_ = size;
		ok_ = true;
	}

	// Passes over `lines` lines; false when the file ends first or cannot be read.
	bool Skip(long lines)
	{
		for (long i = 0; i < lines; i++) {
			if (!Next(nullptr, 0, true))
				return false;
		}
		return ok_;
	}

	// Reads the next line into *out (when given), keeping at most `keep` bytes of it.
	// With `finish` it reads on to the line's end even past `keep`, so that the
	// next call starts at the next line; Cut() then tells whether the line was longer
	// than `keep`. False when there is no further line or the file cannot be read;
	// *out is then undefined.
	bool Next(std::string* out, size_t keep, bool finish)
	{
		cut_ = false;
		if (!ok_ || remaining_ <= 0)
			return false;
		if (out)
			out->clear();
		bool any = false;
		size_t length = 0;
		while (remaining_ > 0) {
			if (length >= keep)  // the line is there; the caller wants no more of it
				return finish ? SkipRest() : true;
			char c;
			ssize_t got = file_.Read(&c, 1);
			if (got < 0) {
				ok_ = false;
				return false;
			}
			if (got == 0) {
				// The file shrank under us: it ends here.
				remaining_ = 0;
				break;
			}
			remaining_--;
			any = true;
			if (c == '\n')
				break;
			length++;
			if (out)
				out->push_back(c);
		}
		return any;
	}

	bool Cut() const { return cut_; }

	bool Ok() const { return ok_; }

private:
	// Passes over the rest of a line in large reads: a line of a gigabyte takes no
	// longer than reading it.
	bool SkipRest()
	{
		// Small reads for the usual short lines, larger ones while a line goes on.
		std::vector<char>& buffer = skip_;
		if (buffer.empty())
			buffer.resize(4096);
		while (remaining_ > 0) {
			size_t want = remaining_ < (off_t)buffer.size() ? (size_t)remaining_ : buffer.size();
			ssize_t got = file_.Read(buffer.data(), want);
			if (got < 0) {
				ok_ = false;
				return false;
			}
			if (got == 0) {
				remaining_ = 0;
				break;
			}
			const char* end = static_cast<const char*>(memchr(buffer.data(), '\n', got));
			if (end != nullptr) {
				ssize_t used = end - buffer.data() + 1;
				if (used < got && file_.Seek(used - got, SEEK_CUR) < 0) {
					ok_ = false;
					return false;
				}
				remaining_ -= used;
				cut_ = used > 1;
				return true;
			}
			remaining_ -= got;
			cut_ = true;
			if (buffer.size() < (1 << 20))
				buffer.resize(buffer.size() * 16);
		}
		return true;
	}

	BFile file_;
	off_t remaining_;
	bool ok_;
	bool cut_ = false;
	std::vector<char> skip_;
};

bool ValidKey(const char* key)
{
	return key != nullptr && strpbrk(key, "=\n") == nullptr;
}

}  // namespace

Pref_Saver::Pref_Saver(const char* name, int capacity_)
	: keys(nullptr), values(nullptr), capacity(capacity_ > 0 ? capacity_ : 0), count(0),
	  entry(nullptr)
{
	keys = new char*[capacity]();
	values = new char*[capacity]();

	// Without a settings folder the store has no file: getters report every key
	// missing and SaveFile fails, so callers fall back to their defaults.
	BPath path;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false) != B_OK)
		return;
	if (name == nullptr || name[0] == '\0' || path.Append("Scrivlet") != B_OK)
		return;
	// Usually there already; a failure shows up as a missing file.
	BDirectory().CreateDirectory(path.Path(), nullptr);
	if (path.Append(name) != B_OK)
		return;
	entry = new BEntry(path.Path(), false);
	if (entry->InitCheck() != B_OK) {
		delete entry;
		entry = nullptr;
		return;
	}
	if (entry->Exists())
		Load();
}

Pref_Saver::~Pref_Saver()
{
	for (int32 i = 0; i < count; i++) {
		delete[] keys[i];
		delete[] values[i];
	}
	delete[] keys;
	delete[] values;
	delete entry;
}

// Reads the file in one pass. A damaged file gives what can be read of it: a count
// that is missing, zero or negative gives no entries; lines missing at the end give
// fewer; a line without '=' is passed over; the store never grows past `capacity`.
void Pref_Saver::Load()
{
	LineReader reader(entry);
	std::string line;
	if (!reader.Next(&line, kCountLineLimit, true))
		return;
	long lines = strtol(line.c_str(), nullptr, 10);
	const size_t limit = LineLimit();
	for (long i = 0; i < lines && count < capacity; i++) {
		if (!reader.Next(&line, limit, true))
			break;
		size_t equals = line.find('=');
		if (reader.Cut()) {
			// Not read at all: a cut value would be a wrong one. Named as its key.
			size_t keyEnd = std::min(equals, line.size());
			if (equals != std::string::npos && keyEnd > 0 && line[keyEnd - 1] == ' ')
				keyEnd--;
			too_long.push_back(line.substr(0, std::min(keyEnd, kNamedKeyLimit)));
			continue;
		}
		if (equals == std::string::npos)
			continue;
		// One space each side undoes the " = " that SaveFile writes, no more.
		size_t keyEnd = equals;
		if (keyEnd > 0 && line[keyEnd - 1] == ' ')
			keyEnd--;
		size_t valueStart = equals + 1;
		if (valueStart < line.size() && line[valueStart] == ' ')
			valueStart++;
		// As SaveFile would write it ("k=v" gains two spaces), it must fit too.
		if (keyEnd + 3 + (line.size() - valueStart) > limit) {
			too_long.push_back(line.substr(0, std::min(keyEnd, kNamedKeyLimit)));
			continue;
		}
		keys[count] = Duplicate(line.data(), keyEnd);
		values[count] = Duplicate(line.data() + valueStart, line.size() - valueStart);
		count++;
	}
}

void Pref_Saver::GetLine(BEntry* entry, long line, char* buffer, size_t size)
{
	if (buffer == nullptr || size == 0 || line < 0)
		return;
	LineReader reader(entry);
	std::string text;
	if (!reader.Skip(line) || !reader.Next(&text, size - 1, false))
		return;
	memcpy(buffer, text.data(), text.size());
	buffer[text.size()] = '\0';
}

bool Pref_Saver::GetLine(BEntry* entry, long line, std::string* out)
{
	if (out == nullptr || line < 0)
		return false;
	LineReader reader(entry);
	std::string text;
	if (!reader.Skip(line) || !reader.Next(&text, LineLimit(), true) || reader.Cut())
		return false;
	out->swap(text);
	return true;
}

size_t Pref_Saver::LineLimit()
{
	return sLineLimit.load();
}

void Pref_Saver::SetLineLimit(size_t bytes)
{
	sLineLimit.store(bytes > 4 ? bytes : 4);
}

bool Pref_Saver::SaveFile()
{
	if (entry == nullptr)
		return true;
	BPath path;
	if (entry->GetPath(&path) != B_OK)
		return true;

	char header[32];
	snprintf(header, sizeof header, "%d line(s):\n", (int)count);
	std::string text = header;
	for (int32 i = 0; i < count; i++) {
		text += keys[i];
		text += " = ";
		text += values[i];
		text += '\n';
	}

	// Written aside and renamed into place, so a failed save keeps the old file.
	AtomicFile file(path.Path());
	if (file.InitCheck() != B_OK)
		return true;
	file.SetDurable(durable_);
	if (file.Write(text.data(), text.size()) != B_OK)
		return true;
	return file.Commit() != B_OK;
}

std::string Pref_Saver::Path() const
{
	BPath path;
	if (entry == nullptr || entry->GetPath(&path) != B_OK || path.Path() == nullptr)
		return std::string();
	return path.Path();
}

int Pref_Saver::Find(const char* key) const
{
	if (key == nullptr)
		return -1;
	for (int32 i = 0; i < count; i++) {
		if (strcmp(keys[i], key) == 0)
			return i;
	}
	return -1;
}

bool Pref_Saver::GetFloat(const char* key, double* value)
{
	if (value == nullptr)
		return true;
	*value = 0.0;
	int i = Find(key);
	if (i < 0)
		return true;
	char digits[kFloatDigits + 1];
	size_t length = strnlen(values[i], kFloatDigits);
	memcpy(digits, values[i], length);
	digits[length] = '\0';
	*value = strtod(digits, nullptr);
	return false;
}

bool Pref_Saver::GetBool(const char* key, bool* value)
{
	if (value == nullptr)
		return true;
	int i = Find(key);
	if (i < 0)
		return true;
	switch (values[i][0]) {
		case '0':
			*value = false;
			return false;
		case '1':
			*value = true;
			return false;
		default:
			*value = true;
			return true;
	}
}

bool Pref_Saver::GetInt(const char* key, long* value)
{
	if (value == nullptr)
		return true;
	*value = 0;
	int i = Find(key);
	if (i < 0)
		return true;
	char digits[kIntDigits + 1];
	size_t length = strnlen(values[i], kIntDigits);
	memcpy(digits, values[i], length);
	digits[length] = '\0';
	*value = strtol(digits, nullptr, 10);
	return false;
}

bool Pref_Saver::GetString(const char* key, char* buffer, unsigned short size)
{
	int i = Find(key);
	if (i < 0)
		return true;
	if (buffer == nullptr)
		return size != 0;
	size_t length = strlen(values[i]);
	if (length + 1 <= size)
		memcpy(buffer, values[i], length + 1);
	else
		memcpy(buffer, values[i], size);  // the caller asked for no more than this
	return false;
}

int Pref_Saver::Get_Position(const char* key)
{
	// A key whose line could hold no value would not be read back.
	if (!ValidKey(key) || strlen(key) + 3 > LineLimit())
		return -1;
	int i = Find(key);
	if (i >= 0)
		return i;
	if (count >= capacity)
		return -1;
	keys[count] = Duplicate(key, strlen(key));
	values[count] = Duplicate("", 0);
	return count++;
}

void Pref_Saver::SetValue(int index, const char* value, size_t length)
{
	// The line, " = " included, must fit what a load reads back.
	length = Utf8Prefix(value, length, LineLimit() - strlen(keys[index]) - 3);
	char* copy = Duplicate(value, length);
	delete[] values[index];
	values[index] = copy;
}

void Pref_Saver::AddField(const char* key, const double* value)
{
	if (value == nullptr)
		return;
	int length = snprintf(nullptr, 0, "%f", *value);
	if (length < 0)
		return;
	std::string text(length + 1, '\0');
	snprintf(&text[0], text.size(), "%f", *value);
	int i = Get_Position(key);
	if (i >= 0)
		SetValue(i, text.data(), length);
}

void Pref_Saver::AddField(const char* key, const char* value)
{
	if (value == nullptr)
		return;
	int i = Get_Position(key);
	// A '\n' would end the line in the file, so only the text before it can be kept.
	if (i >= 0)
		SetValue(i, value, strcspn(value, "\n"));
}

void Pref_Saver::AddField(const char* key, long value)
{
	char text[32];
	int length = snprintf(text, sizeof text, "%li", value);
	int i = Get_Position(key);
	if (i >= 0)
		SetValue(i, text, length);
}

void Pref_Saver::AddField(const char* key, bool value)
{
	int i = Get_Position(key);
	if (i >= 0)
		SetValue(i, value ? "1" : "0", 1);
}

const char* Pref_Saver::KeyAt(int32 index) const
{
	return index >= 0 && index < count ? keys[index] : nullptr;
}

const char* Pref_Saver::ValueAt(int32 index) const
{
	return index >= 0 && index < count ? values[index] : nullptr;
}
