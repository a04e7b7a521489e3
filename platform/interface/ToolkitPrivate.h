// Internal to the interface and tracker kits: the toolkit side of views and windows.
// Includes toolkit headers; the editor never includes this file.
//
// Everything here that touches a widget, the widget registry or a peer's fields is
// used with the toolkit lock held (ToolkitLock on a looper thread; the main thread holds
// it while it handles toolkit events and runs queued tasks).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <Rect.h>
#include <SupportDefs.h>
#include <ToolkitGlue.h>

class BFont;
class BView;
class BWindow;

// Private message codes the kit posts to its own windows and views.
enum {
	kMsgMenuPicked = '_kmp',     // "item" pointer: a menu item picked in the toolkit menu
	kMsgControlInvoked = '_kci', // a button pressed, Enter in a text field
	kMsgControlValue = '_kcv',   // "value" int32: a check box changed by the user
	kMsgFocusMoved = '_kfm',     // the toolkit focus moved to the addressed view
	kMsgWindowMoved = '_kwm',    // "x", "y" floats: the window's new origin
	kMsgControlModified = '_kcm', // the user changed a text field's text
};

// The modifier keys of the message the view's window is handling (a key's), else 0.
uint32 toolkit_key_modifiers(BView* view);
// The view a key posted by toolkit_post_to_view is for (a pointer field of B_KEY_DOWN).
extern const char* const kKeyTargetField;

// Every Be coordinate that becomes a toolkit int goes through here: rounded, and
// saturated at +-limit (NaN gives 0), so no value of a float overflows an int.
const int kPixelLimit = 0x3fffffff;
int toolkit_int(double value, int limit = kPixelLimit);

// The screen's scale: pixels per Be unit, from the X resource Xft.dpi, else from the
// screen's size in millimetres (96 dpi is 1). Fixed once the display is open; 1 without
// a display. Be coordinates (frames, gaps, font sizes in points) become pixels only
// through these.
double toolkit_scale();
// A length in Be units as whole pixels (rounded, saturated as toolkit_int).
int toolkit_px(double length);
// Pixels as Be units.
double toolkit_be(double pixels);
// Font sizes are kept to what a screen can show; any size converts safely.
const int kLargestFontSize = 4096;
// The toolkit's own default text size (FL_NORMAL_SIZE) in points.
const int kToolkitNormalSize = 14;
// A font size in points as the toolkit's pixel size (at least 1).
int toolkit_font_px(double size);

// Pixel geometry of a Be rect: edges included, so (0, 0, 110, 14) is 111 x 15 pixels at
// scale 1 and 222 x 30 at scale 2. Each edge is scaled and rounded on its own, so rects
// that meet in Be units meet in pixels, with no seam. Saturating: any rect gives a
// PixelRect whose fields and sums of two fields fit an int.
struct PixelRect {
	int x, y, w, h;
};
PixelRect toolkit_pixels(const BRect& rect);
// The Be rect that covers pixels [x, x + w) x [y, y + h).
BRect toolkit_be_rect(int x, int y, int w, int h);

// A view's toolkit side. `view` is cleared, under the toolkit lock, before the view's
// widget or the view itself goes, so a toolkit callback never reaches a deleted view.
struct ViewPeer {
	BView* view = nullptr;
	// The widget that takes the keyboard focus for the view (the field of a text control).
	Fl_Widget* focus_target = nullptr;
	// Extra width given to the widget for a scroll bar the widget draws itself.
	float scroll_bar_space = 0;
	bool size_changed = false;  // during a layout pass

	// Access to BView's private state for the kit.
	static BWindow* WindowOf(const BView* view);
	static ViewPeer* Of(const BView* view);
	static void SetScrollBarSpace(BView* view, float space);
	// The view's frame in its window's coordinates (in its root's when it has no window).
	static BRect WindowFrame(const BView* view);
	// Makes sure the view has a widget (a plain group for views that draw nothing of
	// their own) and returns it.
	static Fl_Widget* EnsureWidget(BView* view);
	// Puts the widgets of the view and its descendants into the groups that mirror the
	// view tree, in the views' order (toolkit lock held).
	static void Rehome(BView* view);
	// Places the widgets of the view and its descendants (toolkit lock held).
	static void PlaceWidgets(BView* view);
	// Clears the back-pointers of the view and its descendants (toolkit lock held).
	static void Orphan(BView* view);
	static void SetWindow(BView* view, BWindow* window);
};

// A window's toolkit side, shared with the tasks queued for the main thread. `owner`
// and `fl` are cleared under the toolkit lock when the window goes.
struct WindowPeer {
	BWindow* owner = nullptr;
	Fl_Window* fl = nullptr;  // a KitWindow
	// The widget that gets the keyboard focus when the toolkit window gets it.
	Fl_Widget* focus_widget = nullptr;
	int kit_moving = 0;  // >0 while the kit itself moves or resizes the window
	int last_x = 0, last_y = 0, last_w = 0, last_h = 0;
	// Whether the window has the X keyboard focus, as last told to the Be window.
	bool active = false;

	static std::shared_ptr<WindowPeer> Of(const BWindow* window);
};

// True when `target` is `root` or a widget inside it; never dereferences `target`, so
// it may be stale (toolkit lock held).
bool widget_tree_contains(const Fl_Widget* root, const Fl_Widget* target);

// Widget registry (toolkit lock held): which view a widget shows.
void toolkit_register_widget(Fl_Widget* widget, ViewPeer* peer);
void toolkit_unregister_widget(Fl_Widget* widget);
// The peer of the widget or of its nearest registered ancestor; NULL for none.
ViewPeer* toolkit_peer_for(const Fl_Widget* widget);
// Live views (toolkit lock held).
void toolkit_register_view(const BView* view);
void toolkit_unregister_view(const BView* view);
bool toolkit_view_is_live(const BView* view);

// The Be window of a toolkit window made by the kit, NULL for any other window or once
// the Be window is going (toolkit lock held).
BWindow* toolkit_owner_of(Fl_Window* window);
WindowPeer* toolkit_window_peer(Fl_Window* window);
// Gives every toolkit window the program's X class and icon (once; toolkit lock held).
void toolkit_use_app_identity();

// A widget that works out what to redraw only once a change is complete (the text
// display marks the lines an edit or a caret move touched, and damages only their rows)
// asks for `prepare(data)` to run before the next drawing: when the thread that made the
// change lets go of the toolkit lock, or on the main thread before it draws, whichever
// comes first. Asking again before it has run does nothing. Toolkit lock held.
void toolkit_prepare_before_draw(void (*prepare)(void*), void* data);
// Forgets what was asked for `data` (a widget that goes).
void toolkit_cancel_prepare(void* data);
// Runs what was asked for so far (toolkit lock held).
void toolkit_run_prepares();

// Within its scope, on one thread, letting go of the toolkit lock does not wake the main
// loop each time: it is woken once, when the scope ends, and draws what changed at once
// (a key's edit, its caret and the line label, say). Tasks for the main thread
// (toolkit_run_on_main) still wake it at once.
class ToolkitWakeBatch {
public:
	ToolkitWakeBatch();
	~ToolkitWakeBatch();
	ToolkitWakeBatch(const ToolkitWakeBatch&) = delete;
	ToolkitWakeBatch& operator=(const ToolkitWakeBatch&) = delete;
};

bool toolkit_is_main_thread();
// The calling thread's ToolkitLock nesting depth.
int toolkit_lock_depth();
// Whether a thread waits in ToolkitLock for the toolkit lock: work on the main thread
// that can wait (the text view's colouring slices) gives way to it.
bool toolkit_lock_wanted();
// Makes the main loop run soon (coalesced, so it never blocks).
void toolkit_wake();
// Runs the main loop's work once: toolkit events (up to `timeout` us) and queued tasks.
// On the main thread, without the toolkit lock held.
void toolkit_main_iteration(bigtime_t timeout);

// Label text for a toolkit label: '@' (symbols) and, when `ampersands`, '&' (underline
// markers) are escaped, so any text shows as it is.
std::string toolkit_label_text(const char* text, bool ampersands);

// Font size (pixels) that fits a control `pixel_height` high, at most the font's own;
// `margin` is in Be units.
int toolkit_fit_size(const BFont& font, int pixel_height, int margin);
// Gives the widget's label `font`, at the size that fits the widget's height.
void toolkit_fit_label_font(Fl_Widget* widget, const BFont& font, int margin);
// The natural pixel height of a one-line control in `font` (pixels).
int toolkit_natural_height(const BFont& font);

// Scales a window laid out in pixels of a 96-dpi screen (a toolkit dialog), and every
// widget in it, to the screen's scale; its groups resize from the new layout.
void toolkit_scale_layout(Fl_Window* window);

// The selection's background in the text view and the output pane: light enough that
// text keeps its colours on it.
const Fl_Color kTextSelectionColour = fl_rgb_color(0xC6, 0xDC, 0xFF);

// A one-line text drawn as it is (no symbols, no underline markers), clipped to the
// widget, on the widget's background colour. For BStringView and control labels. With
// `elide`, a text too long for it ends in an ellipsis where it is cut.
#include <FL/Fl_Box.H>
class KitLabel : public Fl_Box {
public:
	KitLabel();
	void draw() override;
	bool elide = false;
};

// While a toolkit menu holds the pointer and keyboard (main thread): what becomes of an
// event before the menu sees it. -1: the menu gets it; else it is taken, with this result.
int toolkit_menu_event(int event);
// F10 in a kit window: opens the first menu of the window's menu bar; false when it has none.
bool toolkit_open_first_menu(Fl_Window* window);

// The X selections (Selection.cpp): the kit takes the large transfers over from the
// toolkit once the display is open. A paste larger than kLargestPaste bytes is refused,
// and one whose owner stops sending is given up; the widget that asked is told through
// its hook (main thread, toolkit lock held).
const size_t kLargestPaste = static_cast<size_t>(64) << 20;
enum PasteFailure { kPasteTooLarge, kPasteNoAnswer };
void toolkit_watch_selections();
void toolkit_on_paste_failure(const Fl_Widget* receiver, std::function<void(PasteFailure)> hook);

// Callback for a control's widget: posts the press to the control's window.
void toolkit_control_pressed(Fl_Widget* widget, void*);
