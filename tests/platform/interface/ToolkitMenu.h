// The toolkit side of a menu bar, as the tests read it (under the toolkit lock).
#pragma once

#include <string>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

// A toolkit label as it shows: "&&" is an '&', a single '&' underlines the next letter,
// "@@" is an '@'.
inline std::string ShownLabel(const char* label)
{
	std::string shown;
	for (const char* p = label; *p != '\0'; p++) {
		if ((*p == '&' || (*p == '@' && p[1] == '@')) && *++p == '\0')
			break;
		shown += *p;
	}
	return shown;
}

// The toolkit menu's row that shows `label`; NULL for none.
inline const Fl_Menu_Item* ToolkitItem(Fl_Menu_Bar* bar, const char* label)
{
	for (const Fl_Menu_Item* item = bar->menu(); item != nullptr && item < bar->menu() + bar->size();
		 item++) {
		if (item->label() != nullptr && ShownLabel(item->label()) == label)
			return item;
	}
	return nullptr;
}
