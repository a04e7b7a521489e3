// The settings store on any file: loading never reads or writes out of bounds, GetLine
// gives the file's lines as they are (the whole form only up to the line limit), every
// entry and every value set fits the limit, and a save and reload gives the same
// entries. The limit is lowered so that inputs of a few kilobytes reach it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <Entry.h>
#include <Pref_Saver.h>

#include "FuzzHome.h"

namespace {

const char kName[] = "Fuzz.Prefs";
const size_t kLimit = 100;

typedef std::vector<std::pair<std::string, std::string>> Entries;

Entries EntriesOf(const Pref_Saver& store)
{
	Entries entries;
	for (int32 i = 0; i < store.Count(); i++)
		entries.emplace_back(store.KeyAt(i), store.ValueAt(i));
	return entries;
}

// Line `index` of `bytes` as GetLine defines it: only '\n' ends a line, and there is
// no line after a final '\n'. False when there is no such line.
bool LineOf(const std::string& bytes, long index, std::string* out)
{
	size_t start = 0;
	for (long i = 0; i < index; i++) {
		size_t end = bytes.find('\n', start);
		if (end == std::string::npos)
			return false;
		start = end + 1;
	}
	if (start >= bytes.size())
		return false;
	size_t end = bytes.find('\n', start);
	*out = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
	return true;
}

void CheckGetLine(BEntry* entry, const std::string& bytes, long index)
{
	std::string expected;
	bool has = LineOf(bytes, index, &expected);
	std::string whole = "untouched";
	bool fits = has && expected.size() <= kLimit;
	FuzzCheck(Pref_Saver::GetLine(entry, index, &whole) == fits, "GetLine finds the line");
	FuzzCheck(whole == (fits ? expected : "untouched"), "GetLine gives the whole line");

	// The buffer form: cut to size - 1 bytes and terminated, never written past.
	char buffer[9];
	memset(buffer, 'U', sizeof buffer);
	Pref_Saver::GetLine(entry, index, buffer, 8);
	FuzzCheck(buffer[8] == 'U', "GetLine stays inside the buffer");
	if (!has) {
		FuzzCheck(memcmp(buffer, "UUUUUUUU", 8) == 0, "GetLine leaves the buffer");
		return;
	}
	size_t kept = expected.size() < 7 ? expected.size() : 7;
	FuzzCheck(memcmp(buffer, expected.data(), kept) == 0 && buffer[kept] == '\0',
		"GetLine cuts the line to the buffer");
}

bool WriteStoreFile(const std::string& bytes)
{
	std::string dir = FuzzHome() + "/.config/Scrivlet";
	mkdir((FuzzHome() + "/.config").c_str(), 0700);
	mkdir(dir.c_str(), 0700);
	FILE* f = fopen((dir + "/" + kName).c_str(), "wb");
	if (f == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	FuzzHome();
	Pref_Saver::SetLineLimit(kLimit);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	if (!WriteStoreFile(bytes))
		return 0;
	std::string path = FuzzHome() + "/.config/Scrivlet/" + kName;
	BEntry entry(path.c_str());

	// GetLine on the file as it came, for the first lines and one past the end.
	long lines = 0;
	for (char c : bytes)
		lines += c == '\n';
	for (long i = 0; i <= lines + 1 && i < 40; i++)
		CheckGetLine(&entry, bytes, i);

	Entries loaded;
	int capacity = 20;
	{
		Pref_Saver store(kName, capacity);
		FuzzCheck(store.Count() >= 0 && store.Count() <= capacity, "the store keeps to its capacity");
		for (const auto& e : EntriesOf(store))
			FuzzCheck(e.first.size() + 3 + e.second.size() <= kLimit, "an entry fits the limit");
		// A value made of the input, however long, is cut to fit its line.
		std::string value = bytes.substr(0, bytes.find_first_of(std::string("\n\0", 2)));
		store.AddField("fuzz value", value.c_str());
		int at = store.Get_Position("fuzz value");
		if (at >= 0) {
			std::string kept = store.ValueAt(at);
			FuzzCheck(value.compare(0, kept.size(), kept) == 0 && 13 + kept.size() <= kLimit
					&& (kept.size() == value.size() || 13 + kept.size() + 4 > kLimit),
				"a value set is cut only to fit the limit");
		}
		loaded = EntriesOf(store);
		// The getters, on every key, with buffers just around each value's length.
		for (const auto& e : loaded) {
			double d;
			long l;
			bool b;
			store.GetFloat(e.first.c_str(), &d);
			store.GetInt(e.first.c_str(), &l);
			store.GetBool(e.first.c_str(), &b);
			for (size_t n = e.second.size(); n <= e.second.size() + 1 && n < 64; n++) {
				std::vector<char> buffer(n + 1, 'U');
				store.GetString(e.first.c_str(), buffer.data(), static_cast<unsigned short>(n));
				FuzzCheck(buffer[n] == 'U', "GetString stays inside the buffer");
			}
		}
		FuzzCheck(!store.SaveFile(), "the store saves");
	}

	// The saved file has its count line and one line per entry, and loads back the same.
	std::string header;
	FuzzCheck(Pref_Saver::GetLine(&entry, 0, &header), "the saved file has a first line");
	FuzzCheck(header == std::to_string(loaded.size()) + " line(s):", "the count line");
	for (size_t i = 0; i < loaded.size(); i++) {
		std::string line;
		FuzzCheck(Pref_Saver::GetLine(&entry, i + 1, &line)
				&& line == loaded[i].first + " = " + loaded[i].second,
			"one line per entry");
	}
	Pref_Saver again(kName, capacity);
	FuzzCheck(EntriesOf(again) == loaded, "a save and reload gives the same entries");
	return 0;
}
