#pragma once

#include <vector>

#include <View.h>

class BMenuItem;

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	virtual ~BMenu();

	bool AddItem(BMenuItem* item);
	bool AddItem(BMenu* submenu);
	// Takes the item out of the menu (the caller owns it then); NULL for no such index.
	BMenuItem* RemoveItem(int32 index);
	// Takes `count` items out from `index` on, deleting them when `delete_items`.
	bool RemoveItems(int32 index, int32 count, bool delete_items = false);
	int32 CountItems() const;
	BMenuItem* ItemAt(int32 index) const;
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* Superitem() const;
	menu_layout Layout() const;
	// The item whose Command-key shortcut is `key` (case-insensitive) with exactly
	// `modifiers` besides Command, searching submenus too; NULL when none.
	BMenuItem* FindShortcut(char key, uint32 modifiers) const;
	// Every item gets a letter that picks it while the menu is open (and, on a bar, with
	// Alt), shown underlined: its own trigger when it has one, else the first letter of a
	// word of its label, else any letter of it, unique in the menu. Off: only the items'
	// own triggers.
	void SetTriggersEnabled(bool enabled);
	bool AreTriggersEnabled() const;
	// The letter (lower case) that picks the item at `index` as the menu shows it, 0 for
	// none; *offset gets the byte of the label that is underlined.
	char TriggerAt(int32 index, int32* offset = nullptr) const;
	// TriggerAt for every item at once (what a whole menu needs: one pass, not one per
	// item): letters[i] and offsets[i] for item i.
	void Triggers(std::vector<char>* letters, std::vector<int32>* offsets) const;
	// The item whose shortcut is function key `key` (B_F1_KEY to B_F12_KEY) with exactly
	// `modifiers` (Command among them or not), searching submenus too.
	BMenuItem* FindFunctionKey(int32 key, uint32 modifiers) const;

protected:
	BMenu(BRect frame, const char* name, uint32 resizing_mode, uint32 flags, menu_layout layout);
	// Tells the toolkit menu to rebuild itself from the items.
	void ItemsChanged();

private:
	friend class BMenuItem;
	friend class BMenuBar;
	bool _Contains(const BMenuItem* item) const;
	// The menu at the top of this one's tree (a bar, or this menu).
	const BMenu* _Root() const;

	std::vector<BMenuItem*> items_;
	menu_layout layout_;
	BMenuItem* superitem_ = nullptr;
	bool triggers_enabled_ = true;
};
