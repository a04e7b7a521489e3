/*
 * Exercises BMessage as a container of typed values: each test adds values under names, reads them
 * back by name, index and type, and checks both the status codes and the out-values. The messages
 * live on the stack and are called directly, with no looper involved, so the tests share no state
 * and can run in any order. Several checks depend on what an out-variable held before the call,
 * because a failed lookup must leave it as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Entry.h>
#include <Message.h>

namespace {

TEST(Message, EveryTypeRoundTripsAndIsFoundOnlyAsItsType)
{
	BMessage message('test');
	int marker = 0;
	ASSERT_EQ(message.AddString("string", "text"), B_OK);
	ASSERT_EQ(message.AddInt8("int8", -8), B_OK);
	ASSERT_EQ(message.AddInt32("int32", -123456), B_OK);
	// The magnitude, 2 to the 40th, needs more than 32 bits, so a value cut down to an int32 on
	// the way would come back as 0.
	ASSERT_EQ(message.AddInt64("int64", -(INT64_C(1) << 40)), B_OK);
	ASSERT_EQ(message.AddBool("bool", true), B_OK);
	// 1.5 and -2.25 are exact in binary, so the checks below can compare with plain equality
	// instead of a tolerance.
	ASSERT_EQ(message.AddFloat("float", 1.5f), B_OK);
	ASSERT_EQ(message.AddDouble("double", -2.25), B_OK);
	ASSERT_EQ(message.AddPointer("pointer", &marker), B_OK);
	EXPECT_EQ(message.what, uint32('test'));
	// Eight names were added with one value each. Counting by B_INT32_TYPE takes in just "int32",
	// not its int8 and int64 neighbours.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 8);
	EXPECT_EQ(message.CountNames(B_INT32_TYPE), 1);

	// Each variable starts at something other than the stored value, so a lookup that reported
	// B_OK without writing would still fail.
	const char* string = nullptr;
	int8 int8_value = 0;
	int32 int32_value = 0;
	int64 int64_value = 0;
	bool bool_value = false;
	float float_value = 0;
	double double_value = 0;
	void* pointer = nullptr;
	EXPECT_EQ(message.FindString("string", &string), B_OK);
	EXPECT_STREQ(string, "text");
	EXPECT_EQ(message.FindInt8("int8", &int8_value), B_OK);
	EXPECT_EQ(int8_value, -8);
	EXPECT_EQ(message.FindInt32("int32", &int32_value), B_OK);
	EXPECT_EQ(int32_value, -123456);
	EXPECT_EQ(message.FindInt64("int64", &int64_value), B_OK);
	EXPECT_EQ(int64_value, -(INT64_C(1) << 40));
	EXPECT_EQ(message.FindBool("bool", &bool_value), B_OK);
	EXPECT_TRUE(bool_value);
	EXPECT_EQ(message.FindFloat("float", &float_value), B_OK);
	EXPECT_EQ(float_value, 1.5f);
	EXPECT_EQ(message.FindDouble("double", &double_value), B_OK);
	EXPECT_EQ(double_value, -2.25);
	EXPECT_EQ(message.FindPointer("pointer", &pointer), B_OK);
	EXPECT_EQ(pointer, &marker);

	// Asked for as another type: B_BAD_TYPE, and the out-value is left alone.
	int32_value = 77;
	EXPECT_EQ(message.FindInt32("string", &int32_value), B_BAD_TYPE);
	// Integer widths are not converted into each other, and further down an int8 is not accepted
	// as a bool either.
	EXPECT_EQ(message.FindInt32("int64", &int32_value), B_BAD_TYPE);
	EXPECT_EQ(int32_value, 77);
	string = "untouched";
	EXPECT_EQ(message.FindString("int32", &string), B_BAD_TYPE);
	EXPECT_STREQ(string, "untouched");
	EXPECT_EQ(message.FindBool("int8", &bool_value), B_BAD_TYPE);
	// Adding another type under a used name is refused.
	EXPECT_EQ(message.AddInt32("string", 1), B_BAD_TYPE);
	type_code type;
	int32 count;
	ASSERT_EQ(message.GetInfo("string", &type, &count), B_OK);
	EXPECT_EQ(type, type_code(B_STRING_TYPE));
	EXPECT_EQ(count, 1);
}

TEST(Message, NamesHoldSeveralValuesInOrder)
{
	BMessage message;
	for (int32 i = 0; i < 5; i++)
		ASSERT_EQ(message.AddInt32("n", i * 10), B_OK);
	ASSERT_EQ(message.AddString("s", "first"), B_OK);
	ASSERT_EQ(message.AddString("s", "second"), B_OK);

	for (int32 i = 0; i < 5; i++) {
		int32 value = -1;
		ASSERT_EQ(message.FindInt32("n", i, &value), B_OK);
		EXPECT_EQ(value, i * 10);
	}
	int32 value = 99;
	// Five values occupy indices 0 to 4, so 5 is the first one past the end. A negative index is
	// an error and does not count from the back.
	EXPECT_EQ(message.FindInt32("n", 5, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("n", -1, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
	EXPECT_EQ(value, 99);

	const char* s = nullptr;
	ASSERT_EQ(message.FindString("s", 1, &s), B_OK);
	EXPECT_STREQ(s, "second");
	EXPECT_TRUE(message.HasString("s", 1));
	EXPECT_FALSE(message.HasString("s", 2));
	EXPECT_FALSE(message.HasString("n"));
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("n", nullptr, &count), B_OK);
	EXPECT_EQ(count, 5);
	EXPECT_EQ(message.GetInfo("missing", nullptr, &count), B_NAME_NOT_FOUND);

	// The second argument is the fallback. The first value of "n" is 0, so getting 0 and not -1
	// shows that a stored zero is not taken for a missing field.
	EXPECT_EQ(message.GetInt32("n", -1), 0);
	EXPECT_EQ(message.GetInt32("missing", -1), -1);
	EXPECT_STREQ(message.GetString("s", "fallback"), "first");
	// A name that holds another type yields the fallback, just as a missing name does.
	EXPECT_STREQ(message.GetString("n", "fallback"), "fallback");
}

TEST(Message, FoundStringsStayValidWhileMoreIsAdded)
{
	BMessage message;
	ASSERT_EQ(message.AddString("a", "short"), B_OK);
	const char* first = nullptr;
	ASSERT_EQ(message.FindString("a", &first), B_OK);
	// Growing both the list under "a" and the set of names would leave the pointer dangling if the
	// message moved its strings to make room.
	for (int i = 0; i < 100; i++) {
		message.AddString("a", "another value that is long enough to allocate");
		message.AddInt32(("field" + std::to_string(i)).c_str(), i);
	}
	EXPECT_STREQ(first, "short");
}

TEST(Message, CopiesAreIndependent)
{
	BMessage original('orig');
	original.AddString("name", "one");
	original.AddInt32("n", 1);

	// The copy is then changed in three ways: its code, an extra value and a removed name. None of
	// them may show in the original.
	BMessage copy(original);
	copy.what = 'copy';
	copy.AddString("name", "two");
	copy.RemoveName("n");

	EXPECT_EQ(original.what, uint32('orig'));
	int32 count = 0;
	ASSERT_EQ(original.GetInfo("name", nullptr, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(original.GetInt32("n", -1), 1);
	ASSERT_EQ(copy.GetInfo("name", nullptr, &count), B_OK);
	EXPECT_EQ(count, 2);

	BMessage assigned;
	assigned.AddBool("gone", true);
	// Assignment replaces the old fields and does not merge them, so "gone" must disappear.
	assigned = original;
	EXPECT_EQ(assigned.what, uint32('orig'));
	bool gone;
	EXPECT_EQ(assigned.FindBool("gone", &gone), B_NAME_NOT_FOUND);
	EXPECT_STREQ(assigned.GetString("name", nullptr), "one");
}

TEST(Message, RefsTravelAsTheirPath)
{
	entry_ref first("/tmp/scrivlet folder/script one.py");
	entry_ref second("/etc/hostname");
	BMessage message(B_REFS_RECEIVED);
	ASSERT_EQ(message.AddRef("refs", &first), B_OK);
	ASSERT_EQ(message.AddRef("refs", &second), B_OK);
	EXPECT_TRUE(message.HasRef("refs", 1));
	EXPECT_FALSE(message.HasRef("refs", 2));

	BMessage delivered(message);
	entry_ref found;
	ASSERT_EQ(delivered.FindRef("refs", &found), B_OK);
	EXPECT_TRUE(found == first);
	EXPECT_STREQ(found.path(), "/tmp/scrivlet folder/script one.py");
	EXPECT_STREQ(found.name, "script one.py");
	ASSERT_EQ(delivered.FindRef("refs", 1, &found), B_OK);
	EXPECT_TRUE(found == second);
	EXPECT_EQ(delivered.FindRef("refs", 2, &found), B_BAD_INDEX);
	EXPECT_TRUE(found == second);
	EXPECT_EQ(delivered.FindRef("nothing", &found), B_NAME_NOT_FOUND);

	entry_ref empty;
	ASSERT_EQ(message.AddRef("empty", &empty), B_OK);
	// Starts out as a different ref, so equality with the empty one proves that the lookup
	// overwrote it.
	entry_ref back(first);
	ASSERT_EQ(message.FindRef("empty", &back), B_OK);
	EXPECT_TRUE(back == empty);
	EXPECT_EQ(message.AddRef("null", nullptr), B_BAD_VALUE);
	const char* as_string;
	EXPECT_EQ(message.FindString("refs", &as_string), B_BAD_TYPE);
}

TEST(Message, RawDataKeepsEveryByte)
{
	// Zero bytes in the middle and at the end catch any handling as a C string, which would stop
	// after the first byte.
	const char bytes[] = {'a', '\0', 'b', '\xff', '\0'};
	BMessage message;
	ASSERT_EQ(message.AddData("raw", B_RAW_TYPE, bytes, sizeof(bytes)), B_OK);
	ASSERT_EQ(message.AddData("raw", B_RAW_TYPE, bytes, 0), B_OK);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, ssize_t(sizeof(bytes)));
	EXPECT_EQ(std::memcmp(data, bytes, sizeof(bytes)), 0);
	// The zero-length value still takes its own place, at index 1.
	ASSERT_EQ(message.FindData("raw", B_ANY_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(size, 0);
	EXPECT_EQ(message.FindData("raw", B_INT32_TYPE, &data, &size), B_BAD_TYPE);
	EXPECT_EQ(message.AddData("bad", B_RAW_TYPE, bytes, -1), B_BAD_VALUE);
	// An int32 field holding the wrong number of bytes is not read as one.
	ASSERT_EQ(message.AddData("odd", B_INT32_TYPE, bytes, 3), B_OK);
	int32 value = 5;
	// Only failure is required here, not a particular error code.
	EXPECT_NE(message.FindInt32("odd", &value), B_OK);
	EXPECT_EQ(value, 5);
}

TEST(Message, RemovingAndEmptying)
{
	BMessage message('what');
	EXPECT_TRUE(message.IsEmpty());
	message.AddInt32("a", 1);
	message.AddString("b", "x");
	EXPECT_FALSE(message.IsEmpty());
	EXPECT_EQ(message.RemoveName("a"), B_OK);
	EXPECT_EQ(message.RemoveName("a"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
	EXPECT_EQ(message.MakeEmpty(), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	// Emptying drops the fields but keeps the message code.
	EXPECT_EQ(message.what, uint32('what'));
	EXPECT_EQ(message.AddString(nullptr, "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("x", nullptr), B_BAD_VALUE);
}

}  // namespace
