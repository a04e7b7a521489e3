/*
 * A menu entry keeps its label, message, shortcut and state here and sends the message when it is
 * invoked. Setters that change how the entry looks store the value, then call ItemsChanged() on
 * the menu holding it; an item in no menu just keeps the value. The item owns its message and its
 * submenu.
 */
#include "MenuItem.h"

#include <Looper.h>
#include <Menu.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	:
	label_(label != nullptr ? label : ""),
	message_(message),
	shortcut_(shortcut),
	modifiers_(modifiers)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	:
	label_(submenu != nullptr ? submenu->Name() : ""),
	message_(message),
	shortcut_(0),
	modifiers_(0),
	submenu_(submenu)
{
	// This link back lets IsEnabled() on the submenu's items climb to this one.
	if (submenu != nullptr)
		submenu->superitem_ = this;
}

BMenuItem::~BMenuItem()
{
	// Both are deleted with the item, so a caller must not free or share them.
	delete message_;
	delete submenu_;
}

const char* BMenuItem::Label() const
{
	return label_.c_str();
}

void BMenuItem::SetLabel(const char* label)
{
	label_ = label != nullptr ? label : "";
	if (menu_ != nullptr)
		menu_->ItemsChanged();
}

BMessage* BMenuItem::Message() const
{
	return message_;
}

uint32 BMenuItem::Command() const
{
	// An item without a message gives 0, the same as a message whose what is 0.
	return message_ != nullptr ? message_->what : 0;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = modifiers_;
	return shortcut_;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	shortcut_ = shortcut;
	modifiers_ = modifiers;
	if (menu_ != nullptr)
		menu_->ItemsChanged();
}

void BMenuItem::SetTrigger(char trigger)
{
	trigger_ = trigger;
	if (menu_ != nullptr)
		menu_->ItemsChanged();
}

char BMenuItem::Trigger() const
{
	return trigger_;
}

void BMenuItem::SetEnabled(bool enabled)
{
	if (enabled == enabled_)
		return;
	enabled_ = enabled;
	if (menu_ != nullptr)
		menu_->ItemsChanged();
}

bool BMenuItem::IsEnabled() const
{
	if (!enabled_)
		return false;
	// An item in a disabled submenu is disabled too.
	if (menu_ != nullptr && menu_->superitem_ != nullptr)
		return menu_->superitem_->IsEnabled();
	return true;
}

void BMenuItem::SetMarked(bool marked)
{
	// The first call goes through even for SetMarked(false) on an unmarked item, because it has to
	// turn checkable_ on.
	if (marked == marked_ && checkable_)
		return;
	marked_ = marked;
	checkable_ = true;
	if (menu_ != nullptr)
		menu_->ItemsChanged();
}

bool BMenuItem::IsMarked() const
{
	return marked_;
}

bool BMenuItem::HasCheckBox() const
{
	return checkable_;
}

status_t BMenuItem::SetTarget(BHandler* target)
{
	target_ = target;
	return B_OK;
}

BMenu* BMenuItem::Menu() const
{
	return menu_;
}

BMenu* BMenuItem::Submenu() const
{
	return submenu_;
}

status_t BMenuItem::Invoke()
{
	if (message_ == nullptr)
		return B_BAD_VALUE;
	// The fields below go into a copy, so repeated calls do not pile them up in the item's own
	// message.
	BMessage copy(*message_);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (menu_ != nullptr) {
		for (int32 i = 0; i < menu_->CountItems(); i++) {
			if (menu_->ItemAt(i) == this) {
				copy.AddInt32("index", i);
				break;
			}
		}
	}
	// An explicit target must belong to a looper; there is no falling back to the window.
	if (target_ != nullptr) {
		BLooper* looper = target_->Looper();
		if (looper == nullptr)
			return B_BAD_HANDLER;
		return looper->PostMessage(&copy, target_);
	}
	// The item may sit in a nested menu, so the window is taken from the root menu.
	BWindow* window = menu_ != nullptr ? menu_->_Root()->Window() : nullptr;
	if (window == nullptr)
		return B_BAD_HANDLER;
	return window->PostMessage(&copy);
}
