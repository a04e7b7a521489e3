/*
 * Keeps a menu's items in order in a list the menu owns, and uses the links from item to menu and
 * from submenu to superitem to search the tree downwards and walk it upwards. Adding or removing
 * items, or switching triggers, ends in ItemsChanged, which climbs to the root and has it rebuild
 * if it is a menu bar. The searches go depth first in item order, so the first match wins. Trigger
 * letters are worked out afresh from the items at each call.
 */
#include "Menu.h"

#include <cctype>
#include <cstring>

#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>

BMenu::BMenu(const char* name, menu_layout layout)
	:
	BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	layout_(layout)
{
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizing_mode, uint32 flags, menu_layout layout)
	:
	BView(frame, name, resizing_mode, flags),
	layout_(layout)
{
}

BMenu::~BMenu()
{
	// The link is cleared before the delete, so the item's destructor finds no menu to refer back
	// to.
	for (BMenuItem* item : items_) {
		item->menu_ = nullptr;
		delete item;
	}
}

bool BMenu::AddItem(BMenuItem* item)
{
	// An item that already has a menu is refused, since two owners would both delete it.
	if (item == nullptr || item->menu_ != nullptr)
		return false;
	item->menu_ = this;
	items_.push_back(item);
	ItemsChanged();
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	if (submenu == nullptr || submenu->superitem_ != nullptr)
		return false;
	return AddItem(new BMenuItem(submenu));
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	if (index < 0 || static_cast<size_t>(index) >= items_.size())
		return nullptr;
	BMenuItem* item = items_[index];
	items_.erase(items_.begin() + index);
	item->menu_ = nullptr;
	ItemsChanged();
	return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool delete_items)
{
	// Widening `index` before the addition keeps a large `count` from overflowing int32. With 5
	// items, index 3 and count 2 pass, while count 3 is refused and nothing is removed.
	if (index < 0 || count < 0 || static_cast<size_t>(index) + count > items_.size())
		return false;
	// The items leave the list before any is deleted, so the list never holds a dead pointer. One
	// ItemsChanged at the end serves the whole batch.
	std::vector<BMenuItem*> removed(items_.begin() + index, items_.begin() + index + count);
	items_.erase(items_.begin() + index, items_.begin() + index + count);
	for (BMenuItem* item : removed) {
		item->menu_ = nullptr;
		if (delete_items)
			delete item;
	}
	ItemsChanged();
	return true;
}

int32 BMenu::CountItems() const
{
	return static_cast<int32>(items_.size());
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= items_.size())
		return nullptr;
	return items_[index];
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (BMenuItem* item : items_) {
		if (strcmp(item->Label(), label) == 0)
			return item;
		if (item->submenu_ != nullptr) {
			if (BMenuItem* found = item->submenu_->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : items_) {
		if (item->message_ != nullptr && item->message_->what == command)
			return item;
		if (item->submenu_ != nullptr) {
			if (BMenuItem* found = item->submenu_->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::Superitem() const
{
	return superitem_;
}

menu_layout BMenu::Layout() const
{
	return layout_;
}

BMenuItem* BMenu::FindShortcut(char key, uint32 modifiers) const
{
	if (key == 0)
		return nullptr;
	int wanted = std::tolower(static_cast<unsigned char>(key));
	for (BMenuItem* item : items_) {
		if (item->submenu_ != nullptr) {
			if (BMenuItem* found = item->submenu_->FindShortcut(key, modifiers))
				return found;
			// An item with a submenu never matches itself; only what is inside it can.
			continue;
		}
		if (item->shortcut_ == 0)
			continue;
		if (BMenuItem::IsFunctionKeyShortcut(item->shortcut_))
			continue;
		// Command is implied: the item's modifiers name only the keys besides it.
		uint32 others = item->modifiers_ & ~static_cast<uint32>(B_COMMAND_KEY);
		// `modifiers` must come without Command, because that bit is cleared on the item's side:
		// an item with Command and Shift (0x3) compares as 0x1.
		if (std::tolower(static_cast<unsigned char>(item->shortcut_)) == wanted
			&& others == modifiers)
			return item;
	}
	return nullptr;
}

BMenuItem* BMenu::FindFunctionKey(int32 key, uint32 modifiers) const
{
	// The cast keeps only the low byte, so 0x102 would pass for B_F1_KEY (0x02) without the upper
	// limit.
	if (!BMenuItem::IsFunctionKeyShortcut(static_cast<char>(key)) || key > 0x7f)
		return nullptr;
	for (BMenuItem* item : items_) {
		if (item->submenu_ != nullptr) {
			if (BMenuItem* found = item->submenu_->FindFunctionKey(key, modifiers))
				return found;
			continue;
		}
		// A function key needs no Command: the modifiers are all the item's.
		if (item->shortcut_ == static_cast<char>(key) && item->modifiers_ == modifiers)
			return item;
	}
	return nullptr;
}

void BMenu::SetTriggersEnabled(bool enabled)
{
	if (enabled == triggers_enabled_)
		return;
	triggers_enabled_ = enabled;
	ItemsChanged();
}

bool BMenu::AreTriggersEnabled() const
{
	return triggers_enabled_;
}

namespace {

bool IsTriggerByte(unsigned char c)
{
	// The ASCII limit keeps bytes of multibyte characters out and every letter within the 128
	// entries of `used`.
	return c < 0x80 && std::isalnum(c);
}

// The offset of the first occurrence of `letter` (either case) in the label, or -1.
int32 LabelFind(const char* label, int letter)
{
	for (const char* p = label; *p != '\0'; p++) {
		unsigned char c = static_cast<unsigned char>(*p);
		if (IsTriggerByte(c) && std::tolower(c) == letter)
			return static_cast<int32>(p - label);
	}
	return -1;
}

}  // namespace

char BMenu::TriggerAt(int32 index, int32* offset) const
{
	if (offset != nullptr)
		*offset = -1;
	if (index < 0 || static_cast<size_t>(index) >= items_.size())
		return 0;
	// A letter depends on what the other items took, so the whole menu is worked out even for one
	// item.
	std::vector<char> letters;
	std::vector<int32> at;
	Triggers(&letters, &at);
	if (offset != nullptr)
		*offset = at[static_cast<size_t>(index)];
	return letters[static_cast<size_t>(index)];
}

void BMenu::Triggers(std::vector<char>* letters, std::vector<int32>* offsets) const
{
	// An item's own trigger first (when its label shows it), then the first letters of
	// the words of each label, then any of its letters, in the menu's order.
	size_t count = items_.size();
	std::vector<int> chosen(count, 0);
	std::vector<int32>& at = *offsets;
	at.assign(count, -1);
	bool used[128] = {};
	for (size_t i = 0; i < count; i++) {
		int own = std::tolower(static_cast<unsigned char>(items_[i]->trigger_));
		// Zero means no trigger of its own. Of two items with the same trigger the first keeps it;
		// the later one is left to the passes below.
		if (own <= 0 || own >= 128 || used[own])
			continue;
		at[i] = LabelFind(items_[i]->Label(), own);
		if (at[i] >= 0) {
			chosen[i] = own;
			used[own] = true;
		}
	}
	if (triggers_enabled_) {
		// Every item gets its try at a word start before any takes an inner letter. Without own
		// triggers, "Cut", "Copy", "Clear" get c, then o and l in the second pass.
		for (int pass = 0; pass < 2; pass++) {
			for (size_t i = 0; i < count; i++) {
				if (chosen[i] != 0)
					continue;
				bool word_start = true;
				for (const char* p = items_[i]->Label(); *p != '\0'; p++) {
					unsigned char c = static_cast<unsigned char>(*p);
					bool letter = IsTriggerByte(c);
					if (letter && (pass == 1 || word_start) && !used[std::tolower(c)]) {
						chosen[i] = std::tolower(c);
						at[i] = static_cast<int32>(p - items_[i]->Label());
						used[chosen[i]] = true;
						break;
					}
					// A non-ASCII byte does not open a word, so a letter after an accented one is
					// not taken for a word's first.
					word_start = !letter && c < 0x80;
				}
			}
		}
	}
	letters->resize(count);
	for (size_t i = 0; i < count; i++)
		(*letters)[i] = static_cast<char>(chosen[i]);
}

bool BMenu::_Contains(const BMenuItem* item) const
{
	// Only addresses are compared and `item` is never read through, so a late pick can be checked
	// even if its item has been deleted.
	for (BMenuItem* own : items_) {
		if (own == item)
			return true;
		if (own->submenu_ != nullptr && own->submenu_->_Contains(item))
			return true;
	}
	return false;
}

const BMenu* BMenu::_Root() const
{
	const BMenu* menu = this;
	// The climb stops at a submenu whose superitem is in no menu yet, so changes made while a tree
	// is being built reach no bar.
	while (menu->superitem_ != nullptr && menu->superitem_->menu_ != nullptr)
		menu = menu->superitem_->menu_;
	return menu;
}

void BMenu::ItemsChanged()
{
	const BMenu* root = _Root();
	if (const BMenuBar* bar = dynamic_cast<const BMenuBar*>(root))
		const_cast<BMenuBar*>(bar)->_Rebuild();
}
