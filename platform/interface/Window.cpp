// The toolkit's window record (its damage region, its X window) for the drawing below.
#define FL_INTERNALS
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <AppDefs.h>
#include <Application.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <View.h>

#include "InputMethod.h"
#include "ToolkitPrivate.h"

const char* const kKeyTargetField = "be:key_target";

namespace {

// The toolkit window of a BWindow. Its events become messages to the Be window; it never
// moves its children itself (the Be window places them by their resizing modes).
class KitWindow : public Fl_Double_Window {
public:
	KitWindow(int x, int y, int w, int h, std::shared_ptr<WindowPeer> side)
		: Fl_Double_Window(x, y, w, h), side_(std::move(side))
	{
		end();
		resizable(nullptr);
	}

	int handle(int event) override
	{
		// The window gets the keyboard back: the Be focus view's widget takes it again.
		if (event == FL_FOCUS) {
			Fl_Widget* want = side_->focus_widget;
			if (want != nullptr && want != this && widget_tree_contains(this, want)
				&& want->visible_r() && want->take_focus())
				return 1;
		}
		return Fl_Double_Window::handle(event);
	}

	void resize(int x, int y, int w, int h) override
	{
		Fl_Double_Window::resize(x, y, w, h);
		WindowPeer* side = side_.get();
		if (side->kit_moving == 0 && side->owner != nullptr) {
			// The user (or the window manager) moved or resized the window.
			// In Be units, as the frame is kept.
			BRect frame = toolkit_be_rect(x, y, w, h);
			if (w != side->last_w || h != side->last_h) {
				BMessage* message = new BMessage(B_WINDOW_RESIZED);
				message->AddFloat("width", frame.Width());
				message->AddFloat("height", frame.Height());
				message->AddInt64("when", system_time());
				toolkit_post_to_window(side->owner, message);
			}
			if (x != side->last_x || y != side->last_y) {
				BMessage* message = new BMessage(kMsgWindowMoved);
				message->AddFloat("x", frame.left);
				message->AddFloat("y", frame.top);
				toolkit_post_to_window(side->owner, message);
			}
		}
		side->last_x = x;
		side->last_y = y;
		side->last_w = w;
		side->last_h = h;
	}

	// Drawn off screen, then copied to the window: only the part that changed. (The
	// toolkit's own double buffering swaps the whole window, for a key as for a
	// resize, when the display has the double-buffer extension.)
	void flush() override
	{
		Fl_X* i = Fl_X::i(this);
		if (i == nullptr)
			return;
		make_current();
		if (offscreen_ == 0 || offscreen_w_ < w() || offscreen_h_ < h()) {
			if (offscreen_ != 0)
				fl_delete_offscreen(offscreen_);
			offscreen_w_ = std::max(w(), offscreen_w_);
			offscreen_h_ = std::max(h(), offscreen_h_);
			offscreen_ = fl_create_offscreen(offscreen_w_, offscreen_h_);
			// All of it is drawn into the new one, and all of it copied.
			clear_damage(FL_DAMAGE_ALL);
			if (i->region != nullptr) {
				XDestroyRegion(i->region);
				i->region = nullptr;
			}
		}
		fl_clip_region(i->region);
		i->region = nullptr;
		if (damage() & ~FL_DAMAGE_EXPOSE) {
			fl_window = offscreen_;
			draw();
			fl_window = i->xid;
		}
		int x, y, w, h;
		fl_clip_box(0, 0, this->w(), this->h(), x, y, w, h);
		fl_copy_offscreen(x, y, w, h, offscreen_, x, y);
		fl_clip_region(nullptr);
	}

	void hide() override
	{
		if (offscreen_ != 0) {
			fl_delete_offscreen(offscreen_);
			offscreen_ = 0;
			offscreen_w_ = offscreen_h_ = 0;
		}
		Fl_Double_Window::hide();
	}

	~KitWindow() override
	{
		if (offscreen_ != 0 && fl_display != nullptr)
			fl_delete_offscreen(offscreen_);
	}

	std::shared_ptr<WindowPeer> side_;

private:
	Fl_Offscreen offscreen_ = 0;
	int offscreen_w_ = 0, offscreen_h_ = 0;
};

// The toolkit geometry of a window's frame. The display keeps a window's position in
// 16 signed bits and its size in 15 (more would wrap around), so the frame is kept to
// that; the Be frame itself stays as it was asked.
PixelRect window_pixels(const BRect& frame)
{
	const int kLargest = 0x7fff;
	PixelRect p = toolkit_pixels(frame);
	p.x = std::min(std::max(p.x, -kLargest - 1), kLargest);
	p.y = std::min(std::max(p.y, -kLargest - 1), kLargest);
	p.w = std::min(std::max(p.w, 1), kLargest);
	p.h = std::min(std::max(p.h, 1), kLargest);
	return p;
}

// Puts a window that has just been mapped where its frame says. The toolkit moves a
// new window so that a title bar of its own guess (20 pixels) fits on the screen above
// it, which the window manager, if any, does by itself: a frame at the top of the
// screen came back 20 pixels lower, and was saved so.
void place_as_framed(Fl_Window* fl)
{
	if (fl->shown() && fl_display != nullptr)
		XMoveWindow(fl_display, fl_xid(fl), fl->x(), fl->y());
}

// The X keyboard focus, as the window manager (or xdotool) moves it between top-level
// windows, becomes B_WINDOW_ACTIVATED for the kit's windows. Focus moves that only
// come of a grab (a menu holding the keyboard while it is open) and moves within the
// window are left out, and the window hears of a change only once.
int watch_focus(void* event, void*)
{
	const XEvent* x = static_cast<const XEvent*>(event);
	if (x->type != FocusIn && x->type != FocusOut)
		return 0;
	const XFocusChangeEvent& focus = x->xfocus;
	if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior
		|| focus.detail == NotifyPointer)
		return 0;
	KitWindow* window = dynamic_cast<KitWindow*>(fl_find(focus.window));
	if (window == nullptr)
		return 0;
	WindowPeer* side = window->side_.get();
	bool active = x->type == FocusIn;
	if (side->active == active || side->owner == nullptr)
		return 0;
	side->active = active;
	BMessage* message = new BMessage(B_WINDOW_ACTIVATED);
	message->AddBool("active", active);
	toolkit_post_to_window(side->owner, message);
	return 0;  // the toolkit handles the event as usual
}

void close_box(Fl_Widget* widget, void*)
{
	// The toolkit also calls this for an Escape that no widget took: that is a key, not
	// a request to close. The view with the keyboard (a button, say) gets it as a key.
	if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD)
		&& Fl::event_key() == FL_Escape) {
		ViewPeer* peer = Fl::focus() != nullptr ? toolkit_peer_for(Fl::focus()) : nullptr;
		if (peer != nullptr && peer->view != nullptr)
			toolkit_post_to_view(peer->view, toolkit_key_message());
		return;
	}
	KitWindow* window = static_cast<KitWindow*>(widget);
	if (window->side_->owner != nullptr)
		toolkit_post_to_window(window->side_->owner, new BMessage(B_QUIT_REQUESTED));
}

// Lets the user resize the window unless its flags say no. The toolkit fixes the size
// range of a window it resizes itself, so this runs again after every kit resize.
void apply_size_range(Fl_Window* fl, uint32 flags)
{
	int w = fl->w(), h = fl->h();
	bool fixed_w = (flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) != 0;
	bool fixed_h = (flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) != 0;
	int least = toolkit_px(20);
	fl->size_range(fixed_w ? w : least, fixed_h ? h : least, fixed_w ? w : 0, fixed_h ? h : 0);
}

bool view_tree_contains(const BView* root, const BView* target)
{
	if (root == target)
		return true;
	for (int32 i = 0; i < root->CountChildren(); i++) {
		if (view_tree_contains(root->ChildAt(i), target))
			return true;
	}
	return false;
}

}  // namespace

// #pragma mark - toolkit side

std::shared_ptr<WindowPeer> WindowPeer::Of(const BWindow* window)
{
	return window->peer_;
}

BWindow* toolkit_owner_of(Fl_Window* window)
{
	KitWindow* kit = dynamic_cast<KitWindow*>(window);
	return kit != nullptr ? kit->side_->owner : nullptr;
}

WindowPeer* toolkit_window_peer(Fl_Window* window)
{
	KitWindow* kit = dynamic_cast<KitWindow*>(window);
	return kit != nullptr ? kit->side_.get() : nullptr;
}

Fl_Window* toolkit_window_of(BWindow* window)
{
	if (window == nullptr)
		return nullptr;
	ToolkitLock lock;
	return WindowPeer::Of(window)->fl;
}

// #pragma mark - BWindow

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 workspaces)
	:
	BLooper(title, B_DISPLAY_PRIORITY),
	title_(title != nullptr ? title : ""),
	frame_(frame),
	type_(type),
	flags_(flags),
	workspaces_(workspaces),
	pulse_rate_(500000)
{
	toolkit_init();
	static std::once_flag watching;
	std::call_once(watching, [] {
		ToolkitLock lock;
		Fl::add_system_handler(watch_focus, nullptr);
	});
	peer_ = std::make_shared<WindowPeer>();
	peer_->owner = this;
	{
		ToolkitLock lock;
		toolkit_use_app_identity();
		input_method_open_display();
		PixelRect p = window_pixels(frame);
		KitWindow* fl = new KitWindow(p.x, p.y, p.w, p.h, peer_);
		fl->copy_label(title_.c_str());
		fl->callback(close_box);
		apply_size_range(fl, flags_);
		if (type == B_MODAL_WINDOW)
			fl->set_modal();
		else if (type == B_FLOATING_WINDOW)
			fl->set_non_modal();
		peer_->fl = fl;
		peer_->last_x = p.x;
		peer_->last_y = p.y;
		peer_->last_w = p.w;
		peer_->last_h = p.h;
	}
	SetPulseRate(pulse_rate_);
	BApplication::RegisterWindow(this);
}

BWindow::~BWindow()
{
	BApplication::UnregisterWindow(this);
	{
		// From here on no toolkit callback reaches this window or its views, and the
		// window no longer draws.
		ToolkitLock lock;
		peer_->owner = nullptr;
		for (BView* view : children_)
			ViewPeer::Orphan(view);
		if (peer_->fl != nullptr)
			peer_->fl->hide();
	}
	while (!children_.empty()) {
		BView* view = children_.back();
		RemoveChild(view);
		delete view;
	}
	ToolkitLock lock;
	peer_->focus_widget = nullptr;
	if (peer_->fl != nullptr) {
		Fl::delete_widget(peer_->fl);
		peer_->fl = nullptr;
	}
}

void BWindow::Show()
{
	bool first = !shown_;
	shown_ = true;
	hidden_ = false;
	for (BView* child : children_)
		_RebuildMenus(child);
	std::shared_ptr<WindowPeer> side = peer_;
	toolkit_run_on_main([side] {
		if (side->fl == nullptr)
			return;
		bool mapping = !side->fl->shown();
		side->fl->show();
		if (mapping)
			place_as_framed(side->fl);
		Fl_Widget* want = side->focus_widget;
		if (want != nullptr && Fl::focus() == nullptr && widget_tree_contains(side->fl, want)) {
			if (!want->take_focus())
				Fl::focus(want);
		}
	});
	if (first)
		Run();
}

void BWindow::_RebuildMenus(BView* view)
{
	if (BMenuBar* bar = dynamic_cast<BMenuBar*>(view))
		bar->_RebuildIfStale();
	for (int32 i = 0; i < view->CountChildren(); i++)
		_RebuildMenus(view->ChildAt(i));
}

void BWindow::Hide()
{
	if (hidden_)
		return;
	hidden_ = true;
	std::shared_ptr<WindowPeer> side = peer_;
	toolkit_run_on_main([side] {
		if (side->fl != nullptr)
			side->fl->hide();
	});
}

bool BWindow::IsHidden() const
{
	return hidden_;
}

void BWindow::Quit()
{
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	BView* view = dynamic_cast<BView*>(handler);
	if (view != nullptr && view->Window() != this)
		view = nullptr;
	switch (message->what) {
		case B_KEY_DOWN:
			_HandleKey(message, handler);
			return;
		case B_WINDOW_RESIZED: {
			float width, height;
			if (message->FindFloat("width", &width) != B_OK
				|| message->FindFloat("height", &height) != B_OK)
				return;
			if (width != frame_.Width() || height != frame_.Height())
				_Resized(width, height);
			FrameResized(frame_.Width(), frame_.Height());
			return;
		}
		case kMsgWindowMoved: {
			float x, y;
			if (message->FindFloat("x", &x) != B_OK || message->FindFloat("y", &y) != B_OK)
				return;
			frame_.OffsetTo(x, y);
			FrameMoved(BPoint(x, y));
			return;
		}
		case B_WINDOW_ACTIVATED: {
			bool active;
			if (message->FindBool("active", &active) == B_OK)
				WindowActivated(active);
			return;
		}
		case B_PULSE:
			for (size_t i = 0; i < children_.size(); i++)
				_PulseViews(children_[i]);
			return;
		case B_TOOLKIT_SYNC: {
			void* hook = nullptr;
			int64 token = 0;
			if (message->FindPointer("hook", &hook) == B_OK
				&& message->FindInt64("token", &token) == B_OK && hook != nullptr)
				reinterpret_cast<toolkit_sync_hook>(hook)(token);
			return;
		}
		case kMsgFocusMoved: {
			if (view == nullptr || focus_ == view)
				return;
			// Only if the toolkit focus is still there: a MakeFocus since then wins.
			bool still;
			{
				ToolkitLock lock;
				still = widget_tree_contains(view->ToolkitWidget(), Fl::focus());
			}
			if (still)
				_SetFocus(view);
			return;
		}
		case kMsgMenuPicked:
		case kMsgControlInvoked:
		case kMsgControlValue:
		case kMsgControlModified:
			if (view != nullptr)
				view->_ToolkitEvent(message);
			return;
		default:
			break;
	}
	BLooper::DispatchMessage(message, handler);
}

void BWindow::_SetFocus(BView* view)
{
	BView* old = focus_;
	focus_ = view;
	if (old != nullptr && old != view)
		old->MakeFocus(false);
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameResized(float, float)
{
}

void BWindow::WindowActivated(bool)
{
}

void BWindow::FrameMoved(BPoint)
{
}

void BWindow::AddChild(BView* child, BView* before)
{
	if (child == nullptr || child->parent_ != nullptr || child->window_ != nullptr)
		return;
	auto at = std::find(children_.begin(), children_.end(), before);
	children_.insert(before != nullptr ? at : children_.end(), child);
	child->_Attach(this);
	{
		ToolkitLock lock;
		ViewPeer::Rehome(child);
		ViewPeer::PlaceWidgets(child);
		if (peer_->fl != nullptr)
			peer_->fl->redraw();
	}
	child->_NotifyAttached();
}

bool BWindow::RemoveChild(BView* child)
{
	auto it = std::find(children_.begin(), children_.end(), child);
	if (child == nullptr || it == children_.end())
		return false;
	child->_Detach();
	children_.erase(std::find(children_.begin(), children_.end(), child));
	ToolkitLock lock;
	ViewPeer::Rehome(child);
	ViewPeer::PlaceWidgets(child);
	if (peer_->fl != nullptr)
		peer_->fl->redraw();
	return true;
}

int32 BWindow::CountChildren() const
{
	return static_cast<int32>(children_.size());
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= children_.size())
		return nullptr;
	return children_[index];
}

BView* BWindow::FindView(const char* name) const
{
	for (BView* child : children_) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BWindow::CurrentFocus() const
{
	return focus_;
}

bool BWindow::_Contains(const BView* view) const
{
	for (BView* child : children_) {
		if (view_tree_contains(child, view))
			return true;
	}
	return false;
}

void BWindow::SetTitle(const char* title)
{
	title_ = title != nullptr ? title : "";
	ToolkitLock lock;
	if (peer_->fl != nullptr)
		peer_->fl->copy_label(title_.c_str());
}

const char* BWindow::Title() const
{
	return title_.c_str();
}

BRect BWindow::Frame() const
{
	return frame_;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, frame_.Width(), frame_.Height());
}

void BWindow::MoveTo(float x, float y)
{
	if (x == frame_.left && y == frame_.top)
		return;
	frame_.OffsetTo(x, y);
	{
		ToolkitLock lock;
		if (Fl_Window* fl = peer_->fl) {
			PixelRect p = window_pixels(frame_);
			peer_->kit_moving++;
			fl->position(p.x, p.y);
			peer_->kit_moving--;
		}
	}
	BMessage moved(kMsgWindowMoved);
	moved.AddFloat("x", x);
	moved.AddFloat("y", y);
	PostMessage(&moved);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(frame_.left + dx, frame_.top + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	if (width < 0 || height < 0 || (width == frame_.Width() && height == frame_.Height()))
		return;
	_Resized(width, height);
	{
		ToolkitLock lock;
		if (Fl_Window* fl = peer_->fl) {
			PixelRect p = window_pixels(frame_);
			peer_->kit_moving++;
			fl->resize(fl->x(), fl->y(), p.w, p.h);
			peer_->kit_moving--;
			apply_size_range(fl, flags_);
		}
	}
	// FrameResized comes as it does after the user resized the window: as a message.
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddFloat("width", width);
	resized.AddFloat("height", height);
	resized.AddInt64("when", system_time());
	PostMessage(&resized);
}

void BWindow::ResizeBy(float dw, float dh)
{
	ResizeTo(frame_.Width() + dw, frame_.Height() + dh);
}

void BWindow::_Resized(float width, float height)
{
	float dw = width - frame_.Width();
	float dh = height - frame_.Height();
	frame_.right = frame_.left + width;
	frame_.bottom = frame_.top + height;
	for (BView* child : children_)
		child->_ParentResized(dw, dh);
	{
		ToolkitLock lock;
		for (BView* child : children_)
			ViewPeer::PlaceWidgets(child);
		if (peer_->fl != nullptr)
			peer_->fl->redraw();
	}
	for (size_t i = 0; i < children_.size(); i++)
		children_[i]->_NotifyResized();
}

void BWindow::Activate(bool active)
{
	if (!active)
		return;
	std::shared_ptr<WindowPeer> side = peer_;
	toolkit_run_on_main([side] {
		if (side->fl != nullptr && side->fl->shown())
			side->fl->show();  // raises it
	});
}

bool BWindow::IsActive() const
{
	ToolkitLock lock;
	Fl_Widget* focus = Fl::focus();
	return peer_->fl != nullptr && focus != nullptr
		&& (focus == peer_->fl || focus->top_window() == peer_->fl);
}

// The pulse runs only while some view has B_PULSE_NEEDED: a window whose views need
// none wakes nobody.
void BWindow::SetPulseRate(bigtime_t rate)
{
	pulse_rate_ = rate > 0 ? rate : 0;
	pulsing_ = pulse_rate_ > 0;
	SetIdleInterval(pulsing_ ? pulse_rate_ : B_INFINITE_TIMEOUT);
}

void BWindow::_StartPulse()
{
	if (pulsing_ || pulse_rate_ <= 0)
		return;
	pulsing_ = true;
	SetIdleInterval(pulse_rate_);
}

bigtime_t BWindow::PulseRate() const
{
	return pulse_rate_;
}

window_type BWindow::Type() const
{
	return type_;
}

uint32 BWindow::Flags() const
{
	return flags_;
}

uint32 BWindow::Workspaces() const
{
	return workspaces_;
}

BMenuBar* BWindow::KeyMenuBar() const
{
	return key_menu_bar_;
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	key_menu_bar_ = bar;
}

void BWindow::Idle()
{
	bool needed = false;
	for (size_t i = 0; i < children_.size(); i++)
		needed |= _PulseViews(children_[i]);
	// A view that needs pulses again says so through SetFlags (or by being added).
	if (!needed && pulsing_) {
		pulsing_ = false;
		SetIdleInterval(B_INFINITE_TIMEOUT);
	}
}

bool BWindow::_PulseViews(BView* view)
{
	bool needed = false;
	if (view->Flags() & B_PULSE_NEEDED) {
		view->Pulse();
		// Pulse may have cleared the flag: then this view is done for now.
		needed = (view->Flags() & B_PULSE_NEEDED) != 0;
	}
	for (int32 i = 0; i < view->CountChildren(); i++)
		needed |= _PulseViews(view->ChildAt(i));
	return needed;
}
