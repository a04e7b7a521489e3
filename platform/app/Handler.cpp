#include "Handler.h"

#include "Looper.h"

BHandler::BHandler(const char* name)
	: name_(name ? name : "")
{
}

BHandler::~BHandler()
{
	// A handler deleted while still in a looper leaves it, so the looper never reaches
	// it again.
	if (looper_ != nullptr && looper_ != this)
		looper_->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (next_ != nullptr)
		next_->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
	return looper_;
}

const char* BHandler::Name() const
{
	return name_.c_str();
}

void BHandler::SetName(const char* name)
{
	name_ = name ? name : "";
}

void BHandler::SetNextHandler(BHandler* handler)
{
	if (handler != this)
		next_ = handler;
}

BHandler* BHandler::NextHandler() const
{
	return next_;
}
