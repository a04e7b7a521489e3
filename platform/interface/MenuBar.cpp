#include "MenuBar.h"

#include <cctype>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "ToolkitPrivate.h"

namespace {

// The bar's natural height in pixels; the Be frame is one less.
const int kBarHeight = 20;

// One row of the toolkit menu: an item, a submenu title, or the end of a (sub)menu.
struct MenuRow {
	std::string label;
	int shortcut = 0;
	int flags = 0;
	void* item = nullptr;
	bool end = false;
};

void item_picked(Fl_Widget* widget, void* item)
{
	ViewPeer* peer = toolkit_peer_for(widget);
	if (peer == nullptr || peer->view == nullptr)
		return;
	BMessage* message = new BMessage(kMsgMenuPicked);
	message->AddPointer("item", item);
	toolkit_post_to_view(peer->view, message);
}

class KitMenuBar : public Fl_Menu_Bar {
public:
	KitMenuBar() : Fl_Menu_Bar(0, 0, 0, 0), alive(std::make_shared<KitMenuBar*>(this))
	{
		textsize(12);
	}

	~KitMenuBar() override
	{
		*alive = nullptr;
		menu(nullptr);
	}

	void Apply(const std::vector<MenuRow>& rows)
	{
		std::deque<std::string> labels;
		std::vector<Fl_Menu_Item> items;
		items.reserve(rows.size());
		for (const MenuRow& row : rows) {
			Fl_Menu_Item item = {};
			if (!row.end) {
				labels.push_back(row.label);
				item.text = labels.back().c_str();
				item.shortcut_ = row.shortcut;
				item.callback_ = item_picked;
				item.user_data_ = row.item;
				item.flags = row.flags;
			}
			items.push_back(item);
		}
		// The toolkit menu points into this storage, which lives until the next Apply.
		menu(items.data());
		labels_.swap(labels);
		items_.swap(items);
		redraw();
	}

	std::shared_ptr<KitMenuBar*> alive;  // NULL once the widget is gone

private:
	std::deque<std::string> labels_;
	std::vector<Fl_Menu_Item> items_;
};

// The label with '@' and '&' escaped and the trigger marked: the first occurrence of the
// trigger letter (any case) is underlined and picks the item while the menu is open.
std::string menu_label(const char* label, char trigger)
{
	std::string out;
	bool marked = trigger == 0;
	int wanted = std::tolower(static_cast<unsigned char>(trigger));
	for (const char* p = label; *p != '\0'; p++) {
		unsigned char c = static_cast<unsigned char>(*p);
		if (!marked && c < 0x80 && std::tolower(c) == wanted) {
			out += '&';
			marked = true;
		}
		if (c == '&' || c == '@')
			out += static_cast<char>(c);
		out += static_cast<char>(c);
	}
	return out;
}

int toolkit_shortcut(char shortcut, uint32 modifiers)
{
	if (shortcut == 0)
		return 0;
	bool function_key = BMenuItem::IsFunctionKeyShortcut(shortcut);
	int key = function_key ? FL_F + (shortcut - B_F1_KEY + 1)
		: std::tolower(static_cast<unsigned char>(shortcut));
	if (modifiers & B_SHIFT_KEY)
		key |= FL_SHIFT;
	if (modifiers & B_OPTION_KEY)
		key |= FL_ALT;
	if (modifiers & B_CONTROL_KEY)
		key |= FL_META;
	if (function_key)
		return (modifiers & B_COMMAND_KEY) ? key | FL_CTRL : key;
	return key | FL_CTRL;
}

void add_rows(const BMenu* menu, std::vector<MenuRow>* rows)
{
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		MenuRow row;
		row.label = menu_label(item->Label(), item->Trigger());
		row.item = item;
		row.flags = item->IsEnabled() ? 0 : FL_MENU_INACTIVE;
		if (item->HasCheckBox())
			row.flags |= FL_MENU_TOGGLE | (item->IsMarked() ? FL_MENU_VALUE : 0);
		if (BMenu* submenu = item->Submenu()) {
			row.flags |= FL_SUBMENU;
			rows->push_back(row);
			add_rows(submenu, rows);
			MenuRow end;
			end.end = true;
			rows->push_back(end);
		} else {
			uint32 modifiers = 0;
			char shortcut = item->Shortcut(&modifiers);
			row.shortcut = toolkit_shortcut(shortcut, modifiers);
			rows->push_back(row);
		}
	}
}

}  // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizing_mode, menu_layout layout,
	bool resize_to_fit)
	:
	BMenu(frame, name, resizing_mode, B_WILL_DRAW | B_FRAME_EVENTS, layout)
{
	ToolkitLock lock;
	SetToolkitWidget(new KitMenuBar());
	if (resize_to_fit)
		ResizeTo(Frame().Width(), static_cast<float>(kBarHeight - 1));
}

BMenuBar::~BMenuBar()
{
}

void BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	if (Window()->KeyMenuBar() == nullptr)
		Window()->SetKeyMenuBar(this);
}

void BMenuBar::GetPreferredSize(float* width, float* height)
{
	if (Layout() != B_ITEMS_IN_ROW) {
		BMenu::GetPreferredSize(width, height);
		return;
	}
	if (height != nullptr)
		*height = static_cast<float>(kBarHeight - 1);
	if (width == nullptr)
		return;
	ToolkitLock lock;
	fl_open_display();
	Fl_Menu_Bar* bar = static_cast<Fl_Menu_Bar*>(ToolkitWidget());
	fl_font(bar->textfont(), bar->textsize());
	// The toolkit puts the first title 6 pixels in, and gives each title its label's
	// width and 16 pixels more.
	double pixels = 6;
	for (int32 i = 0; i < CountItems(); i++)
		pixels += fl_width(ItemAt(i)->Label()) + 16;
	*width = static_cast<float>(std::ceil(pixels)) - 1;
}

void BMenuBar::_Rebuild()
{
	std::vector<MenuRow> rows;
	add_rows(this, &rows);
	MenuRow end;
	end.end = true;
	rows.push_back(end);
	ToolkitLock lock;
	KitMenuBar* bar = static_cast<KitMenuBar*>(ToolkitWidget());
	if (bar == nullptr)
		return;
	std::shared_ptr<KitMenuBar*> alive = bar->alive;
	toolkit_run_on_main([alive, rows] {
		if (*alive != nullptr)
			(*alive)->Apply(rows);
	});
}

void BMenuBar::_ToolkitEvent(BMessage* message)
{
	if (message->what != kMsgMenuPicked)
		return;
	void* pointer = nullptr;
	if (message->FindPointer("item", &pointer) != B_OK)
		return;
	// Only an item that is still in this bar: the pick may be older than a change.
	BMenuItem* item = static_cast<BMenuItem*>(pointer);
	if (_Contains(item) && item->Submenu() == nullptr && item->IsEnabled())
		item->Invoke();
}
