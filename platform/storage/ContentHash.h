// ContentHash: a fast 64-bit hash of a file's bytes, and of each of its 4 KiB blocks,
// fed in pieces of any size. It tells a file's contents apart from others that a save
// may have left; it is no defence against anyone who wants a collision.
#pragma once

#include <cstddef>
#include <vector>

#include <SupportDefs.h>

class ContentHash {
public:
	static const size_t kBlockSize = 4096;

	void Add(const void* data, size_t size);
	// The hash of everything added (its length included). Add no more after it.
	uint64 Finish();
	// One hash per block: every whole 4 KiB block, then the last, shorter one if any
	// (that one only once finished).
	const std::vector<uint64>& Blocks() const { return blocks_; }
	uint64 Size() const { return size_; }

	// The hash of one block's bytes, as Blocks() holds it.
	static uint64 OfBlock(const void* data, size_t size);

private:
	std::vector<uint64> blocks_;
	unsigned char partial_[kBlockSize];
	size_t filled_ = 0;
	uint64 size_ = 0;
	bool finished_ = false;
};
