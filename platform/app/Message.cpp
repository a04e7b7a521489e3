/*
 * Keeps a message as a list of named fields, each with one type and one or more values held as raw
 * bytes. The typed Add calls turn their argument into bytes and go through Add; the typed Find
 * calls go through Find, which checks name, type and index in that order before a value is copied
 * or pointed to. Names are found by a linear scan. Nothing here locks, so threads sharing one
 * message must arrange that themselves.
 */
#include "Message.h"

#include <cstring>

#include <Entry.h>

BMessage::BMessage()
	: what(0)
{
}

BMessage::BMessage(uint32 what_)
	: what(what_)
{
}

// A copy has its own bytes for each value, so it outlives its source; for a pointer field only the
// address is duplicated.
BMessage::BMessage(const BMessage& other) = default;
BMessage& BMessage::operator=(const BMessage& other) = default;
BMessage::~BMessage() = default;

const BMessage::Field* BMessage::FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Field& field : fields_) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

// The first value creates the field and later ones are appended: adding int32 5 and then 7 under
// one name gives a single field with indexes 0 and 1. A different type under that name is refused
// and the message stays unchanged.
status_t BMessage::Add(const char* name, type_code type, const void* data, size_t size)
{
	if (name == nullptr || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	const Field* found = FindField(name);
	Field* field = const_cast<Field*>(found);
	if (field == nullptr) {
		fields_.push_back(Field{name, type, {}});
		field = &fields_.back();
	} else if (field->type != type) {
		return B_BAD_TYPE;
	}
	// The explicit length keeps data with zero bytes in it whole.
	field->values.emplace_back(static_cast<const char*>(data), size);
	return B_OK;
}

// On success value points into the message, so it must not be used once the field is changed or
// removed or the message is gone. On failure it is left unset. B_ANY_TYPE matches whatever type is
// stored.
status_t BMessage::Find(const char* name, type_code type, int32 index,
	const std::string** value) const
{
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || static_cast<size_t>(index) >= field->values.size())
		return B_BAD_INDEX;
	*value = &field->values[index];
	return B_OK;
}

namespace {

// Copies a fixed-size value out of its stored bytes (which carry no alignment).
template <typename T>
status_t find_plain(const BMessage* message, const char* name, type_code type, int32 index,
	T* out)
{
	// out is written only after every check has passed, so a value preset by the caller survives a
	// failed lookup.
	if (out == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message->FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// AddData can store any length under any specific type. Two bytes stored as B_INT32_TYPE give
	// B_BAD_DATA here instead of a read past their end.
	if (size != static_cast<ssize_t>(sizeof(T)))
		return B_BAD_DATA;
	std::memcpy(out, data, sizeof(T));
	return B_OK;
}

}  // namespace

// The terminating zero is not stored: "abc" takes 3 bytes, which is the size FindData reports, and
// FindString gets its terminator from c_str().
status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return Add(name, B_STRING_TYPE, string, std::strlen(string));
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return Add(name, B_INT8_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return Add(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return Add(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddBool(const char* name, bool value)
{
	// One byte is stored whatever the size of bool, and FindBool reads back the same width.
	uint8 byte = value ? 1 : 0;
	return Add(name, B_BOOL_TYPE, &byte, sizeof(byte));
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return Add(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t BMessage::AddDouble(const char* name, double value)
{
	return Add(name, B_DOUBLE_TYPE, &value, sizeof(value));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// The address itself is the value, hence &pointer; the message does not keep the target alive.
	return Add(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

// A ref travels as its path; the receiver builds a new ref from it.
status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const char* path = ref->path();
	// A ref with no path is still added, not refused.
	if (path == nullptr)
		path = "";
	return Add(name, B_REF_TYPE, path, std::strlen(path));
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t size)
{
	// B_ANY_TYPE is the wildcard in lookups, so it cannot be a field's own type. A negative size
	// would become a huge one in the cast below.
	if (size < 0 || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	return Add(name, type, data, static_cast<size_t>(size));
}

// The forms without an index read index 0, the first value added under the name.
status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = Find(name, B_STRING_TYPE, index, &value);
	// The caller gets a pointer into the message and must copy the text to keep it longer.
	if (status == B_OK)
		*string = value->c_str();
	return status;
}

status_t BMessage::FindInt8(const char* name, int8* value) const
{
	return find_plain(this, name, B_INT8_TYPE, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return find_plain(this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const
{
	return find_plain(this, name, B_INT64_TYPE, 0, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	// Read as a byte first, because AddData can store a value such as 2, which then becomes true.
	uint8 byte;
	status_t status = find_plain(this, name, B_BOOL_TYPE, 0, &byte);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t BMessage::FindFloat(const char* name, float* value) const
{
	return find_plain(this, name, B_FLOAT_TYPE, 0, value);
}

status_t BMessage::FindDouble(const char* name, double* value) const
{
	return find_plain(this, name, B_DOUBLE_TYPE, 0, value);
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return find_plain(this, name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = Find(name, B_REF_TYPE, index, &value);
	// A stored path of zero length gives a default entry_ref, bypassing the constructor that takes
	// a path.
	if (status == B_OK)
		*ref = value->empty() ? entry_ref() : entry_ref(value->c_str());
	return status;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* size) const
{
	return FindData(name, type, 0, data, size);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* size) const
{
	if (data == nullptr || size == nullptr)
		return B_BAD_VALUE;
	const std::string* value;
	status_t status = Find(name, type, index, &value);
	if (status == B_OK) {
		*data = value->data();
		*size = static_cast<ssize_t>(value->size());
	}
	return status;
}

// A wrong type gives the fallback just as a missing name does. The result points either into the
// message or to the caller's own fallback.
const char* BMessage::GetString(const char* name, const char* fallback) const
{
	const char* string;
	return FindString(name, &string) == B_OK ? string : fallback;
}

int32 BMessage::GetInt32(const char* name, int32 fallback) const
{
	int32 value;
	return FindInt32(name, &value) == B_OK ? value : fallback;
}

bool BMessage::HasString(const char* name, int32 index) const
{
	const std::string* value;
	return Find(name, B_STRING_TYPE, index, &value) == B_OK;
}

bool BMessage::HasRef(const char* name, int32 index) const
{
	const std::string* value;
	return Find(name, B_REF_TYPE, index, &value) == B_OK;
}

// Either output may be NULL when it is not wanted. A field that is found has a count of at least
// 1, since Add creates it together with a value.
status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type)
		*type = field->type;
	if (count)
		*count = static_cast<int32>(field->values.size());
	return B_OK;
}

// Counts fields, not values: three strings under one name count as 1.
int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fields_) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

status_t BMessage::RemoveName(const char* name)
{
	for (auto it = fields_.begin(); it != fields_.end(); ++it) {
		if (name != nullptr && it->name == name) {
			// erase invalidates the iterator, so the loop must end here. Add reuses an existing
			// field, so there is no second one with this name to look for.
			fields_.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::MakeEmpty()
{
	// Only the fields go; what keeps its value.
	fields_.clear();
	return B_OK;
}

bool BMessage::IsEmpty() const
{
	return fields_.empty();
}
