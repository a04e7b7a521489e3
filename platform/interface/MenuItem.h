#pragma once

#include <string>

#include <SupportDefs.h>

class BMenu;
class BMessage;
class BHandler;

class BMenuItem {
public:
	// The shortcut letter works with the Command key (Ctrl) plus `modifiers`. A shortcut
	// B_F1_KEY to B_F12_KEY is that function key, with `modifiers` and no Command.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	virtual ~BMenuItem();

	const char* Label() const;
	void SetLabel(const char* label);
	BMessage* Message() const;
	uint32 Command() const;
	char Shortcut(uint32* modifiers = nullptr) const;
	void SetShortcut(char shortcut, uint32 modifiers);
	// The letter that picks the item while its menu is open (shown underlined).
	void SetTrigger(char trigger);
	char Trigger() const;
	void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// A check mark beside the label. An item that has been marked or unmarked once
	// keeps a check box, so that the labels of a menu's check items line up.
	void SetMarked(bool marked);
	bool IsMarked() const;
	bool HasCheckBox() const;
	status_t SetTarget(BHandler* target);  // default: the menu's window
	BMenu* Menu() const;     // the menu it is in
	BMenu* Submenu() const;  // for a menu on a bar
	// Sends a copy of the message to the target.
	status_t Invoke();
	static bool IsFunctionKeyShortcut(char key) { return key >= 0x02 && key <= 0x0d; }

private:
	friend class BMenu;
	std::string label_;
	BMessage* message_;
	char shortcut_;
	uint32 modifiers_;
	char trigger_ = 0;
	bool enabled_ = true;
	bool marked_ = false;
	bool checkable_ = false;
	BHandler* target_ = nullptr;
	BMenu* menu_ = nullptr;
	BMenu* submenu_ = nullptr;
};
