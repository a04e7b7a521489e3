#include "PythonStates.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace python_colour {
namespace lexing {

namespace {

// States that are not simple are kept here and named by their index with the top bit
// set. The table only grows, and stops at kMaxInterned entries, a few MiB (a new state
// then reads as kNormal): that many distinct nestings take a deliberately strange text.
constexpr uint32_t kInterned = 0x80000000u;
constexpr uint32_t kMaxInterned = 1u << 16;

struct Table {
	std::mutex mutex;
	std::unordered_map<std::string, uint32_t> ids;
	std::vector<std::string> keys;
};

Table& Interned()
{
	static Table* table = new Table;  // never destroyed: lexing may run until the end
	return *table;
}

std::string Key(const Context& c)
{
	std::string key;
	key.resize(5 + 4 * static_cast<size_t>(c.count));
	key[0] = static_cast<char>(c.depth & 0xff);
	key[1] = static_cast<char>(c.depth >> 8);
	key[2] = static_cast<char>(c.flags);
	key[3] = static_cast<char>(c.string);
	key[4] = static_cast<char>(c.count);
	memcpy(&key[5], c.levels, 4 * static_cast<size_t>(c.count));
	return key;
}

// Plain strings in the simple encoding: 0 none, 1 to 4 for ' " ''' """.
uint32_t StringCode(uint8_t string)
{
	if (string == 0)
		return 0;
	return 1 + ((string & 0x7f) == '"' ? 1 : 0) + ((string & 0x80) ? 2 : 0);
}

uint8_t StringOf(uint32_t code)
{
	if (code == 0)
		return 0;
	code--;
	return static_cast<uint8_t>(((code & 1) ? '"' : '\'') | ((code & 2) ? 0x80 : 0));
}

}  // namespace

// Simple states: no f-string open, in 24 bits (string 3, flags 5, depth 16).
State Encode(const Context& c)
{
	if (c.count == 0)
		return StringCode(c.string) | static_cast<uint32_t>(c.flags) << 3 | static_cast<uint32_t>(c.depth) << 8;
	std::string key = Key(c);
	Table& table = Interned();
	std::lock_guard<std::mutex> lock(table.mutex);
	auto found = table.ids.find(key);
	if (found != table.ids.end())
		return kInterned | found->second;
	if (table.keys.size() >= kMaxInterned)
		return kNormal;
	uint32_t id = static_cast<uint32_t>(table.keys.size());
	table.keys.push_back(key);
	table.ids.emplace(std::move(key), id);
	return kInterned | id;
}

void Decode(State state, Context* c)
{
	if ((state & kInterned) == 0) {
		c->string = StringOf(state & 7);
		c->flags = static_cast<uint8_t>((state >> 3) & 0x1f);
		c->depth = static_cast<uint16_t>(state >> 8);
		c->count = 0;
		return;
	}
	std::string key;
	{
		Table& table = Interned();
		std::lock_guard<std::mutex> lock(table.mutex);
		uint32_t id = state & ~kInterned;
		if (id >= table.keys.size()) {
			*c = Context();
			return;
		}
		key = table.keys[id];
	}
	c->depth = static_cast<uint16_t>(static_cast<uint8_t>(key[0]) | static_cast<uint8_t>(key[1]) << 8);
	c->flags = static_cast<uint8_t>(key[2]);
	c->string = static_cast<uint8_t>(key[3]);
	c->count = static_cast<uint8_t>(key[4]);
	memcpy(c->levels, &key[5], 4 * static_cast<size_t>(c->count));
}

}  // namespace lexing
}  // namespace python_colour
