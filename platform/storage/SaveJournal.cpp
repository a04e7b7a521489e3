/*
 * Keeps a record on disk of how far a save has come, and uses the records a killed process left to
 * finish or undo its saves. Begin creates and locks a record, the Add methods and WillWrite append
 * lines, and End removes it or Keep leaves it behind. Recover reads a record back with Parse,
 * removes leftover temporaries, compares the file with its old and new bytes through Classify, and
 * settles the save or hands it over as an InterruptedSave. WillWrite has to succeed before the
 * file itself is touched, since Recover examines the file only after a complete "writing" line.
 */
#include "SaveJournal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "ContentHash.h"
#include "InterruptedSave.h"
#include "PathUtil.h"
#include "RecordWords.h"
#include "SaveJournalPrivate.h"

namespace {

const char kHeader[] = "Scrivlet save record 1\n";
const char kMark[] = ".journal-";
// A record is small: a line of block hashes per 64 KiB of the file. Anything larger is
// no record of ours.
const off_t kLargestRecord = 256 << 20;

std::atomic<unsigned> sCounter{0};
// Records kept for the next start stay locked while this process lives.
std::mutex sKeptMutex;
// Descriptors parked by Keep, guarded by sKeptMutex. They stay open because closing one would drop
// its lock and let Recover take the record.
std::vector<int> sKept;

status_t WriteAll(int fd, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, data, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
		data += n;
		size -= n;
	}
	return B_OK;
}

status_t Flush(int fd)
{
	while (fsync(fd) != 0) {
		if (errno != EINTR)
			return status_from_errno(errno);
	}
	return B_OK;
}

status_t FlushFolder(const std::string& folder)
{
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return status_from_errno(errno);
	status_t status = Flush(dir);
	close(dir);
	return status;
}

bool ParseNumber(const std::string& word, unsigned long long* out, int base = 10)
{
	// strtoull would accept a sign and wrap "-1" to the largest value, and would read an empty
	// word as 0.
	if (word.empty() || word[0] == '-' || word[0] == '+')
		return false;
	errno = 0;
	char* end = nullptr;
	*out = strtoull(word.c_str(), &end, base);
	return errno == 0 && end == word.c_str() + word.size();
}

std::vector<std::string> Words(const std::string& line)
{
	std::vector<std::string> words;
	size_t i = 0;
	while (i < line.size()) {
		while (i < line.size() && line[i] == ' ')
			i++;
		size_t start = i;
		while (i < line.size() && line[i] != ' ')
			i++;
		if (i > start)
			words.push_back(line.substr(start, i - start));
	}
	return words;
}

// What a record says, from its whole lines.
struct Facts {
	bool valid = false;  // the header and the document are there
	std::string document;
	struct Temporary {
		std::string path;
		dev_t dev;  // its folder's
		ino_t ino;
		bool made = false;  // and its own
		dev_t made_dev = 0;
		ino_t made_ino = 0;
	};
	std::vector<Temporary> temporaries;
	bool has_identity = false;
	dev_t dev = 0;
	ino_t ino = 0;
	std::string backup;
	bool has_old = false;
	off_t old_size = 0;
	uint64 old_hash = 0;
	bool writing = false;  // the file itself may have been written
	off_t new_size = 0;
	uint64 new_hash = 0;
	std::vector<uint64> new_blocks;
};

// Stops at a broken escape or block hash and keeps the facts read so far; lines of a form it does
// not know are passed over. Since `writing` needs the whole set before it, a record that breaks
// off early cannot send Recover to the file.
Facts Parse(const std::string& text)
{
	Facts facts;
	if (text.compare(0, sizeof kHeader - 1, kHeader) != 0)
		return facts;
	size_t at = sizeof kHeader - 1;
	bool have_new = false;
	size_t blocks_expected = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			break;  // cut short by a kill: not there
		std::vector<std::string> w = Words(text.substr(at, end - at));
		at = end + 1;
		unsigned long long a, b, c;
		if (w.empty())
			continue;
		// Until the count from the "new" line is met, lines are hashes and not keywords. 20 blocks
		// make a line of 16 and one of 4; 0 blocks make none, so "writing" follows at once.
		if (have_new && facts.new_blocks.size() < blocks_expected) {
			// A line of block hashes.
			for (const std::string& word : w) {
				if (!ParseNumber(word, &a, 16))
					return facts;
				facts.new_blocks.push_back(a);
			}
			continue;
		}
		if (w[0] == "document" && w.size() == 2) {
			if (!record_unescaped(w[1], &facts.document))
				return facts;
			facts.valid = !facts.document.empty();
		} else if (w[0] == "temporary" && w.size() == 4 && ParseNumber(w[2], &a)
				&& ParseNumber(w[3], &b)) {
			Facts::Temporary t;
			if (!record_unescaped(w[1], &t.path))
				return facts;
			t.dev = static_cast<dev_t>(a);
			t.ino = static_cast<ino_t>(b);
			facts.temporaries.push_back(t);
		} else if (w[0] == "made" && w.size() == 4 && ParseNumber(w[2], &a)
				&& ParseNumber(w[3], &b)) {
			std::string path;
			if (!record_unescaped(w[1], &path))
				return facts;
			for (Facts::Temporary& t : facts.temporaries) {
				if (t.path == path) {
					t.made = true;
					t.made_dev = static_cast<dev_t>(a);
					t.made_ino = static_cast<ino_t>(b);
				}
			}
		} else if (w[0] == "identity" && w.size() == 4 && ParseNumber(w[1], &a)
				&& ParseNumber(w[2], &b) && ParseNumber(w[3], &c)) {
			facts.has_identity = true;
			facts.dev = static_cast<dev_t>(a);
			facts.ino = static_cast<ino_t>(b);
		} else if (w[0] == "backup" && w.size() == 2) {
			if (!record_unescaped(w[1], &facts.backup))
				return facts;
		} else if (w[0] == "old" && w.size() == 3 && ParseNumber(w[1], &a)
				&& ParseNumber(w[2], &b, 16)) {
			facts.has_old = true;
			facts.old_size = static_cast<off_t>(a);
			facts.old_hash = b;
		} else if (w[0] == "new" && w.size() == 4 && ParseNumber(w[1], &a)
				&& ParseNumber(w[2], &b, 16) && ParseNumber(w[3], &c)) {
			have_new = true;
			facts.new_size = static_cast<off_t>(a);
			facts.new_hash = b;
			blocks_expected = static_cast<size_t>(c);
		} else if (w[0] == "writing" && w.size() == 1) {
			// Counts only after everything it relies on.
			facts.writing = facts.has_identity && !facts.backup.empty() && facts.has_old
				&& have_new && facts.new_blocks.size() == blocks_expected;
		}
	}
	return facts;
}

bool ReadRecord(int fd, std::string* out)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || st.st_size > kLargestRecord)
		return false;
	out->assign(static_cast<size_t>(st.st_size), '\0');
	size_t done = 0;
	while (done < out->size()) {
		ssize_t got = pread(fd, &(*out)[done], out->size() - done, done);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return false;
		if (got == 0)
			break;
		done += got;
	}
	out->resize(done);
	return true;
}

// Removes a temporary file a record names, if it is still there and ours: in the very
// folder it was made in, a regular file that is ours or the very file the save made
// (it may have been given to the document's owner), held by no save. True when it is
// gone or not ours to remove.
bool RemoveTemporary(const Facts::Temporary& t)
{
	std::string clean;
	if (storage_path::MakeAbsolute(t.path, false, &clean) != B_OK)
		return true;
	std::string folder = storage_path::Parent(clean);
	std::string leaf = clean.substr(storage_path::LeafOffset(clean));
	if (leaf.empty())
		return true;
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	// A missing folder took the file with it; any other error answers false, so that Recover keeps
	// the record.
	if (dir < 0)
		return errno == ENOENT || errno == ENOTDIR;
	struct stat st;
	bool gone = true;
	if (fstat(dir, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino) {
		int fd = openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
		if (fd >= 0) {
			// With a "made" line the exact device and inode decide, whoever owns the file; without
			// one, ownership by this user has to do.
			bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
				&& (t.made ? st.st_dev == t.made_dev && st.st_ino == t.made_ino
					: st.st_uid == geteuid());
			// A lock held elsewhere leaves `gone` true: a file in use by a running save must not
			// hold up this record.
			if (ours && flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dir, leaf.c_str(), 0) != 0)
				gone = errno == ENOENT;
			close(fd);
		} else {
			// EIO and EINTR say nothing about the file, so they ask for another try; ENOENT, or
			// ELOOP for a symbolic link, means there is nothing to remove.
			gone = errno != EIO && errno != EINTR;
		}
	}
	close(dir);
	return gone;
}

bool ReadFull(int fd, char* data, size_t size, off_t offset)
{
	while (size > 0) {
		ssize_t got = pread(fd, data, size, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		data += got;
		size -= got;
		offset += got;
	}
	return true;
}

// The hash of a file's first `size` bytes; false when they cannot be read.
bool HashOf(int fd, off_t size, uint64* out)
{
	ContentHash hash;
	std::vector<char> buffer(1 << 20);
	for (off_t at = 0; at < size;) {
		size_t want = std::min<off_t>(size - at, buffer.size());
		if (!ReadFull(fd, buffer.data(), want, at))
			return false;
		hash.Add(buffer.data(), want);
		at += want;
	}
	*out = hash.Finish();
	return true;
}

enum class State { kNew, kOld, kMixed, kOther, kUnreadable };

// What an interrupted write in place left: the new bytes written from the start in
// whole pages, the old ones behind them; the file cut at the old or the new size, or
// grown page by page in between. The old bytes come from the backup (-1: not whole).
State Classify(int doc, off_t size, int backup, const Facts& f)
{
	const off_t B = ContentHash::kBlockSize;
	const off_t O = f.old_size, N = f.new_size;
	// `all_new` needs the size and the block count to fit, `all_old` only the size, as its hash is
	// checked at the end. A mix needs a whole backup and a size from the smaller to the larger of
	// O and N: with O = 100 and N = 300, 200 fits and 350 does not.
	bool all_new = size == N && (N + B - 1) / B == static_cast<off_t>(f.new_blocks.size());
	bool all_old = size == O;
	bool mixed = backup >= 0 && size >= std::min(O, N) && size <= std::max(O, N);
	ContentHash whole;
	// Must stay a whole multiple of B, or s / B would no longer number the blocks from the start
	// of the file.
	const size_t chunk = 1 << 20;
	std::vector<char> mine(chunk), old(chunk);
	for (off_t start = 0; start < size; start += chunk) {
		size_t n = std::min<off_t>(size - start, chunk);
		if (!ReadFull(doc, mine.data(), n, start))
			return State::kUnreadable;
		bool have_old = backup >= 0 && start < O
			&& ReadFull(backup, old.data(), std::min<off_t>(O - start, n), start);
		// Hashed even when both other answers are already out, because the old state is judged by
		// the hash of the whole file.
		whole.Add(mine.data(), n);
		if (!all_new && !mixed)
			continue;
		for (off_t s = start; s < start + static_cast<off_t>(n); s += B) {
			off_t e = std::min(s + B, size);
			const char* here = mine.data() + (s - start);
			const char* was = old.data() + (s - start);
			size_t i = static_cast<size_t>(s / B);
			bool is_old = have_old && e <= O && memcmp(here, was, e - s) == 0;
			bool is_new = false;
			if (i < f.new_blocks.size()) {
				// Say O = 3B, N = B + 10 and the file is still 3B long. Block 1 ends at e = 2B but
				// ne = B + 10, so its first 10 bytes must match new_blocks[1] and the rest the
				// backup; block 2 has no new hash and must be old.
				off_t ne = std::min(s + B, N);
				if (e == ne)
					is_new = ContentHash::OfBlock(here, e - s) == f.new_blocks[i];
				else if (e > ne)  // the new bytes end in this block, the old ones follow
					is_new = ContentHash::OfBlock(here, ne - s) == f.new_blocks[i]
						&& have_old && e <= O && memcmp(here + (ne - s), was + (ne - s), e - ne) == 0;
			}
			if (!is_new || e != std::min(s + B, N))
				all_new = false;
			if (!is_new && !is_old)
				mixed = false;
		}
	}
	// An emptied file with N = 0 skips the loop and lands here as new. New is asked first, so a
	// save that changed nothing also counts as new.
	if (all_new && whole.Size() == static_cast<uint64>(N))
		return State::kNew;
	uint64 hash = whole.Finish();
	if (all_old && hash == f.old_hash)
		return State::kOld;
	return mixed ? State::kMixed : State::kOther;
}

}  // namespace

// #pragma mark - shared with InterruptedSave

namespace journal_private {

// Opens without following a link at the last name and without waiting on a pipe, then clears
// O_NONBLOCK again. For anything but a regular file errno is set to EINVAL after the close,
// because Recover reads errno to tell a missing file from a replaced one.
int OpenRegular(const std::string& path, int flags)
{
	int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		errno = EINVAL;
		return -1;
	}
	int status = fcntl(fd, F_GETFL);
	if (status >= 0)
		fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
	return fd;
}

// True lets the caller drop its record: the file is gone, cannot be opened, or is not a regular
// file of this user. EIO, EINTR and a failed unlink answer false, unless the name had already
// vanished.
bool RemoveOwnFile(const std::string& path)
{
	if (path.empty())
		return true;
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return errno != EIO && errno != EINTR;
	struct stat st;
	bool gone = true;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
			&& unlink(path.c_str()) != 0)
		gone = errno == ENOENT;
	close(fd);
	return gone;
}

// Writes the old bytes over the start of `to`, then cuts off what is left behind them: with 300
// bytes in the file and a `size` of 100, the last 200 go. B_OK comes only after the fsync, so the
// backup may be deleted then.
status_t PutBytesBack(int from, int to, off_t size)
{
	std::vector<char> buffer(1 << 20);
	for (off_t at = 0; at < size;) {
		size_t want = std::min<off_t>(size - at, buffer.size());
		if (!ReadFull(from, buffer.data(), want, at))
			return B_IO_ERROR;
		for (size_t done = 0; done < want;) {
			ssize_t n = pwrite(to, buffer.data() + done, want - done, at + done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
			done += n;
		}
		at += want;
	}
	while (ftruncate(to, size) != 0) {
		if (errno != EINTR)
			return status_from_errno(errno);
	}
	return Flush(to);
}

}  // namespace journal_private

using namespace journal_private;

// #pragma mark - SaveJournal

SaveJournal::SaveJournal()
	: fd_(-1), folder_synced_(false)
{
}

SaveJournal::~SaveJournal()
{
	End();
}

status_t SaveJournal::Begin(const std::string& document)
{
	if (fd_ >= 0)
		return B_NOT_ALLOWED;
	std::string folder;
	status_t status = AtomicFile::BackupFolder(&folder);
	if (status != B_OK)
		return status;
	std::string leaf = document.substr(storage_path::LeafOffset(document));
	for (unsigned attempt = 0; attempt < 100 && fd_ < 0; attempt++) {
		char suffix[64];
		snprintf(suffix, sizeof suffix, "%s%ld-%u", kMark, (long)getpid(), sCounter.fetch_add(1));
		// The leaf is cut to leave room for the suffix: 255 - 64 keeps 191 bytes, and with at most
		// 63 of suffix the name fits.
		path_ = folder + "/" + leaf.substr(0, NAME_MAX - sizeof suffix) + suffix;
		fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
		if (fd_ < 0 && errno != EEXIST)
			break;
	}
	if (fd_ < 0) {
		status = status_from_errno(errno);
		path_.clear();
		return status;
	}
	// Until it is removed, the record is this save's.
	flock(fd_, LOCK_EX | LOCK_NB);
	folder_synced_ = false;
	status = Append(std::string(kHeader) + "document " + record_escaped(document) + "\n", false);
	if (status != B_OK)
		End();
	return status;
}

// With `flush`, the record is on disk when it returns, and so is its name in the
// folder, the first time.
status_t SaveJournal::Append(const std::string& text, bool flush)
{
	if (fd_ < 0)
		return B_NO_INIT;
	status_t status = WriteAll(fd_, text.data(), text.size());
	if (status == B_OK && flush)
		status = Flush(fd_);
	if (status == B_OK && flush && !folder_synced_) {
		status = FlushFolder(storage_path::Parent(path_));
		folder_synced_ = status == B_OK;
	}
	return status;
}

status_t SaveJournal::AddTemporary(const std::string& path, dev_t folder_dev, ino_t folder_ino)
{
	return Append("temporary " + record_escaped(path) + " " + std::to_string((unsigned long long)folder_dev)
		+ " " + std::to_string((unsigned long long)folder_ino) + "\n", true);
}

status_t SaveJournal::AddMade(const std::string& path, const struct stat& st)
{
	return Append("made " + record_escaped(path) + " " + std::to_string((unsigned long long)st.st_dev)
		+ " " + std::to_string((unsigned long long)st.st_ino) + "\n", true);
}

// Not flushed here: the next flushed Append takes this line to disk with its own, as both go to
// the same file.
status_t SaveJournal::AddIdentity(const struct stat& st)
{
	return Append("identity " + std::to_string((unsigned long long)st.st_dev) + " "
		+ std::to_string((unsigned long long)st.st_ino) + " "
		+ std::to_string((long long)st.st_size) + "\n", false);
}

status_t SaveJournal::AddBackup(const std::string& path)
{
	return Append("backup " + record_escaped(path) + "\n", true);
}

// One append holds the old size and hash, the new ones, the block hashes and, last, "writing"; if
// it is cut short the final line is missing and Parse leaves `writing` false. On an error the
// document must not be written, since Recover could not undo it.
status_t SaveJournal::WillWrite(off_t old_size, uint64 old_hash, const void* data, size_t size)
{
	ContentHash hash;
	hash.Add(data, size);
	uint64 whole = hash.Finish();
	const std::vector<uint64>& blocks = hash.Blocks();
	std::string text = "old " + std::to_string((long long)old_size) + " " + record_hex(old_hash) + "\n"
		+ "new " + std::to_string((unsigned long long)size) + " " + record_hex(whole) + " "
		+ std::to_string(blocks.size()) + "\n";
	text.reserve(text.size() + blocks.size() * 17 + 16);
	for (size_t i = 0; i < blocks.size(); i++) {
		text += record_hex(blocks[i]);
		text += (i % 16 == 15 || i + 1 == blocks.size()) ? '\n' : ' ';
	}
	text += "writing\n";
	// The backup's name in the folder must last as long as the record says it is there.
	std::string folder = storage_path::Parent(path_);
	status_t status = FlushFolder(folder);
	if (status == B_OK)
		status = Append(text, true);
	return status;
}

void SaveJournal::End()
{
	if (fd_ < 0)
		return;
	// Removed while still locked, so that a Recover elsewhere cannot take the record between the
	// two steps.
	unlink(path_.c_str());
	close(fd_);
	fd_ = -1;
	path_.clear();
}

// Hands the descriptor to sKept and leaves the name in the folder, so this object is free for a
// new Begin and the record waits, locked, until the process ends.
void SaveJournal::Keep()
{
	if (fd_ < 0)
		return;
	std::lock_guard<std::mutex> hold(sKeptMutex);
	sKept.push_back(fd_);
	fd_ = -1;
	path_.clear();
}

// #pragma mark - recovery

namespace {

// Whether `name` has the form Begin gives: "<leaf>.journal-<pid>-<n>".
bool IsRecordName(const char* name)
{
	const char* mark = nullptr;
	// The last mark counts, as the leaf may hold one too: in "a.journal-1-2.journal-30-4" the
	// numbers are 30 and 4.
	for (const char* p = strstr(name, kMark); p != nullptr; p = strstr(p + 1, kMark))
		mark = p;
	if (mark == nullptr)
		return false;
	const char* p = mark + strlen(kMark);
	for (int number = 0; number < 2; number++) {
		if (*p < '0' || *p > '9')
			return false;
		while (*p >= '0' && *p <= '9')
			p++;
		if (number == 0 && *p++ != '-')
			return false;
	}
	return *p == '\0';
}

}  // namespace

// Returns the number of records settled, or an error status when the folder cannot be found or
// opened; a folder that does not exist yet gives 0. Records that are locked, unreadable or not
// this user's are skipped uncounted, and undecided ones are not counted either. `undone` gets only
// documents whose old bytes were written back.
int SaveJournal::Recover(std::vector<std::unique_ptr<InterruptedSave>>* undecided,
	std::vector<std::string>* undone)
{
	std::string folder;
	status_t status = AtomicFile::BackupFolder(&folder);
	if (status != B_OK)
		return status;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return errno == ENOENT ? 0 : status_from_errno(errno);
	std::vector<std::string> names;
	while (struct dirent* entry = readdir(dir)) {
		if (IsRecordName(entry->d_name))
			names.push_back(entry->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());

	int settled = 0;
	for (const std::string& name : names) {
		std::string record = folder + "/" + name;
		int fd = OpenRegular(record, O_RDWR);
		if (fd < 0)
			continue;
		struct stat st;
		// Ours, and no live save's.
		if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || flock(fd, LOCK_EX | LOCK_NB) != 0) {
			close(fd);
			continue;
		}
		std::string text;
		if (!ReadRecord(fd, &text)) {
			close(fd);
			continue;
		}
		Facts f = Parse(text);
		bool done = true;
		// RemoveTemporary stands before `&& done`, so one failure does not keep the others from
		// being tried.
		for (const Facts::Temporary& t : f.temporaries)
			done = RemoveTemporary(t) && done;
		// The backup lives beside the records, nowhere else.
		if (!f.backup.empty() && storage_path::Parent(f.backup) != folder)
			f.backup.clear(), f.writing = false;

		std::unique_ptr<InterruptedSave> open_question;
		if (f.valid && f.writing) {
			InterruptedSave::Reason reason = InterruptedSave::kChangedSince;
			bool settle = false;
			int doc = OpenRegular(f.document, O_RDWR);
			bool writable = doc >= 0;
			// A file that can only be read can still prove to be all old or all new, which settles
			// the save without a write.
			if (doc < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
				doc = OpenRegular(f.document, O_RDONLY);
			struct stat ds;
			if (doc < 0) {
				reason = errno == ENOENT ? InterruptedSave::kMissing : InterruptedSave::kReplaced;
			} else if (fstat(doc, &ds) != 0 || ds.st_dev != f.dev || ds.st_ino != f.ino) {
				reason = InterruptedSave::kReplaced;
			} else {
				int backup = OpenRegular(f.backup, O_RDONLY);
				struct stat bs;
				uint64 backup_hash = 0;
				// Size first, then the hash: a backup that fails either is passed on as -1, which
				// rules out kMixed.
				bool whole = backup >= 0 && fstat(backup, &bs) == 0 && bs.st_uid == geteuid()
					&& bs.st_size == f.old_size && HashOf(backup, f.old_size, &backup_hash)
					&& backup_hash == f.old_hash;
				State state = Classify(doc, ds.st_size, whole ? backup : -1, f);
				if (state == State::kNew || state == State::kOld) {
					settle = true;
				} else if (state == State::kMixed) {
					// Reached only with a whole backup. A failure halfway leaves that backup in
					// place for the user's choice.
					if (writable && PutBytesBack(backup, doc, f.old_size) == B_OK) {
						settle = true;
						if (undone != nullptr)
							undone->push_back(f.document);
					} else {
						reason = InterruptedSave::kNotWritable;
					}
				} else {
					reason = whole ? InterruptedSave::kChangedSince : InterruptedSave::kBackupDamaged;
				}
				if (backup >= 0)
					close(backup);
			}
			if (doc >= 0)
				close(doc);
			if (!settle) {
				// Takes over `fd` and its lock, which is why the loop goes on without closing it.
				// The constructor is open only to the friend class, so make_unique could not call
				// it.
				open_question.reset(new InterruptedSave());
				open_question->record_ = record;
				open_question->document_ = f.document;
				open_question->backup_ = f.backup;
				open_question->reason_ = reason;
				open_question->dev_ = f.dev;
				open_question->ino_ = f.ino;
				open_question->fd_ = fd;
			}
		}
		if (open_question) {
			if (undecided != nullptr)
				undecided->push_back(std::move(open_question));
			continue;  // it holds the record and its lock
		}
		// The save ended, never began writing, or was undone: what it left goes.
		done = RemoveOwnFile(f.backup) && done;
		// The record goes last, and only when the files it names are dealt with; otherwise it
		// stays, and closing it releases the lock for a later Recover.
		if (done) {
			unlink(record.c_str());
			settled++;
		}
		close(fd);
	}
	return settled;
}
