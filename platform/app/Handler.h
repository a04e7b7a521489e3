// BHandler: something that receives messages inside a looper.
#pragma once

#include <string>

#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	// The default passes the message to the next handler; with none it is dropped.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;
	void SetName(const char* name);
	void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

private:
	friend class BLooper;
	std::string name_;
	BLooper* looper_ = nullptr;
	BHandler* next_ = nullptr;
};
