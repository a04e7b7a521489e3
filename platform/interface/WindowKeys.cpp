// A window's keys: function keys and Command shortcuts of its menu bar, its own
// shortcuts, the standard editing commands, and the focus view's KeyDown.
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <AppDefs.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <View.h>

#include "ToolkitPrivate.h"

// Resolves one key message to a single outcome and reports whether the key was used. The target
// view is settled first, then the candidates are tried in a fixed order: function-key menu items,
// a view that claims the Command key, menu shortcuts, the window's own shortcuts, editing
// commands, and finally KeyDown. The first match ends the search, so moving a stage changes which
// one wins. The shortcut methods maintain the list searched here, and they must reduce keys and
// modifiers the same way this lookup does.
bool BWindow::_HandleKey(BMessage* message, BHandler* handler)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == '\0')
		return false;
	int32 length = static_cast<int32>(strlen(bytes));
	uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
	// A key for a view that has left this window goes to the focus view.
	BView* target = dynamic_cast<BView*>(handler);
	void* named = nullptr;
	// The pointer is checked for membership in this window before anything is called on it; one
	// that fails leaves the target null, so focus_ is used.
	if (message->FindPointer(kKeyTargetField, &named) == B_OK && named != nullptr)
		target = _Contains(static_cast<BView*>(named)) ? static_cast<BView*>(named) : nullptr;
	if (target == nullptr || target->Window() != this)
		target = focus_;

	if (static_cast<unsigned char>(bytes[0]) == B_FUNCTION_KEY && key_menu_bar_ != nullptr) {
		int32 which = message->GetInt32("key", 0);
		uint32 held = modifiers & (B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY);
		BMenuItem* item = key_menu_bar_->FindFunctionKey(which, held);
		if (item != nullptr) {
			// A disabled item still consumes the key, so it can't fall through to another shortcut
			// or the view.
			if (item->IsEnabled())
				item->Invoke();
			return true;
		}
	}

	if (modifiers & B_COMMAND_KEY) {
		int32 raw = message->GetInt32("raw_char", 0);
		// The raw character is preferred when it is ASCII, since bytes may hold a control code:
		// raw_char 0x63 with bytes[0] 0x03 gives 'c'.
		char key = raw > 0 && raw < 0x80 ? static_cast<char>(raw) : bytes[0];
		uint32 others = modifiers & (B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY);
		if (target != nullptr && target->TakesCommandKey(key, modifiers)) {
			target->KeyDown(bytes, length);
			return true;
		}
		if (key_menu_bar_ != nullptr) {
			if (BMenuItem* item = key_menu_bar_->FindShortcut(key, others)) {
				if (item->IsEnabled())
					item->Invoke();
				return true;
			}
		}
		int lower = std::tolower(static_cast<unsigned char>(key));
		for (const Shortcut& shortcut : shortcuts_) {
			if (shortcut.key == lower && shortcut.modifiers == others) {
				// The stored message stays unchanged for the next press; only the copy gets
				// "when".
				BMessage copy(*shortcut.message);
				copy.AddInt64("when", system_time());
				PostMessage(&copy, shortcut.target);
				return true;
			}
		}
		uint32 command = 0;
		// Control or Option rules out the editing commands. Shift+Z gives B_REDO, while Shift+C
		// leaves command at 0 and goes on below.
		if ((others & (B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
			bool shift = (others & B_SHIFT_KEY) != 0;
			switch (std::tolower(static_cast<unsigned char>(key))) {
				case 'x': command = shift ? 0 : B_CUT; break;
				case 'c': command = shift ? 0 : B_COPY; break;
				case 'v': command = shift ? 0 : B_PASTE; break;
				case 'a': command = shift ? 0 : B_SELECT_ALL; break;
				case 'z': command = shift ? B_REDO : B_UNDO; break;
				case 'y': command = shift ? 0 : B_REDO; break;
				default: break;
			}
		}
		if (command != 0) {
			if (target != nullptr) {
				BMessage edit(command);
				target->MessageReceived(&edit);
			}
			// The key counts as handled even with no view to receive the command.
			return true;
		}
		// Command with a movement or editing key (Ctrl+End, Ctrl+Left, ...) still reaches
		// the view, which sees the modifiers in CurrentMessage(); Command with a
		// character that is no shortcut does nothing.
		unsigned char first = static_cast<unsigned char>(bytes[0]);
		if ((first < 0x20 || first == 0x7f) && target != nullptr) {
			ToolkitWakeBatch batch;
			target->KeyDown(bytes, length);
			return true;
		}
		return false;
	}
	// What the key changes is drawn together, once it is handled.
	ToolkitWakeBatch batch;
	if (target != nullptr)
		target->KeyDown(bytes, length);
	return target != nullptr;
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	// Case is folded as in the lookup: 'S' (0x53) is stored as 0x73.
	int lower = std::tolower(static_cast<int>(key & 0xff));
	uint32 others = modifiers & (B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY);
	// Removing the old entry first keeps at most one per key and modifier pair.
	RemoveShortcut(key, modifiers);
	shortcuts_.push_back(Shortcut{lower, others, std::shared_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	int lower = std::tolower(static_cast<int>(key & 0xff));
	uint32 others = modifiers & (B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY);
	// Does nothing when no entry matches.
	shortcuts_.erase(std::remove_if(shortcuts_.begin(), shortcuts_.end(),
		[&](const Shortcut& s) { return s.key == lower && s.modifiers == others; }),
		shortcuts_.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	int lower = std::tolower(static_cast<int>(key & 0xff));
	uint32 others = modifiers & (B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY);
	// Looks at the window's own list only, not at menu items or the built-in editing keys.
	for (const Shortcut& shortcut : shortcuts_) {
		if (shortcut.key == lower && shortcut.modifiers == others)
			return true;
	}
	return false;
}
