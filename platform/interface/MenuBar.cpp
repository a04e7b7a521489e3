#include "MenuBar.h"

#include <cctype>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "InputMethod.h"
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

class KitMenuBar;

// The menu that is open (main thread). The toolkit's menu keeps which of its open menus
// the keyboard is in; a pointer that leaves every menu sets that to none, and a key that
// steps back (Up, BackSpace, Shift+Tab) then reads before the toolkit's list of menus.
// So pointer motion off the menus is kept from the menu (what is highlighted stays), and
// once the menu is closing no more keys reach it.
struct OpenMenu {
	KitMenuBar* bar = nullptr;  // NULL for the toolkit's own menus (choices in a dialog)
	bool closing = false;
	bool picked_by_key = false;  // Enter or Space ended it
	std::deque<int> keys;  // to give the menu, one a pass of its loop
};
OpenMenu sOpenMenu;

// What a key does to the open menu's state as the kit keeps it.
void note_menu_key(int key)
{
	if (key == FL_Escape || key == FL_Enter || key == FL_KP_Enter || key == ' ') {
		sOpenMenu.closing = true;
		sOpenMenu.picked_by_key = key != FL_Escape;
	}
}

// Gives the open menu the next of its keys, one a pass of the menu's loop, so that the
// menu has shown what the last one did (a submenu opens only then).
void feed_menu_key(void*)
{
	Fl_Window* menu = Fl::grab();
	if (sOpenMenu.keys.empty() || sOpenMenu.closing || menu == nullptr
		|| dynamic_cast<Fl_Menu_Window*>(menu) == nullptr) {
		sOpenMenu.keys.clear();
		Fl::remove_idle(feed_menu_key);
		return;
	}
	int key = sOpenMenu.keys.front();
	sOpenMenu.keys.pop_front();
	int saved_key = Fl::e_keysym, saved_state = Fl::e_state, saved_length = Fl::e_length;
	char* saved_text = Fl::e_text;
	static char text[2];
	text[0] = key > 0x20 && key < 0x7f ? static_cast<char>(key) : '\0';
	Fl::e_keysym = key;
	Fl::e_state = 0;
	Fl::e_text = text;
	Fl::e_length = text[0] != '\0' ? 1 : 0;
	// As the toolkit hands a key over, the kit's filter stepping aside.
	std::deque<int> rest;
	rest.swap(sOpenMenu.keys);
	Fl::handle(FL_KEYBOARD, menu);
	if (!sOpenMenu.keys.empty())  // keys the user typed meanwhile wait behind these
		rest.insert(rest.end(), sOpenMenu.keys.begin(), sOpenMenu.keys.end());
	sOpenMenu.keys.swap(rest);
	Fl::e_keysym = saved_key;
	Fl::e_state = saved_state;
	Fl::e_text = saved_text;
	Fl::e_length = saved_length;
	if (sOpenMenu.keys.empty())
		Fl::remove_idle(feed_menu_key);
}

// The keys that go from a menu's title, just opened, to `target` in `list` (the title's
// items) and into the menu that it opens; false when it is not there.
bool keys_to(const Fl_Menu_Item* list, const Fl_Menu_Item* target, bool from_title,
	std::deque<int>* keys)
{
	int before = 0;
	for (const Fl_Menu_Item* item = list; item->text != nullptr; item = item->next()) {
		bool inside = (item->flags & FL_SUBMENU) != 0 && target > item && target < item->next();
		if (item == target || inside) {
			keys->insert(keys->end(), from_title ? before + 1 : before, FL_Down);
			keys->push_back(FL_Right);
			return item == target || keys_to(item + 1, target, false, keys);
		}
		if (item->activevisible())
			before++;
	}
	return false;
}

class KitMenuBar : public Fl_Menu_Bar {
public:
	KitMenuBar() : Fl_Menu_Bar(0, 0, 0, 0), alive(std::make_shared<KitMenuBar*>(this))
	{
		textsize(toolkit_font_px(12));
	}

	~KitMenuBar() override
	{
		*alive = nullptr;
		menu(nullptr);
	}

	int handle(int event) override
	{
		if (menu() == nullptr || menu()->text == nullptr)
			return Fl_Menu_Bar::handle(event);
		if (event == FL_PUSH) {
			Run(nullptr);
			return 1;
		}
		if (event == FL_SHORTCUT && visible_r()) {
			// Alt and a menu's underlined letter.
			const Fl_Menu_Item* title = menu()->find_shortcut(nullptr, true);
			if (title != nullptr && title->submenu()) {
				Run(title);
				return 1;
			}
		}
		return Fl_Menu_Bar::handle(event);
	}

	// Opens the menus with `initial` highlighted (a title opens its menu; NULL: where the
	// pointer is), runs them until they close and invokes what was picked. Enter on a
	// title or on a submenu's item opens that menu with its first item highlighted.
	void Run(const Fl_Menu_Item* initial)
	{
		std::shared_ptr<KitMenuBar*> self = alive;
		std::deque<int> keys;
		for (;;) {
			OpenMenu before = sOpenMenu;
			sOpenMenu = OpenMenu();
			sOpenMenu.bar = this;
			sOpenMenu.keys.swap(keys);
			if (!sOpenMenu.keys.empty())
				Fl::add_idle(feed_menu_key);
			const Fl_Menu_Item* picked = menu()->pulldown(x(), y(), w(), h(), initial, this,
				nullptr, 1);
			bool by_key = sOpenMenu.picked_by_key;
			Fl::remove_idle(feed_menu_key);
			sOpenMenu = before;
			if (*self == nullptr)
				return;
			if (picked != nullptr && picked->submenu() && by_key && (picked->flags & FL_SUBMENU)) {
				// The toolkit's menu closes on Enter on a title: it opens again, and the
				// keys that lead into that title's menu follow.
				initial = TitleOf(picked);
				if (initial == picked)
					keys.push_back(FL_Down);
				else if (initial != nullptr)
					keys_to(initial + 1, picked, true, &keys);
				if (initial != nullptr)
					continue;
			}
			if (picked != nullptr && !picked->submenu())
				this->picked(picked);
			return;
		}
	}

	// The bar's title whose menu holds `item` (or that is `item`).
	const Fl_Menu_Item* TitleOf(const Fl_Menu_Item* item) const
	{
		for (const Fl_Menu_Item* title = menu(); title->text != nullptr; title = title->next()) {
			if (title == item || (item > title && item < title->next()))
				return title;
		}
		return nullptr;
	}

	// Whether the screen point is on one of the bar's titles.
	bool OnTitles(int x_root, int y_root)
	{
		Fl_Window* top = window();
		if (top == nullptr || !top->shown())
			return false;
		int left = top->x_root() + x(), top_y = top->y_root() + y();
		if (y_root < top_y || y_root >= top_y + h() || x_root < left)
			return false;
		// The toolkit lays the titles out from 3 pixels in, 16 pixels apart.
		int end = 3;
		for (const Fl_Menu_Item* item = menu(); item->text != nullptr; item = item->next())
			end += item->measure(nullptr, this) + 16;
		return x_root < left + end - 2;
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

// Whether the pointer of the current event is on an open menu or on the open bar's titles.
bool pointer_on_menus()
{
	int x = Fl::event_x_root(), y = Fl::event_y_root();
	for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
		if (dynamic_cast<Fl_Menu_Window*>(w) != nullptr && !w->tooltip_window() && w->shown()
			&& w->visible()
			&& x >= w->x_root() && x < w->x_root() + w->w() && y >= w->y_root()
			&& y < w->y_root() + w->h())
			return true;
	}
	return sOpenMenu.bar != nullptr && sOpenMenu.bar->OnTitles(x, y);
}

// The label with '@' and '&' escaped and the byte at `underline` (none: -1) marked: it
// is shown underlined and picks the item while the menu is open.
std::string menu_label(const char* label, int32 underline)
{
	std::string out;
	for (const char* p = label; *p != '\0'; p++) {
		if (p - label == underline)
			out += '&';
		if (*p == '&' || *p == '@')
			out += *p;
		out += *p;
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
	std::vector<char> letters;
	std::vector<int32> underlines;
	menu->Triggers(&letters, &underlines);
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		MenuRow row;
		row.label = menu_label(item->Label(), underlines[static_cast<size_t>(i)]);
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

int toolkit_menu_event(int event)
{
	switch (event) {
		case FL_KEYBOARD:
		case FL_SHORTCUT:
			if (sOpenMenu.closing)
				return 1;
			if (!sOpenMenu.keys.empty()) {
				// Keys the kit gives the menu itself come first; the user's wait for them.
				if (event == FL_KEYBOARD)
					sOpenMenu.keys.push_back(Fl::event_key());
				return 1;
			}
			if (event == FL_KEYBOARD)
				note_menu_key(Fl::event_key());
			return -1;
		case FL_PUSH:
			// A click off the menus closes them.
			if (!pointer_on_menus())
				sOpenMenu.closing = true;
			return -1;
		case FL_MOVE:
		case FL_DRAG:
		case FL_ENTER:
		case FL_RELEASE:
			// Off the menus the pointer changes nothing; a button let go there leaves the
			// menu open, as a click on its title does.
			return pointer_on_menus() ? -1 : 1;
		default:
			return -1;
	}
}

namespace {

KitMenuBar* first_bar_in(Fl_Group* group)
{
	for (int i = 0; i < group->children(); i++) {
		Fl_Widget* child = group->child(i);
		if (KitMenuBar* bar = dynamic_cast<KitMenuBar*>(child))
			return bar;
		if (Fl_Group* inner = child->as_group()) {
			if (KitMenuBar* bar = first_bar_in(inner))
				return bar;
		}
	}
	return nullptr;
}

}  // namespace

bool toolkit_open_first_menu(Fl_Window* window)
{
	KitMenuBar* kit = first_bar_in(window);
	if (kit == nullptr || !kit->visible_r() || kit->menu() == nullptr
		|| kit->menu()->text == nullptr)
		return false;
	kit->Run(kit->menu());
	return true;
}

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
	_RebuildIfStale();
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
	input_method_open_display();
	Fl_Menu_Bar* bar = static_cast<Fl_Menu_Bar*>(ToolkitWidget());
	fl_font(bar->textfont(), bar->textsize());
	// The toolkit puts the first title 6 pixels in, and gives each title its label's
	// width (and the room the kit's labels add at a larger scale) and 16 pixels more.
	double pixels = 6;
	int extra = toolkit_scale() > 1 ? toolkit_px(8) - 8 : 0;
	for (int32 i = 0; i < CountItems(); i++)
		pixels += fl_width(ItemAt(i)->Label()) + 16 + extra;
	*width = static_cast<float>(std::ceil(toolkit_be(pixels))) - 1;
}

void BMenuBar::_RebuildIfStale()
{
	if (stale_)
		_Rebuild();
}

void BMenuBar::_Rebuild()
{
	if (Window() == nullptr || Window()->IsHidden()) {
		stale_ = true;
		return;
	}
	stale_ = false;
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
