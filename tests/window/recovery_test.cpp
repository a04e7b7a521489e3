// The unsaved text kept for after a crash: its files, their replay, and the writer that
// keeps them, without a window.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <OrphanedText.h>
#include <ScriptFile.h>
#include <RecoveryFormat.h>
#include <UnsavedText.h>

#include "TempHome.h"

namespace {

using namespace recovery_format;

UnsavedMeta SomeMeta()
{
	UnsavedMeta meta;
	meta.file = "/home/u/my project/t\xC3\xA9st.py";
	meta.stamp.known = true;
	meta.stamp.device = 2049;
	meta.stamp.inode = 123456;
	meta.stamp.size = 42;
	meta.stamp.modified_seconds = 1700000000;
	meta.stamp.modified_nanoseconds = 999;
	meta.options = " -X dev %";
	meta.caret_start = 3;
	meta.caret_end = 5;
	return meta;
}

bool SameMeta(const UnsavedMeta& a, const UnsavedMeta& b)
{
	return a.file == b.file && a.stamp == b.stamp && a.options == b.options
		&& a.caret_start == b.caret_start && a.caret_end == b.caret_end;
}

// Random edits of a text, each applied to it.
std::vector<UnsavedEdit> RandomEdits(std::string* text, int count, unsigned seed)
{
	std::mt19937 random(seed);
	std::vector<UnsavedEdit> edits;
	for (int i = 0; i < count; i++) {
		UnsavedEdit e;
		e.offset = text->empty() ? 0 : static_cast<int32>(random() % (text->size() + 1));
		e.removed = static_cast<int32>(random() % (std::min<size_t>(text->size() - e.offset, 5) + 1));
		int length = static_cast<int>(random() % 6);
		for (int j = 0; j < length; j++)
			e.inserted += "ab\n\xC3\xA9\x00%"[random() % 7];
		text->replace(e.offset, e.removed, e.inserted);
		edits.push_back(e);
	}
	return edits;
}

// Runs `body` in a child that ends as a kill would leave it (no destructors).
template <class F>
int InChild(F body)
{
	pid_t child = fork();
	if (child == 0) {
		body();
		_exit(0);
	}
	int status = 0;
	waitpid(child, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RecoveryFormat, ASnapshotReadsBackOnlyWhole)
{
	const std::string text = std::string("x = 1\n\0 nul inside\n", 20) + std::string(5000, 'y');
	std::string bytes = Snapshot(7, SomeMeta(), text);
	uint64 generation = 0;
	UnsavedMeta meta;
	std::string back;
	ASSERT_TRUE(ReadSnapshot(bytes, &generation, &meta, &back));
	EXPECT_EQ(generation, 7u);
	EXPECT_TRUE(SameMeta(meta, SomeMeta()));
	EXPECT_EQ(back, text);
	UnsavedMeta empty;
	ASSERT_TRUE(ReadSnapshot(Snapshot(1, empty, ""), &generation, &meta, &back));
	EXPECT_TRUE(SameMeta(meta, empty));
	EXPECT_EQ(back, "");
	// Cut anywhere, or one byte changed, it is not taken.
	for (size_t cut = 0; cut < bytes.size(); cut += cut < 300 ? 1 : 97)
		EXPECT_FALSE(ReadSnapshot(bytes.substr(0, cut), &generation, &meta, &back)) << cut;
	for (size_t at : {size_t(30), bytes.size() - 1}) {
		std::string damaged = bytes;
		damaged[at] ^= 1;
		EXPECT_FALSE(ReadSnapshot(damaged, &generation, &meta, &back)) << at;
	}
}

TEST(RecoveryFormat, ALogReplaysItsWholeRecordsInOrder)
{
	const std::string start = "def f():\n\treturn 1\n";
	std::string text = start;
	std::vector<UnsavedEdit> edits = RandomEdits(&text, 200, 1);
	std::vector<std::string> after{start};
	std::string step = start;
	for (const UnsavedEdit& e : edits) {
		step.replace(e.offset, e.removed, e.inserted);
		after.push_back(step);
	}
	std::string log = LogHeader(3);
	for (const UnsavedEdit& e : edits)
		log += EditRecord(e);
	log += CaretRecord(4, 9) + OptionsRecord("-O");

	std::string replayed = start;
	UnsavedMeta meta;
	EXPECT_EQ(Replay(log, 3, &replayed, &meta), 202);
	EXPECT_EQ(replayed, text);
	EXPECT_EQ(meta.caret_start, 4);
	EXPECT_EQ(meta.options, "-O");
	std::string other = start;
	EXPECT_EQ(Replay(log, 2, &other, &meta), -1) << "another generation's log";
	EXPECT_EQ(other, start);

	// A log cut anywhere gives the text after some first edits, never anything else.
	for (size_t cut = 0; cut < log.size(); cut += 7) {
		std::string partial = start;
		UnsavedMeta m;
		int applied = Replay(log.substr(0, cut), 3, &partial, &m);
		ASSERT_LE(applied, 201);  // the edits, then the caret
		EXPECT_EQ(partial, after[applied < 0 ? 0 : std::min(applied, 200)]) << cut;
	}
	// An edit that does not fit the text stops the replay there.
	std::string short_text = "ab";
	UnsavedEdit far;
	far.offset = 5;
	EXPECT_EQ(Replay(LogHeader(1) + EditRecord(far) + CaretRecord(1, 1), 1, &short_text, &meta), 0);
	EXPECT_EQ(short_text, "ab");
}

TEST(RecoveryFormat, NamesAreTheProgramsOwn)
{
	std::string name = NewName(), base;
	bool is_log = true;
	ASSERT_TRUE(ParseName(name, &base, &is_log));
	EXPECT_FALSE(is_log);
	EXPECT_EQ(base, name);
	ASSERT_TRUE(ParseName(name + ".log", &base, &is_log));
	EXPECT_TRUE(is_log);
	EXPECT_EQ(base, name);
	EXPECT_NE(NewName(), name);
	for (const char* other : {"Unsaved-", "Unsaved-12-0123456789abcdef.tmp", "Unsaved-12-0123456789abcde",
			"Unsaved-x2-0123456789abcdef", "Unsaved-12-0123456789ABCDEF", "Scrivlet_Script",
			".Unsaved-12-0123456789abcdef.tmp-1-2-3"})
		EXPECT_FALSE(ParseName(other, &base, &is_log)) << other;
}

namespace {

// A text and the writer that keeps it, as the window drives them.
struct Kept {
	std::string text;
	UnsavedMeta meta;
	UnsavedText unsaved{[this](std::string* out) { *out = text; }};

	void Edit(int32 offset, int32 removed, const std::string& inserted)
	{
		text.replace(offset, removed, inserted);
		unsaved.TextEdited(offset, removed, inserted.data(), static_cast<int32>(inserted.size()));
		meta.caret_start = meta.caret_end = offset + static_cast<int32>(inserted.size());
		unsaved.Changed(true, meta);
	}
};

std::string Found(size_t* count = nullptr)
{
	std::vector<std::unique_ptr<OrphanedText>> orphans = OrphanedText::Find();
	if (count != nullptr)
		*count = orphans.size();
	std::string text;
	UnsavedMeta meta;
	if (orphans.empty() || !orphans[0]->Read(&text, &meta))
		return "<none>";
	return text;
}

}  // namespace

TEST(UnsavedText, TheTextOfAKilledInstanceComesBackAndALiveOnesStaysItsOwn)
{
	TempHome home;
	std::string expected;
	InChild([&] {
		Kept k;
		k.text = "print(1)\n";
		k.meta = SomeMeta();
		k.Edit(9, 0, "x = 2\n");
		k.unsaved.Flush();
		std::string text = k.text;
		for (const UnsavedEdit& e : RandomEdits(&text, 300, 7))
			k.Edit(e.offset, e.removed, e.inserted);
		k.unsaved.Flush();
		// One snapshot, then only the edits: a few bytes each.
		if (k.unsaved.Snapshots() != 1 || k.unsaved.BytesWritten() > 300 * 60 + 1000)
			_exit(3);
		_exit(0);
	});
	std::string model = "print(1)\nx = 2\n";
	RandomEdits(&model, 300, 7);
	size_t count = 0;
	EXPECT_EQ(Found(&count), model);
	EXPECT_EQ(count, 1u);
	std::vector<std::unique_ptr<OrphanedText>> orphans = OrphanedText::Find();
	ASSERT_EQ(orphans.size(), 1u);
	UnsavedMeta meta;
	std::string text;
	ASSERT_TRUE(orphans[0]->Read(&text, &meta));
	EXPECT_EQ(meta.file, SomeMeta().file);
	EXPECT_EQ(meta.stamp, SomeMeta().stamp);
	EXPECT_EQ(meta.options, SomeMeta().options);
	// While one start holds it, another does not see it.
	EXPECT_EQ(InChild([] { _exit(OrphanedText::Find().empty() ? 0 : 1); }), 0);

	// A live instance's text is nobody else's; taken over, the orphan's files go once
	// the new text is on disk.
	{
		Kept live;
		live.text = "mine\n";
		live.Edit(0, 0, "#");
		live.unsaved.TakeOver(std::move(orphans[0]));
		live.Edit(0, 0, "#");
		live.unsaved.Flush();
		EXPECT_EQ(InChild([] { _exit(OrphanedText::Find().empty() ? 0 : 1); }), 0);
		live.unsaved.Clean();
		live.unsaved.Flush();
	}
	EXPECT_EQ(Found(), "<none>");
	EXPECT_EQ(system(("test -z \"$(ls -A " + home.ProgramFolder() + ")\"").c_str()), 0)
		<< "nothing left in the program folder";
}

TEST(UnsavedText, LargeEditsMakeASnapshotAndCleanTextLeavesNothing)
{
	TempHome home;
	InChild([] {
		Kept k;
		k.text = std::string(100, 'a');
		k.Edit(0, 0, "b");
		k.Edit(0, 0, std::string(UnsavedText::kLargeEdits + 1, 'p'));  // a big paste
		k.Edit(1, 0, "c");
		k.unsaved.Flush();
		_exit(k.unsaved.Snapshots() == 2 ? 0 : 4);
	});
	std::string model = "b" + std::string(100, 'a');
	model.insert(0, std::string(UnsavedText::kLargeEdits + 1, 'p'));
	model.insert(1, "c");
	EXPECT_EQ(Found(), model);
	OrphanedText::Find()[0]->Remove();

	// Back to unmodified (an undo to the saved text), or saved: the files go.
	InChild([] {
		Kept k;
		k.text = "t";
		k.Edit(0, 0, "u");
		k.unsaved.Flush();
		k.unsaved.Changed(false, k.meta);
		k.unsaved.Flush();
		_exit(0);
	});
	EXPECT_EQ(Found(), "<none>");
}

TEST(UnsavedText, AnEditIsOnDiskWithinASecond)
{
	TempHome home;
	int pipe_fds[2];
	ASSERT_EQ(pipe(pipe_fds), 0);
	pid_t child = fork();
	if (child == 0) {
		Kept k;
		k.text = "a";
		k.Edit(1, 0, "b");  // the snapshot
		k.unsaved.Flush();
		k.Edit(2, 0, "c");  // only logged, within the delay
		if (write(pipe_fds[1], "x", 1) != 1)
			_exit(1);
		pause();
		_exit(0);
	}
	char c;
	ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
	usleep(UnsavedText::kDelay + 500000);
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	EXPECT_EQ(Found(), "abc");
	close(pipe_fds[0]);
	close(pipe_fds[1]);
}

// A text that is what its file holds needs no copy: the first snapshot is read from the
// file by the writer. A file changed on disk since is not taken for it: a copy is asked.
TEST(UnsavedText, ASnapshotOfATextJustOpenedIsMadeFromItsFile)
{
	TempHome home;
	const std::string path = home.Path() + "/doc.py";
	const std::string body = "line one\nline two\n";
	ASSERT_TRUE(WriteFileBytes(path, "#!/usr/bin/python3 \n" + body + std::string("\0after a NUL", 12)));
	TextSource source;
	source.path = path;
	source.stamp = ScriptFile::Stamp(path.c_str());
	source.skip = 20;
	source.length = static_cast<int64>(body.size());
	for (bool changed_on_disk : {false, true}) {
		SCOPED_TRACE(changed_on_disk ? "changed on disk" : "as opened");
		if (changed_on_disk) {
			usleep(20000);
			ASSERT_TRUE(WriteFileBytes(path, "#!/usr/bin/python3 \nsomething else\n"));
		}
		int pipe_fds[2];
		ASSERT_EQ(pipe(pipe_fds), 0);
		InChild([&] {
			int copies = 0, asked = 0;
			std::string text = body;
			UnsavedMeta meta;
			UnsavedText unsaved([&](std::string* out) { copies++; *out = text; }, [&] { asked++; });
			unsaved.Clean(&source);
			text += "line three";
			unsaved.TextEdited(static_cast<int32>(body.size()), 0, "line three", 10);
			unsaved.Changed(true, meta);
			unsaved.Flush();
			for (int waited = 0; waited < 100 && changed_on_disk && asked == 0; waited++)
				usleep(10000);
			if (changed_on_disk)
				unsaved.Changed(true, meta);  // as the window does when asked
			unsaved.Flush();
			char result[2] = {static_cast<char>('0' + copies), static_cast<char>('0' + asked)};
			if (write(pipe_fds[1], result, 2) != 2)
				_exit(1);
			_exit(0);
		});
		char result[2] = {0, 0};
		ASSERT_EQ(read(pipe_fds[0], result, 2), 2);
		close(pipe_fds[0]);
		close(pipe_fds[1]);
		EXPECT_EQ(result[0], changed_on_disk ? '1' : '0') << "copies of the text";
		EXPECT_EQ(result[1], changed_on_disk ? '1' : '0') << "asked for a copy";
		EXPECT_EQ(Found(), body + "line three");
		for (std::unique_ptr<OrphanedText>& orphan : OrphanedText::Find())
			orphan->Remove();
	}
}
