// BMessage: a command code and named, typed fields.
#pragma once

#include <deque>
#include <list>
#include <string>

#include <sys/types.h>

#include <AppDefs.h>
#include <SupportDefs.h>

struct entry_ref;

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	status_t AddString(const char* name, const char* string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddData(const char* name, type_code type, const void* data, ssize_t size);

	// Find* leave the out-value alone and return B_NAME_NOT_FOUND (no such field),
	// B_BAD_TYPE (field of another type) or B_BAD_INDEX (index past its values).
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* size) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* size) const;

	// Convenience getters with a default, as the Be API has them.
	const char* GetString(const char* name, const char* fallback) const;
	int32 GetInt32(const char* name, int32 fallback) const;

	bool HasString(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	status_t GetInfo(const char* name, type_code* type, int32* count) const;
	int32 CountNames(type_code type) const;
	status_t RemoveName(const char* name);
	status_t MakeEmpty();
	bool IsEmpty() const;

private:
	struct Field {
		std::string name;
		type_code type;
		// Raw bytes of each value. A deque, so pointers handed out by Find* stay valid
		// while more values are added.
		std::deque<std::string> values;
	};
	const Field* FindField(const char* name) const;
	status_t Add(const char* name, type_code type, const void* data, size_t size);
	status_t Find(const char* name, type_code type, int32 index, const std::string** value) const;

	std::list<Field> fields_;  // a list, so adding a field moves no other
};
