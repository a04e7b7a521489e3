// Pref_Saver: a small store of key/value pairs kept in a text file in the program
// folder (~/.config/Scrivlet). The file is
//
//     <count> line(s):
//     <key> = <value>        (one line per entry, in entry order)
//
// Each entry's buffers are allocated to fit, but a line is at most LineLimit() bytes
// (64 KiB, its '\n' not counted): a line of the file that is longer, or would be as
// SaveFile writes it, is not read (its key is missing, so callers use their default;
// TooLongLines() names it) and is gone after the next SaveFile, and AddField cuts a
// value so that its line fits. A key holds neither
// '=' nor '\n' and a value no '\n', so AddField refuses such a key and cuts a value at
// its first '\n'.
#pragma once

#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

class Pref_Saver {
public:
	// Loads `name` from the program folder (made on demand) when the file is there.
	// Never holds more than `capacity` entries, whatever the file says.
	Pref_Saver(const char* name, int capacity);
	~Pref_Saver();

	Pref_Saver(const Pref_Saver&) = delete;
	Pref_Saver& operator=(const Pref_Saver&) = delete;

	// Copies line `line` (from 0) of the file, without its '\n', cut to size - 1
	// bytes and NUL-terminated. The buffer is left as it was when the file cannot be
	// read or has no such line.
	static void GetLine(BEntry* entry, long line, char* buffer, size_t size);
	// The whole line. False, with *out left as it was, where the other leaves the buffer,
	// and for a line longer than LineLimit().
	static bool GetLine(BEntry* entry, long line, std::string* out);

	// The longest line read or written, without its '\n'. Tests may lower it.
	static size_t LineLimit();
	static void SetLineLimit(size_t bytes);

	// The entry lines of the file that were too long to read, each by its key (the
	// bytes before its '=', at most 64 of them), in the file's order.
	const std::vector<std::string>& TooLongLines() const { return too_long; }

	// Writes all entries, replacing the file at once. True on failure (no settings
	// folder, the file cannot be written); the old file is then left as it was.
	bool SaveFile();
	// Without durability SaveFile does not wait for the disk (the caller has the file
	// flushed later); the replacement is still all or nothing.
	void SetDurable(bool durable) { durable_ = durable; }
	// The file's path ("" without a settings folder).
	std::string Path() const;

	// All getters return true on failure (the key is missing, or for GetBool the value
	// does not start with '0' or '1') and false on success.
	bool GetFloat(const char* key, double* value);   // *value = 0.0 first
	bool GetBool(const char* key, bool* value);      // untouched when the key is missing
	bool GetInt(const char* key, long* value);       // *value = 0 first
	// Copies the value and its NUL when both fit in `size` bytes, else exactly the
	// first `size` characters and no terminator. Untouched when the key is missing.
	bool GetString(const char* key, char* buffer, unsigned short size);

	// Set the key's value, appending the key when it is new and the store is not full.
	void AddField(const char* key, const double* value);
	void AddField(const char* key, const char* value);
	void AddField(const char* key, long value);
	void AddField(const char* key, bool value);

	// The index of the key's entry, appending it (with an empty value) when it is new;
	// -1 when it is new and the store is full, or for a key that cannot be stored.
	int Get_Position(const char* key);

	// Read access for callers that list the store.
	int32 Count() const { return count; }
	int32 Capacity() const { return capacity; }
	const char* KeyAt(int32 index) const;    // NULL out of range
	const char* ValueAt(int32 index) const;  // NULL out of range

private:
	int Find(const char* key) const;
	void SetValue(int index, const char* value, size_t length);
	void Load();

	char** keys;      // `capacity` slots; entry i's key, allocated to fit
	char** values;    // `capacity` slots; entry i's value, allocated to fit
	int32 capacity;   // the most entries the store holds
	int32 count;      // entries 0 .. count - 1 are in use
	BEntry* entry;    // the store's file; NULL when there is no settings folder
	std::vector<std::string> too_long;
	bool durable_ = true;
};
