// SaveJournal: after a save that was killed, the next start leaves the file whole (its
// old or its new bytes, its links kept) and nothing of the save behind, or asks.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <AtomicFile.h>
#include <ContentHash.h>
#include <InterruptedSave.h>
#include <SaveJournal.h>

#include "StorageTestUtil.h"
#include "TempHome.h"

namespace {

std::string Bytes(size_t size, char seed)
{
	std::string bytes(size, '\0');
	for (size_t i = 0; i < size; i++)
		bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
	return bytes;
}

// The first write in place stops after `sKeep` bytes and the process dies, as a kill
// in the middle of it would leave things.
size_t sKeep = 0;
ssize_t WriteSomeThenDie(int fd, const void* data, size_t size, off_t offset)
{
	size_t n = size < sKeep ? size : sKeep;
	if (n > 0 && pwrite(fd, data, n, offset) != static_cast<ssize_t>(n))
		_exit(20);
	_exit(9);
}

typedef std::vector<std::unique_ptr<InterruptedSave>> Questions;

class SaveJournalTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(mkdir(D("").c_str(), 0755), 0);
	}
	std::string D(const std::string& name) { return home_.Path() + "/d/" + name; }
	std::string Program() { return home_.ProgramFolder(); }

	// A file with a second name (so it is written in place) holding `old`.
	void LinkedFile(const std::string& old)
	{
		ASSERT_TRUE(WriteFileBytes(D("t.py"), old));
		ASSERT_EQ(link(D("t.py").c_str(), D("link.py").c_str()), 0);
		inode_ = StatOf(D("t.py")).st_ino;
	}

	// A child saves `bytes` to t.py in place and dies after `keep` bytes.
	void KilledInPlace(const std::string& bytes, size_t keep)
	{
		std::string path = D("t.py");
		int code = InChild([&] {
			sKeep = keep;
			AtomicFile::SetInPlaceWriteHook(WriteSomeThenDie);
			AtomicFile file(path.c_str());
			if (file.InitCheck() != B_OK || !file.WritesInPlace()
					|| file.Write(bytes.data(), bytes.size()) != B_OK)
				return 10;
			file.Commit();
			return 11;
		});
		ASSERT_EQ(code, 9);
	}

	// Both names are one file with `bytes`, and nothing of any save is left.
	void ExpectWholeAndClean(const std::string& bytes)
	{
		EXPECT_EQ(ReadFileBytes(D("t.py")), bytes);
		EXPECT_EQ(StatOf(D("t.py")).st_ino, inode_);
		EXPECT_EQ(StatOf(D("link.py")).st_ino, inode_);
		EXPECT_EQ(StatOf(D("t.py")).st_nlink, 2u);
		EXPECT_EQ(ListFolder(D("")), (std::vector<std::string>{"link.py", "t.py"}));
		EXPECT_EQ(ListFolder(Program()), std::vector<std::string>{});
	}

	static struct stat StatOf(const std::string& path)
	{
		struct stat st = {};
		stat(path.c_str(), &st);
		return st;
	}

	TempHome home_;
	ino_t inode_ = 0;
};

}  // namespace

TEST_F(SaveJournalTest, AWriteInPlaceKilledHalfWayIsUndoneAtTheNextStart)
{
	struct Case {
		size_t old_size, new_size, kept;
		bool new_bytes_stay;  // the kill came after the last new byte, with nothing to cut
		bool put_back;        // the old bytes had to be written back
	} cases[] = {
		{10000, 20000, 0, false, false},
		{10000, 20000, 4096, false, true},
		{10000, 20000, 12288, false, true},  // grown past the old size, page by page
		{10000, 20000, 20000, true, false},
		{20000, 5000, 4096, false, true},
		{20000, 5000, 5000, false, true},  // the new bytes over the old, the old tail behind
		{0, 3000, 3000, true, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.old_size) + " -> " + std::to_string(c.new_size) + ", kept "
			+ std::to_string(c.kept));
		const std::string old = Bytes(c.old_size, 'a'), now = Bytes(c.new_size, 'N');
		LinkedFile(old);
		KilledInPlace(now, c.kept);
		EXPECT_NE(ListFolder(Program()), std::vector<std::string>{}) << "the record and the backup";

		Questions questions;
		std::vector<std::string> undone;
		EXPECT_EQ(SaveJournal::Recover(&questions, &undone), 1);
		EXPECT_TRUE(questions.empty());
		EXPECT_EQ(undone, c.put_back ? std::vector<std::string>{D("t.py")} : std::vector<std::string>{});
		ExpectWholeAndClean(c.new_bytes_stay ? now : old);
		unlink(D("t.py").c_str());
		unlink(D("link.py").c_str());
	}
}

TEST_F(SaveJournalTest, WhatItCannotDecideAloneItHandsBack)
{
	const std::string old = Bytes(10000, 'a'), now = Bytes(20000, 'N');
	const std::string other = "another program's contents\n";
	struct Case {
		const char* what;
		std::function<void()> after_kill;
		InterruptedSave::Reason reason;
		bool put_back;        // else Discard
		std::string t_after;  // t.py once answered ("-" for no such file)
	} cases[] = {
		{"changed since", [&] { WriteFileBytes(D("link.py"), other); }, InterruptedSave::kChangedSince,
			true, old},
		{"changed since, kept", [&] { WriteFileBytes(D("link.py"), other); },
			InterruptedSave::kChangedSince, false, other},
		{"replaced", [&] { WriteFileBytes(D("new"), other); rename(D("new").c_str(), D("t.py").c_str()); },
			InterruptedSave::kReplaced, true, old},
		{"removed", [&] { unlink(D("t.py").c_str()); }, InterruptedSave::kMissing, true, old},
		{"removed, kept", [&] { unlink(D("t.py").c_str()); }, InterruptedSave::kMissing, false, "-"},
		{"backup damaged", [&] { for (const std::string& name : ListFolder(Program())) {
				if (name.find(".backup-") != std::string::npos)
					truncate((Program() + "/" + name).c_str(), 10);
			} }, InterruptedSave::kBackupDamaged, false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		LinkedFile(old);
		KilledInPlace(now, 4096);
		std::string mixed = ReadFileBytes(D("t.py"));
		c.after_kill();

		// Left for later, it is asked about again at the next start.
		for (int start = 0; start < 2; start++) {
			Questions questions;
			EXPECT_EQ(SaveJournal::Recover(&questions, nullptr), 0);
			ASSERT_EQ(questions.size(), 1u);
			EXPECT_EQ(questions[0]->Document(), D("t.py"));
			EXPECT_EQ(questions[0]->Why(), c.reason);
			EXPECT_EQ(questions[0]->Backup().rfind(Program() + "/t.py.backup-", 0), 0u);
			// While one start holds the question, another sees nothing to do.
			Questions elsewhere;
			EXPECT_EQ(InChild([&] { return SaveJournal::Recover(&elsewhere, nullptr) == 0 && elsewhere.empty() ? 0 : 1; }), 0);
			if (start == 0)
				continue;
			EXPECT_EQ(c.put_back ? questions[0]->PutBack() : questions[0]->Discard(), B_OK);
		}
		EXPECT_EQ(ListFolder(Program()), std::vector<std::string>{});
		std::string expected = c.t_after.empty() ? mixed : c.t_after;
		if (expected == "-")
			EXPECT_FALSE(FileExists(D("t.py")));
		else
			EXPECT_EQ(ReadFileBytes(D("t.py")), expected);
		if (c.reason == InterruptedSave::kChangedSince && c.put_back) {
			EXPECT_EQ(ReadFileBytes(D("link.py")), old) << "written back in place";
			EXPECT_EQ(StatOf(D("t.py")).st_nlink, 2u);
		}
		Questions none;
		EXPECT_EQ(SaveJournal::Recover(&none, nullptr), 0);
		EXPECT_TRUE(none.empty());
		unlink(D("t.py").c_str());
		unlink(D("link.py").c_str());
	}
}

TEST_F(SaveJournalTest, OnlyAWholeRecordMakesItWriteTheFile)
{
	const std::string old = Bytes(10000, 'a'), now = Bytes(9000, 'N');
	LinkedFile(old);
	KilledInPlace(now, 4096);
	std::string mixed = ReadFileBytes(D("t.py"));
	std::string record_name, backup_name;
	for (const std::string& name : ListFolder(Program()))
		(name.find(".journal-") != std::string::npos ? record_name : backup_name) = name;
	ASSERT_FALSE(record_name.empty());
	ASSERT_FALSE(backup_name.empty());
	const std::string record = ReadFileBytes(Program() + "/" + record_name);
	ASSERT_EQ(record.substr(record.size() - 8), "writing\n");

	// A kill while the record was written leaves a part of it: the file had not been
	// touched yet then, and stays as it is; what the part names goes.
	for (size_t cut = 0; cut <= record.size(); cut++) {
		SCOPED_TRACE(cut);
		ASSERT_TRUE(WriteFileBytes(D("t.py"), mixed));
		ASSERT_TRUE(WriteFileBytes(Program() + "/" + backup_name, old));
		ASSERT_TRUE(WriteFileBytes(Program() + "/" + record_name, record.substr(0, cut)));
		Questions questions;
		SaveJournal::Recover(&questions, nullptr);
		EXPECT_TRUE(questions.empty());
		EXPECT_EQ(ReadFileBytes(D("t.py")), cut == record.size() ? old : mixed);
		bool names_backup = record.substr(0, cut).find("\nbackup ") != std::string::npos
			&& record.find('\n', record.find("\nbackup ") + 1) < cut;
		EXPECT_EQ(FileExists(Program() + "/" + backup_name), !names_backup);
		EXPECT_FALSE(FileExists(Program() + "/" + record_name));
		unlink((Program() + "/" + backup_name).c_str());
	}
}

TEST_F(SaveJournalTest, TemporariesOfKilledSavesBesideTheDocumentGo)
{
	ASSERT_TRUE(WriteFileBytes(D("t.py"), "old"));
	ASSERT_TRUE(WriteFileBytes(D("u.py"), "old"));
	std::string killed = D("t.py");
	ASSERT_EQ(InChild([&] {
		AtomicFile file(killed.c_str());
		if (file.InitCheck() != B_OK || file.WritesInPlace() || file.Write("new", 3) != B_OK)
			return 10;
		_exit(9);
	}), 9);
	std::vector<std::string> listing = ListFolder(D(""));
	ASSERT_EQ(listing.size(), 3u);
	EXPECT_EQ(listing[0].rfind(".t.py.tmp-", 0), 0u);

	// A save going on in another instance keeps its temporary file and its record.
	AtomicFile running(D("u.py").c_str());
	ASSERT_EQ(running.Write("newer", 5), B_OK);
	ASSERT_EQ(ListFolder(D("")).size(), 4u);
	ASSERT_EQ(ListFolder(Program()).size(), 2u);

	EXPECT_EQ(SaveJournal::Recover(nullptr, nullptr), 1);
	listing = ListFolder(D(""));
	ASSERT_EQ(listing.size(), 3u);
	EXPECT_EQ(listing[0].rfind(".u.py.tmp-", 0), 0u);
	EXPECT_EQ(ReadFileBytes(D("t.py")), "old");
	ASSERT_EQ(ListFolder(Program()).size(), 1u);

	ASSERT_EQ(running.Commit(), B_OK);
	EXPECT_EQ(ReadFileBytes(D("u.py")), "newer");
	EXPECT_EQ(ListFolder(D("")), (std::vector<std::string>{"t.py", "u.py"}));
	EXPECT_EQ(ListFolder(Program()), std::vector<std::string>{});
}

TEST_F(SaveJournalTest, ARecordRemovesNothingThatIsNotItsOwn)
{
	// Files a record may name but that are not the save's to remove.
	ASSERT_TRUE(WriteFileBytes(D("victim"), "keep"));
	ASSERT_TRUE(WriteFileBytes(D(".t.py.tmp-1-2-3"), "someone else's"));
	ASSERT_EQ(chown(D(".t.py.tmp-1-2-3").c_str(), 65534, 65534), 0);
	ASSERT_TRUE(WriteFileBytes(D(".t.py.tmp-4-5-6"), "in another folder by now"));
	ASSERT_EQ(mkdir(Program().substr(0, Program().rfind('/')).c_str(), 0700), 0);
	ASSERT_EQ(mkdir(Program().c_str(), 0700), 0);
	ASSERT_EQ(symlink(D("victim").c_str(), (Program() + "/t.py.backup-1-1").c_str()), 0);
	struct stat folder;
	ASSERT_EQ(stat(D("").c_str(), &folder), 0);
	auto record = [&](const std::string& lines) {
		static int n = 0;
		return WriteFileBytes(Program() + "/t.py.journal-1-" + std::to_string(n++),
			"Scrivlet save record 1\ndocument " + D("t.py") + "\n" + lines);
	};
	std::string here = " " + std::to_string(folder.st_dev) + " " + std::to_string(folder.st_ino) + "\n";
	ASSERT_TRUE(record("temporary " + D(".t.py.tmp-1-2-3") + here));
	ASSERT_TRUE(record("temporary " + D(".t.py.tmp-4-5-6") + " 1 2\n"));
	ASSERT_TRUE(record("backup " + Program() + "/t.py.backup-1-1\n"));
	ASSERT_TRUE(record("backup " + D("victim") + "\n"));

	EXPECT_EQ(SaveJournal::Recover(nullptr, nullptr), 4);
	EXPECT_EQ(ReadFileBytes(D("victim")), "keep");
	EXPECT_EQ(ReadFileBytes(D(".t.py.tmp-1-2-3")), "someone else's");
	EXPECT_EQ(ReadFileBytes(D(".t.py.tmp-4-5-6")), "in another folder by now");
	EXPECT_TRUE(IsLink(Program() + "/t.py.backup-1-1"));
	EXPECT_EQ(ListFolder(Program()), std::vector<std::string>{"t.py.backup-1-1"});
}

TEST(ContentHashTest, PiecesOfAnySizeHashAlike)
{
	const std::string bytes = Bytes(3 * 4096 + 100, 'x');
	ContentHash whole;
	whole.Add(bytes.data(), bytes.size());
	uint64 expected = whole.Finish();
	ASSERT_EQ(whole.Blocks().size(), 4u);
	EXPECT_EQ(whole.Blocks()[3], ContentHash::OfBlock(bytes.data() + 3 * 4096, 100));
	for (size_t piece : {1, 7, 4095, 4096, 5000}) {
		ContentHash parts;
		for (size_t at = 0; at < bytes.size(); at += piece)
			parts.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
		EXPECT_EQ(parts.Finish(), expected) << piece;
		EXPECT_EQ(parts.Blocks(), whole.Blocks()) << piece;
	}
	std::string changed = bytes;
	changed[5000] ^= 1;
	ContentHash other;
	other.Add(changed.data(), changed.size());
	EXPECT_NE(other.Finish(), expected);
	EXPECT_NE(other.Blocks()[1], whole.Blocks()[1]);
	EXPECT_EQ(other.Blocks()[0], whole.Blocks()[0]);
	// The length counts: a file and the same file with a NUL more are told apart.
	ContentHash longer;
	longer.Add(bytes.data(), bytes.size());
	longer.Add("", 1);
	EXPECT_NE(longer.Finish(), expected);
}
