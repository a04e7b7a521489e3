/*
 * Turns unsaved text and its edits into the bytes of a snapshot and a log, and back again, working
 * on strings in memory. Line splits the text lines into words, while document text is stepped over
 * by its stated length, so it may hold line feeds of its own. The readers expect the words in the
 * order the writers put them, so both sides must change together. ReadSnapshot takes everything or
 * nothing; Replay keeps the good records before the first bad one.
 */
#include "RecoveryFormat.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>

#include <ContentHash.h>
#include <RecordWords.h>

namespace recovery_format {

const char kPrefix[] = "Unsaved-";
const char kLogSuffix[] = ".log";

namespace {

const char kSnapshotHeader[] = "Scrivlet unsaved text 1\n";
const char kLogHeader[] = "Scrivlet unsaved edits 1 ";

// A lone "%" stands for the empty text, so that it is still a word.
std::string Escaped(const std::string& text)
{
	std::string out = record_escaped(text);
	return out.empty() ? "%" : out;
}

bool Unescaped(const std::string& word, std::string* out)
{
	// A text that is itself a percent sign is written as %25, so the lone sign cannot be mistaken
	// for it.
	if (word == "%") {
		out->clear();
		return true;
	}
	return record_unescaped(word, out);
}

bool Number(const std::string& word, long long* out, int base = 10)
{
	// The empty word must be refused here, since strtoll would return 0 for it and the end test
	// below would hold.
	if (word.empty() || word[0] == '+' || (word[0] == '-' && base != 10))
		return false;
	errno = 0;
	char* end = nullptr;
	*out = strtoll(word.c_str(), &end, base);
	// errno catches a number too big for long long, the end test one with something after it, such
	// as "12x".
	return errno == 0 && end == word.c_str() + word.size();
}

bool Hash(const std::string& word, uint64* out)
{
	// A hash uses all 64 bits, so it cannot go through Number, whose signed range ends at half of
	// that.
	if (word.size() != 16)
		return false;
	errno = 0;
	char* end = nullptr;
	*out = strtoull(word.c_str(), &end, 16);
	return errno == 0 && end == word.c_str() + word.size();
}

// Reads the line at *at (without its '\n') into words; false when there is no whole line.
bool Line(const std::string& bytes, size_t* at, std::vector<std::string>* words)
{
	size_t end = bytes.find('\n', *at);
	// A line cut short has no line feed; *at and *words are then left as they were.
	if (end == std::string::npos)
		return false;
	words->clear();
	size_t i = *at;
	while (i < end) {
		// A run of spaces is one gap, so an empty word could never be read back; this is why
		// Escaped writes a sign for the empty text.
		while (i < end && bytes[i] == ' ')
			i++;
		size_t start = i;
		while (i < end && bytes[i] != ' ')
			i++;
		if (i > start)
			words->push_back(bytes.substr(start, i - start));
	}
	*at = end + 1;
	return true;
}

std::string StampText(const DiskStamp& s)
{
	return std::to_string(s.known ? 1 : 0) + " " + std::to_string(s.device) + " "
		+ std::to_string(s.inode) + " " + std::to_string(s.size) + " "
		+ std::to_string(s.modified_seconds) + " " + std::to_string(s.modified_nanoseconds);
}

bool ReadStamp(const std::vector<std::string>& w, DiskStamp* s)
{
	long long n[6];
	// The keyword and the six numbers of StampText.
	if (w.size() != 7)
		return false;
	for (int i = 0; i < 6; i++) {
		if (!Number(w[i + 1], &n[i]))
			return false;
	}
	s->known = n[0] != 0;
	s->device = static_cast<uint64>(n[1]);
	s->inode = static_cast<uint64>(n[2]);
	s->size = n[3];
	s->modified_seconds = n[4];
	s->modified_nanoseconds = n[5];
	return true;
}

bool ReadCaret(const std::vector<std::string>& w, UnsavedMeta* meta)
{
	long long start, end;
	// The upper bound is tested before the casts, which would otherwise turn a larger number into
	// a different position.
	if (w.size() != 3 || !Number(w[1], &start) || !Number(w[2], &end) || start < 0 || end < 0
			|| start > INT32_MAX || end > INT32_MAX)
		return false;
	meta->caret_start = static_cast<int32>(start);
	meta->caret_end = static_cast<int32>(end);
	return true;
}

}  // namespace

std::string NewName()
{
	std::random_device random;
	// random_device gives 32 bits a call; two calls fill the 16 hex digits.
	uint64 value = (static_cast<uint64>(random()) << 32) ^ random();
	return kPrefix + std::to_string(getpid()) + "-" + record_hex(value);
}

bool ParseName(const std::string& name, std::string* base, bool* is_log)
{
	std::string rest = name;
	*is_log = rest.size() > strlen(kLogSuffix)
		&& rest.compare(rest.size() - strlen(kLogSuffix), std::string::npos, kLogSuffix) == 0;
	if (*is_log)
		rest.resize(rest.size() - strlen(kLogSuffix));
	if (rest.compare(0, strlen(kPrefix), kPrefix) != 0)
		return false;
	size_t dash = rest.find('-', strlen(kPrefix));
	// The second dash must be followed by exactly 16 characters. In "Unsaved-123-" and 16 digits
	// the dash is at 11 and the size is 28, which is 11 + 17. A name still ending in ".new" is
	// four longer and fails here.
	if (dash == std::string::npos || dash == strlen(kPrefix) || rest.size() != dash + 17)
		return false;
	for (size_t i = strlen(kPrefix); i < rest.size(); i++) {
		char c = rest[i];
		bool digit = c >= '0' && c <= '9';
		bool hex = digit || (c >= 'a' && c <= 'f');
		// Decimal digits before the dash, lowercase hex digits after it.
		if (i == dash ? c != '-' : i < dash ? !digit : !hex)
			return false;
	}
	*base = rest;
	return true;
}

std::string SnapshotHeader(uint64 generation, const UnsavedMeta& meta, uint64 length)
{
	std::string out = kSnapshotHeader;
	out += "generation " + std::to_string(generation) + "\n";
	out += "file " + (meta.file.empty() ? std::string("-") : Escaped(meta.file)) + "\n";
	out += "stamp " + StampText(meta.stamp) + "\n";
	out += "options " + Escaped(meta.options) + "\n";
	out += CaretRecord(meta.caret_start, meta.caret_end);
	out += "text " + std::to_string(length) + "\n";
	return out;
}

std::string SnapshotEnd(uint64 hash)
{
	// The first line feed is not part of the text: it puts "end" on its own line even when the
	// text does not finish with one.
	return "\nend " + record_hex(hash) + "\n";
}

std::string Snapshot(uint64 generation, const UnsavedMeta& meta, const std::string& text)
{
	ContentHash hash;
	hash.Add(text.data(), text.size());
	return SnapshotHeader(generation, meta, text.size()) + text + SnapshotEnd(hash.Finish());
}

bool ReadSnapshot(const std::string& bytes, uint64* generation, UnsavedMeta* meta,
	std::string* text)
{
	if (bytes.compare(0, strlen(kSnapshotHeader), kSnapshotHeader) != 0)
		return false;
	size_t at = strlen(kSnapshotHeader);
	std::vector<std::string> w;
	long long n;
	// Values are gathered in locals and handed out only once the hash has matched, so a damaged
	// snapshot leaves the caller's variables untouched.
	UnsavedMeta m;
	if (!Line(bytes, &at, &w) || w.size() != 2 || w[0] != "generation" || !Number(w[1], &n) || n < 0)
		return false;
	uint64 gen = static_cast<uint64>(n);
	if (!Line(bytes, &at, &w) || w.size() != 2 || w[0] != "file")
		return false;
	if (w[1] != "-" && !Unescaped(w[1], &m.file))
		return false;
	if (!Line(bytes, &at, &w) || w.empty() || w[0] != "stamp" || !ReadStamp(w, &m.stamp))
		return false;
	if (!Line(bytes, &at, &w) || w.size() != 2 || w[0] != "options" || !Unescaped(w[1], &m.options))
		return false;
	if (!Line(bytes, &at, &w) || w.empty() || w[0] != "caret" || !ReadCaret(w, &m))
		return false;
	if (!Line(bytes, &at, &w) || w.size() != 2 || w[0] != "text" || !Number(w[1], &n) || n < 0)
		return false;
	size_t length = static_cast<size_t>(n);
	// at is never past the end, so this subtraction cannot wrap, while at + length could with a
	// damaged length.
	if (bytes.size() - at < length)
		return false;
	size_t end = at + length;
	std::string trailer = bytes.substr(end);
	uint64 hash;
	// 5 characters of "\nend ", 16 hex digits and a line feed make 22; anything more or less is
	// not a whole snapshot.
	if (trailer.size() != 22 || trailer.compare(0, 5, "\nend ") != 0 || trailer.back() != '\n'
			|| !Hash(trailer.substr(5, 16), &hash))
		return false;
	ContentHash check;
	check.Add(bytes.data() + at, length);
	if (check.Finish() != hash)
		return false;
	*generation = gen;
	*meta = m;
	text->assign(bytes, at, length);
	return true;
}

std::string LogHeader(uint64 generation)
{
	return kLogHeader + std::to_string(generation) + "\n";
}

std::string EditRecord(const UnsavedEdit& edit)
{
	// Putting "ab" in place of 3 bytes at offset 5 gives "edit 5 3 2" and the hash, then "ab" on
	// the next line. The hash covers the inserted bytes only.
	std::string out = "edit " + std::to_string(edit.offset) + " " + std::to_string(edit.removed)
		+ " " + std::to_string(edit.inserted.size()) + " "
		+ record_hex(ContentHash::OfBlock(edit.inserted.data(), edit.inserted.size())) + "\n";
	out += edit.inserted;
	out += "\n";
	return out;
}

std::string CaretRecord(int32 start, int32 end)
{
	return "caret " + std::to_string(start) + " " + std::to_string(end) + "\n";
}

std::string OptionsRecord(const std::string& options)
{
	return "options " + Escaped(options) + "\n";
}

int Replay(const std::string& log, uint64 generation, std::string* text, UnsavedMeta* meta)
{
	size_t at = 0;
	std::vector<std::string> w;
	long long n;
	// These five words are kLogHeader's and the generation; a change there needs one here.
	if (!Line(log, &at, &w) || w.size() != 5 || w[0] != "Scrivlet" || w[1] != "unsaved"
			|| w[2] != "edits" || w[3] != "1" || !Number(w[4], &n)
			|| static_cast<uint64>(n) != generation)
		return -1;
	int applied = 0;
	while (Line(log, &at, &w)) {
		if (w.size() == 5 && w[0] == "edit") {
			long long offset, removed, length;
			uint64 hash;
			if (!Number(w[1], &offset) || !Number(w[2], &removed) || !Number(w[3], &length)
					|| !Hash(w[4], &hash) || offset < 0 || removed < 0 || length < 0)
				break;
			// The 1 is for the line feed after the inserted bytes. The size test has to come
			// first, because the two others read up to that place.
			if (log.size() - at < static_cast<size_t>(length) + 1 || log[at + length] != '\n'
					|| ContentHash::OfBlock(log.data() + at, static_cast<size_t>(length)) != hash)
				break;
			// Offsets count in the text as the earlier records left it: after "!" is added to
			// "hello" at 5, an edit at 6 fits, though it would not have before. This is why
			// nothing after a bad record can be applied.
			if (static_cast<size_t>(offset) + static_cast<size_t>(removed) > text->size())
				break;
			text->replace(static_cast<size_t>(offset), static_cast<size_t>(removed), log, at,
				static_cast<size_t>(length));
			at += static_cast<size_t>(length) + 1;
		} else if (w.size() == 3 && w[0] == "caret") {
			if (!ReadCaret(w, meta))
				break;
		} else if (w.size() == 2 && w[0] == "options") {
			// Decoded aside, so a damaged word leaves the options of the last good record.
			std::string options;
			if (!Unescaped(w[1], &options))
				break;
			meta->options = options;
		} else {
			break;
		}
		// Caret and options records count too: one Append with a single edit adds three.
		applied++;
	}
	return applied;
}

}  // namespace recovery_format
