// The bridge between the Be objects and the toolkit: the main loop, the toolkit lock,
// the main-thread task queue, the widget registry and key translation.
#include "ToolkitGlue.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <AppDefs.h>
#include <Application.h>
#include <EventLoop.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <SessionEnd.h>
#include <View.h>
#include <Window.h>

#include "FontFallback.h"
#include "FontWarmup.h"
#include "InputMethod.h"
#include "ToolkitPrivate.h"

namespace {

pthread_t main_thread;
std::atomic<bool> initialised{false};
thread_local int lock_depth = 0;
// While a key is handled (ToolkitWakeBatch), letting go of the lock wakes the main loop
// only once, at the end: so it draws the key's changes together.
thread_local int wake_batch = 0;
thread_local bool wake_held = false;
// Threads waiting in ToolkitLock for the toolkit lock.
std::atomic<int> lock_waiters{0};

// Set while a wake is on its way to the main loop: wakes are coalesced, so the
// toolkit's wake pipe never fills and a waker never blocks.
std::atomic<bool> wake_pending{false};

struct TaskQueue {
	std::mutex m;
	std::deque<std::function<void()>> tasks;
};

TaskQueue& task_queue()
{
	static TaskQueue* queue = new TaskQueue;  // outlives every thread that posts
	return *queue;
}

// Toolkit lock held.
std::unordered_map<const Fl_Widget*, ViewPeer*>& widget_registry()
{
	static auto* registry = new std::unordered_map<const Fl_Widget*, ViewPeer*>;
	return *registry;
}

std::unordered_set<const BView*>& view_registry()
{
	static auto* registry = new std::unordered_set<const BView*>;
	return *registry;
}

// What toolkit_prepare_before_draw asked for (toolkit lock held).
struct Prepare {
	void (*run)(void*);
	void* data;
};

std::vector<Prepare>& prepares()
{
	static auto* list = new std::vector<Prepare>;
	return *list;
}

// Before the toolkit's own flush in Fl::wait.
void prepare_check(void*)
{
	toolkit_run_prepares();
}

// Runs the tasks queued so far, in order; tasks queued meanwhile wait for the next round
// (bounded here, so a task that queues another cannot starve toolkit events).
void run_tasks()
{
	TaskQueue& queue = task_queue();
	for (int round = 0; round < 4; round++) {
		std::deque<std::function<void()>> batch;
		{
			std::lock_guard<std::mutex> g(queue.m);
			batch.swap(queue.tasks);
		}
		if (batch.empty())
			return;
		for (std::function<void()>& task : batch)
			task();
	}
}

bool tasks_waiting()
{
	TaskQueue& queue = task_queue();
	std::lock_guard<std::mutex> g(queue.m);
	return !queue.tasks.empty();
}

// Xlib calls this when the connection to the display is gone (the X server ended or
// was killed), and ends the program if it returns. Nothing can be drawn any more, but
// the session's end still saves: that runs on a thread of its own, and takes the
// toolkit lock, which this thread lets go of first. Never returns.
extern "C" int display_lost(Display*)
{
	if (lock_depth > 0) {
		lock_depth = 0;
		Fl::unlock();
	}
	app_private::end_session_now(SESSION_DISPLAY_LOST);
}

// Once the toolkit has opened the display (and set its own handler, which only exits).
void watch_display()
{
	static bool watching = false;
	if (!watching && fl_display != nullptr) {
		watching = true;
		XSetIOErrorHandler(display_lost);
	}
}

class ToolkitEventLoop : public EventLoop {
public:
	void Wait(bigtime_t timeout) override { toolkit_main_iteration(timeout); }
	void Wake() override { toolkit_wake(); }
	void ApplicationMade() override
	{
		input_method_prepare();
		toolkit_warm_fonts();
	}
};

Fl_Widget* last_focus = nullptr;

// True when a menu bar in `group` has an item for the current key event.
bool has_menu_shortcut(Fl_Group* group)
{
	for (int i = 0; i < group->children(); i++) {
		Fl_Widget* child = group->child(i);
		if (Fl_Menu_Bar* bar = dynamic_cast<Fl_Menu_Bar*>(child)) {
			if (bar->menu() != nullptr && bar->menu()->test_shortcut() != nullptr)
				return true;
		} else if (Fl_Group* inner = child->as_group()) {
			if (has_menu_shortcut(inner))
				return true;
		}
	}
	return false;
}

// Gives the focus to the first widget of `group` that takes it, or the last one.
bool focus_end_of(Fl_Group* group, bool last)
{
	int n = group->children();
	for (int k = 0; k < n; k++) {
		Fl_Widget* child = group->child(last ? n - 1 - k : k);
		if (!child->visible() || !child->active())
			continue;
		if (Fl_Group* inner = child->as_group()) {
			if (focus_end_of(inner, last))
				return true;
		} else if (child->take_focus()) {
			return true;
		}
	}
	return false;
}

// Sees every toolkit event before the widgets do. Command (Ctrl) shortcuts in a kit
// window go to the Be window first, before any widget (so the toolkit's own menu bar
// never fires a shortcut by itself); and a focus change is told to the Be window.
int kit_dispatch(int event, Fl_Window* window)
{
	if (Fl::grab() != nullptr && dynamic_cast<Fl_Menu_Window*>(Fl::grab()) != nullptr) {
		int taken = toolkit_menu_event(event);
		if (taken >= 0)
			return taken;
		return Fl::handle_(event, window);
	}
	// F10 opens the menus, whatever has the keyboard.
	if (event == FL_KEYBOARD && Fl::grab() == nullptr && Fl::event_key() == FL_F + 10
		&& (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0
		&& window != nullptr && toolkit_owner_of(window) != nullptr
		&& toolkit_open_first_menu(window))
		return 1;
	if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && window != nullptr
		&& Fl::grab() == nullptr && (Fl::event_state() & FL_CTRL) != 0) {
		if (BWindow* owner = toolkit_owner_of(window)) {
			// A menu shortcut is the window's whatever has the focus. Otherwise the focus
			// widget may use the key itself (a text field's own Ctrl+C); else it is the
			// window's, and no other widget sees it (the groups around the focus would
			// take Ctrl+arrows for focus moves).
			Fl_Widget* focus = Fl::focus();
			if (event == FL_KEYBOARD && !has_menu_shortcut(window) && focus != nullptr
				&& focus->top_window() == window && focus->handle(FL_KEYBOARD))
				return 1;
			if (BMessage* key = toolkit_key_message()) {
				toolkit_post_to_window(owner, key);
				return 1;
			}
		}
	}
	int handled = Fl::handle_(event, window);
	// Tab past the last control comes back to the first (Shift+Tab the other way): the
	// toolkit wraps only among a window's own children, and a kit window has one.
	if (!handled && event == FL_KEYBOARD && Fl::event_key() == FL_Tab && window != nullptr
		&& Fl::grab() == nullptr && toolkit_owner_of(window) != nullptr
		&& (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0
		&& Fl::focus() != nullptr && Fl::focus()->top_window() == window)
		handled = focus_end_of(window, (Fl::event_state() & FL_SHIFT) != 0) ? 1 : 0;
	Fl_Widget* focus = Fl::focus();
	if (focus != last_focus) {
		last_focus = focus;
		if (focus != nullptr) {
			if (WindowPeer* side = toolkit_window_peer(focus->top_window()))
				side->focus_widget = focus;
			ViewPeer* peer = toolkit_peer_for(focus);
			if (peer != nullptr && peer->view != nullptr)
				toolkit_post_to_view(peer->view, new BMessage(kMsgFocusMoved));
		}
	}
	return handled;
}

// The toolkit's own words for a missing X display ("Can't open display: ") name no way
// out; the user gets one line that does. Other fatal errors keep the toolkit's handler.
void (*toolkit_default_fatal)(const char*, ...) = nullptr;

void toolkit_fatal(const char* format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	std::vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	if (fl_display == nullptr) {
		const char* display = std::getenv("DISPLAY");
		if (display == nullptr || *display == '\0') {
			std::fprintf(stderr, "%s: cannot open the X display (DISPLAY is not set); "
				"run it in a desktop session or under Xvfb\n", program_invocation_short_name);
		} else {
			std::fprintf(stderr, "%s: cannot open the X display \"%s\"; "
				"run it in a desktop session or under Xvfb\n", program_invocation_short_name,
				display);
		}
	} else {
		toolkit_default_fatal("%s", text);
	}
	std::fflush(nullptr);
	_exit(1);
}

// The interface kit sets up the toolkit before main runs, on the main thread.
struct ToolkitStarter {
	ToolkitStarter() { toolkit_init(); }
} toolkit_starter;

}  // namespace

void toolkit_init()
{
	static std::once_flag once;
	std::call_once(once, [] {
		main_thread = pthread_self();
		// The first lock sets up the toolkit's threading (and its wake pipe); the main
		// loop then takes the lock only while it handles events.
		Fl::lock();
		Fl::unlock();
		Fl::event_dispatch(kit_dispatch);
		Fl::add_check(prepare_check, nullptr);
		toolkit_install_font_fallback();
		toolkit_default_fatal = Fl::fatal;
		Fl::fatal = toolkit_fatal;
		static ToolkitEventLoop loop;
		EventLoop::Install(&loop);
		initialised.store(true);
	});
}

bool toolkit_is_main_thread()
{
	return initialised.load() && pthread_equal(pthread_self(), main_thread);
}

int toolkit_lock_depth()
{
	return lock_depth;
}

bool toolkit_lock_wanted()
{
	return lock_waiters.load(std::memory_order_relaxed) > 0;
}

ToolkitLock::ToolkitLock()
{
	if (lock_depth++ == 0) {
		lock_waiters.fetch_add(1, std::memory_order_relaxed);
		Fl::lock();
		lock_waiters.fetch_sub(1, std::memory_order_relaxed);
		// Widgets made under this lock join no group by accident.
		Fl_Group::current(nullptr);
	}
}

ToolkitLock::~ToolkitLock()
{
	if (lock_depth == 1)
		toolkit_run_prepares();
	if (--lock_depth == 0) {
		Fl::unlock();
		if (wake_batch > 0)
			wake_held = true;
		else
			toolkit_wake();
	}
}

ToolkitWakeBatch::ToolkitWakeBatch()
{
	wake_batch++;
}

ToolkitWakeBatch::~ToolkitWakeBatch()
{
	if (--wake_batch == 0 && wake_held) {
		wake_held = false;
		toolkit_wake();
	}
}

// The flag is cleared by the main loop when it takes the wake out of the toolkit's
// queue, never before: so a wake that finds it set is sure to be followed by a pass of
// the loop, and the loop may wait without a time limit.
static void wake_taken(void*)
{
	wake_pending.store(false);
}

void toolkit_wake()
{
	if (!wake_pending.exchange(true) && Fl::awake(wake_taken, nullptr) != 0) {
		wake_pending.store(false);  // the toolkit's queue is full: a bare wake still works
		Fl::awake();
	}
}

void toolkit_prepare_before_draw(void (*prepare)(void*), void* data)
{
	for (const Prepare& p : prepares())
		if (p.data == data && p.run == prepare)
			return;
	prepares().push_back(Prepare{prepare, data});
}

void toolkit_cancel_prepare(void* data)
{
	std::vector<Prepare>& list = prepares();
	list.erase(std::remove_if(list.begin(), list.end(),
		[data](const Prepare& p) { return p.data == data; }), list.end());
}

void toolkit_run_prepares()
{
	// A prepare may ask again (for another widget): those run in the same pass.
	std::vector<Prepare>& list = prepares();
	while (!list.empty()) {
		Prepare p = list.front();
		list.erase(list.begin());
		p.run(p.data);
	}
}

void toolkit_run_on_main(std::function<void()> task)
{
	TaskQueue& queue = task_queue();
	{
		std::lock_guard<std::mutex> g(queue.m);
		queue.tasks.push_back(std::move(task));
	}
	toolkit_wake();
}

void toolkit_main_iteration(bigtime_t timeout)
{
	Fl::lock();
	lock_depth++;
	run_tasks();
	watch_display();
	toolkit_watch_selections();
	// A wake that comes after this point is in the toolkit's pipe, so the wait returns.
	if (!tasks_waiting()) {
		double seconds = timeout >= B_INFINITE_TIMEOUT / 2 ? 1e6 : timeout / 1e6;
		Fl::wait(seconds);
	}
	run_tasks();
	toolkit_run_prepares();
	Fl::flush();
	input_method_complete();
	lock_depth--;
	Fl::unlock();
}

// #pragma mark - posting

void toolkit_post_to_window(BWindow* window, BMessage* message)
{
	if (message == nullptr)
		return;
	if (window != nullptr)
		window->PostMessage(message);
	delete message;
}

uint32 toolkit_key_modifiers(BView* view)
{
	BWindow* window = view != nullptr ? view->Window() : nullptr;
	BMessage* current = window != nullptr ? window->CurrentMessage() : nullptr;
	return current != nullptr ? static_cast<uint32>(current->GetInt32("modifiers", 0)) : 0;
}

void toolkit_post_to_view(BView* view, BMessage* message)
{
	if (message == nullptr)
		return;
	{
		ToolkitLock lock;
		if (view != nullptr && toolkit_view_is_live(view)) {
			BWindow* window = ViewPeer::WindowOf(view);
			if (window != nullptr && message->what == B_KEY_DOWN) {
				// A key goes to the window, naming its view: should the view leave the
				// window before the key is dispatched, the focus view gets it instead.
				message->AddPointer(kKeyTargetField, view);
				window->PostMessage(message);
			} else if (window != nullptr) {
				window->PostMessage(message, view);
			}
		}
	}
	delete message;
}

// #pragma mark - registries

void toolkit_register_widget(Fl_Widget* widget, ViewPeer* peer)
{
	if (widget != nullptr)
		widget_registry()[widget] = peer;
}

void toolkit_unregister_widget(Fl_Widget* widget)
{
	widget_registry().erase(widget);
}

ViewPeer* toolkit_peer_for(const Fl_Widget* widget)
{
	auto& registry = widget_registry();
	for (const Fl_Widget* w = widget; w != nullptr; w = w->parent()) {
		auto it = registry.find(w);
		if (it != registry.end())
			return it->second;
	}
	return nullptr;
}

BView* toolkit_view_for(const Fl_Widget* widget)
{
	ToolkitLock lock;
	ViewPeer* peer = toolkit_peer_for(widget);
	return peer != nullptr ? peer->view : nullptr;
}

void toolkit_register_view(const BView* view)
{
	view_registry().insert(view);
}

void toolkit_unregister_view(const BView* view)
{
	view_registry().erase(view);
}

bool toolkit_view_is_live(const BView* view)
{
	return view_registry().count(view) != 0;
}

// #pragma mark - keys

bool toolkit_event_to_be_key(std::string* bytes, uint32* modifiers)
{
	int key = Fl::event_key();
	int state = Fl::event_state();
	uint32 mods = 0;
	if (state & FL_SHIFT)
		mods |= B_SHIFT_KEY;
	if (state & FL_CTRL)
		mods |= B_COMMAND_KEY;
	if (state & FL_META)
		mods |= B_CONTROL_KEY;
	if (state & FL_ALT)
		mods |= B_OPTION_KEY;
	if (state & FL_CAPS_LOCK)
		mods |= B_CAPS_LOCK;

	static const struct {
		int key;
		char byte;
	} specials[] = {
		{FL_Enter, B_ENTER}, {FL_KP_Enter, B_ENTER}, {FL_BackSpace, B_BACKSPACE},
		{FL_Tab, B_TAB}, {0xfe20 /* ISO_Left_Tab: Shift+Tab */, B_TAB},
		{FL_Escape, B_ESCAPE}, {FL_Delete, B_DELETE},
		{FL_Left, B_LEFT_ARROW}, {FL_Right, B_RIGHT_ARROW}, {FL_Up, B_UP_ARROW},
		{FL_Down, B_DOWN_ARROW}, {FL_Home, B_HOME}, {FL_End, B_END},
		{FL_Page_Up, B_PAGE_UP}, {FL_Page_Down, B_PAGE_DOWN}, {FL_Insert, B_INSERT},
	};
	for (const auto& special : specials) {
		if (key == special.key) {
			bytes->assign(1, special.byte);
			*modifiers = mods;
			return true;
		}
	}
	// F1 to F12 are B_FUNCTION_KEY; the message's "key" tells which.
	if (key > FL_F && key <= FL_F + 12) {
		bytes->assign(1, static_cast<char>(B_FUNCTION_KEY));
		*modifiers = mods;
		return true;
	}
	// The keypad's characters with Command are the same as the main keys' (Ctrl+plus).
	if ((mods & B_COMMAND_KEY) && key >= FL_KP + 0x20 && key <= FL_KP_Last)
		key -= FL_KP;

	if (mods & B_COMMAND_KEY) {
		// Control characters mean nothing here: a Command key carries its own character.
		if (key > 0x20 && key < 0x7f) {
			char c = static_cast<char>(key);
			if ((mods & B_SHIFT_KEY) && c >= 'a' && c <= 'z')
				c = static_cast<char>(c - 'a' + 'A');
			bytes->assign(1, c);
			*modifiers = mods;
			return true;
		}
		if (key >= 0xa0 && key < 0x100) {
			// Latin-1 keysyms are their code points.
			char utf8[2] = {static_cast<char>(0xc0 | (key >> 6)),
				static_cast<char>(0x80 | (key & 0x3f))};
			bytes->assign(utf8, 2);
			*modifiers = mods;
			return true;
		}
		if (key != ' ')
			return false;
	}

	const char* text = Fl::event_text();
	int length = Fl::event_length();
	if (text == nullptr || length <= 0)
		return false;  // bare modifiers, function keys, dead keys
	unsigned char first = static_cast<unsigned char>(text[0]);
	if (first < 0x20 || first == 0x7f)
		return false;
	bytes->assign(text, static_cast<size_t>(length));
	*modifiers = mods;
	return true;
}

BMessage* toolkit_make_key_message(const char* bytes, uint32 modifiers, int32 key, int32 raw_char)
{
	BMessage* message = new BMessage(B_KEY_DOWN);
	message->AddString("bytes", bytes != nullptr ? bytes : "");
	message->AddInt32("modifiers", static_cast<int32>(modifiers));
	message->AddInt32("key", key);
	message->AddInt32("raw_char", raw_char);
	message->AddInt64("when", system_time());
	return message;
}

BMessage* toolkit_key_message()
{
	std::string bytes;
	uint32 modifiers = 0;
	if (!toolkit_event_to_be_key(&bytes, &modifiers))
		return nullptr;
	int key = Fl::event_key();
	if (bytes[0] == B_FUNCTION_KEY && key > FL_F && key <= FL_F + 12)
		return toolkit_make_key_message(bytes.c_str(), modifiers, B_F1_KEY + (key - FL_F - 1),
			B_FUNCTION_KEY);
	if ((modifiers & B_COMMAND_KEY) && key >= FL_KP + 0x20 && key <= FL_KP_Last)
		key -= FL_KP;
	int32 raw = 0;
	if (key > 0 && key < 0x80)
		raw = std::tolower(key);
	else if (key >= 0xa0 && key < 0x100)
		raw = key;
	else if (bytes.size() == 1)
		raw = static_cast<unsigned char>(bytes[0]);
	return toolkit_make_key_message(bytes.c_str(), modifiers, key, raw);
}

// #pragma mark - geometry and text

int toolkit_int(double value, int limit)
{
	// NaN compares false both ways, so it lands on 0.
	if (!(value > -limit))
		return std::isnan(value) ? 0 : -limit;
	if (!(value < limit))
		return limit;
	return static_cast<int>(std::lround(value));
}

PixelRect toolkit_pixels(const BRect& rect)
{
	// Each edge is scaled and rounded to a pixel on its own (the right and bottom ones
	// as the pixel past them), so a rect keeps its size wherever it is and rects that
	// meet stay met; everything is kept within kPixelLimit, so sums of two coordinates
	// fit an int.
	double scale = toolkit_scale();
	auto edge = [scale](double be) { return std::round(be * scale); };
	double left = std::isnan(rect.left) ? 0 : edge(rect.left);
	double top = std::isnan(rect.top) ? 0 : edge(rect.top);
	double right = std::isnan(rect.right) ? left : edge(double(rect.right) + 1);
	double bottom = std::isnan(rect.bottom) ? top : edge(double(rect.bottom) + 1);
	PixelRect p = {toolkit_int(left), toolkit_int(top), toolkit_int(right - left),
		toolkit_int(bottom - top)};
	if (p.w < 0)
		p.w = 0;
	if (p.h < 0)
		p.h = 0;
	return p;
}

BRect toolkit_be_rect(int x, int y, int w, int h)
{
	return BRect(toolkit_be(x), toolkit_be(y), toolkit_be(double(x) + w) - 1,
		toolkit_be(double(y) + h) - 1);
}

namespace {

// Widgets are placed in their window's coordinates, whatever group they are in; so are
// those of a window inside it, in its own.
void scale_geometry(Fl_Widget* widget, double scale)
{
	auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
	int x = widget->x(), y = widget->y();
	// Only the widget's own box: a group's resize would move its children by its rules.
	widget->Fl_Widget::resize(at(x), at(y), at(x + widget->w()) - at(x),
		at(y + widget->h()) - at(y));
}

void scale_children(Fl_Group* group, double scale)
{
	for (int i = 0; i < group->children(); i++) {
		Fl_Widget* child = group->child(i);
		scale_geometry(child, scale);
		if (Fl_Group* inner = child->as_group()) {
			scale_children(inner, scale);
			inner->init_sizes();
		}
	}
}

}  // namespace

void toolkit_scale_layout(Fl_Window* window)
{
	double scale = toolkit_scale();
	if (window == nullptr || scale == 1)
		return;
	scale_children(window, scale);
	window->Fl_Widget::resize(window->x(), window->y(),
		static_cast<int>(std::lround(window->w() * scale)),
		static_cast<int>(std::lround(window->h() * scale)));
	window->init_sizes();
}

std::string toolkit_label_text(const char* text, bool ampersands)
{
	std::string out;
	if (text == nullptr)
		return out;
	for (const char* p = text; *p != '\0'; p++) {
		if (*p == '@' || (ampersands && *p == '&'))
			out += *p;
		out += *p;
	}
	return out;
}

void toolkit_fit_label_font(Fl_Widget* widget, const BFont& font, int margin)
{
	widget->labelfont(font.ToolkitFont());
	widget->labelsize(toolkit_fit_size(font, widget->h(), margin));
}

int toolkit_natural_height(const BFont& font)
{
	// A one-line control: the font's line (about 1.2 em) and a 2-unit frame each side.
	int size = toolkit_font_px(font.Size());
	return size + (size + 2) / 4 + toolkit_px(3);
}

int toolkit_fit_size(const BFont& font, int pixel_height, int margin)
{
	int size = toolkit_font_px(font.Size());
	int room = pixel_height - toolkit_px(margin);
	if (room < size)
		size = room;
	int smallest = toolkit_px(6);
	return size < smallest ? smallest : size;
}
