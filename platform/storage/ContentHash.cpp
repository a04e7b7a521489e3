/*
 * Hashes a byte stream in 4096-byte blocks, then folds the block hashes, in order, into a value
 * seeded with the total length. Add keeps an incomplete block in partial_ between calls, so how
 * the input is split doesn't change the result; Finish hashes what is left there.
 */
#include "ContentHash.h"

#include <cstring>

namespace {

const uint64 kMultiplier = 0x9E3779B97F4A7C15ULL;

inline uint64 Mix(uint64 h)
{
	h ^= h >> 33;
	h *= 0xFF51AFD7ED558CCDULL;
	h ^= h >> 33;
	h *= 0xC4CEB9FE1A85EC53ULL;
	h ^= h >> 33;
	return h;
}

}  // namespace

// One multiply per 8 bytes keeps it near the speed of reading the bytes.
uint64 ContentHash::OfBlock(const void* data, size_t size)
{
	const unsigned char* p = static_cast<const unsigned char*>(data);
	uint64 h = kMultiplier ^ size;
	size_t i = 0;
	for (; i + 8 <= size; i += 8) {
		uint64 word;
		memcpy(&word, p + i, 8);
		h = (h ^ word) * kMultiplier;
		h ^= h >> 29;
	}
	if (i < size) {
		uint64 word = 0;
		// The tail is padded with zero bytes; the size in the seed of `h` still tells it from a
		// block that really ends in zeros.
		memcpy(&word, p + i, size - i);
		h = (h ^ word) * kMultiplier;
	}
	return Mix(h);
}

void ContentHash::Add(const void* data, size_t size)
{
	const unsigned char* p = static_cast<const unsigned char*>(data);
	size_ += size;
	if (filled_ > 0) {
		// With 4000 bytes held and 200 added, 96 complete the block and 104 start the next.
		size_t take = kBlockSize - filled_ < size ? kBlockSize - filled_ : size;
		memcpy(partial_ + filled_, p, take);
		filled_ += take;
		p += take;
		size -= take;
		if (filled_ < kBlockSize)
			return;
		blocks_.push_back(OfBlock(partial_, kBlockSize));
		filled_ = 0;
	}
	for (; size >= kBlockSize; p += kBlockSize, size -= kBlockSize)
		blocks_.push_back(OfBlock(p, kBlockSize));
	memcpy(partial_, p, size);
	filled_ = size;
}

uint64 ContentHash::Finish()
{
	if (!finished_ && filled_ > 0)
		blocks_.push_back(OfBlock(partial_, filled_));
	finished_ = true;
	filled_ = 0;
	uint64 h = Mix(size_ ^ kMultiplier);
	for (uint64 block : blocks_)
		h = Mix(h ^ block) * kMultiplier;
	return Mix(h);
}
