/*
 * Keeps a tree of views and a matching set of FLTK widgets in step. View frames are relative to
 * the parent while widgets are placed in window coordinates, so a change to one view is followed
 * by a walk over its whole subtree. Adding a child links it, attaches it to the window, homes and
 * places the widgets, and only then runs the attach hooks; removal runs the detach hooks first,
 * while the links still stand. Resizing likewise settles all frames and widgets before
 * FrameResized is called. Widget work is done under ToolkitLock, and each view's peer carries the
 * state shared with the toolkit side.
 */
#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <MenuBar.h>
#include <Message.h>
#include <Window.h>

#include "ToolkitPrivate.h"

namespace {

// The widget of a view that draws nothing of its own: a group in the view's colour.
class ViewGroup : public Fl_Group {
public:
	ViewGroup() : Fl_Group(0, 0, 0, 0)
	{
		// A new Fl_Group makes itself the current group, so without this the next widget
		// constructed would become its child.
		end();
		// Stops FLTK from scaling the children when the group changes size; their sizes come from
		// the resizing modes instead.
		resizable(nullptr);
		box(FL_FLAT_BOX);
		clip_children(1);
	}
};

// The group a view's widget belongs in: the nearest ancestor's group widget, or the
// window for a view at the top of a window's tree.
Fl_Group* nearest_group(const BView* view)
{
	const BView* top = view;
	for (const BView* p = view->Parent(); p != nullptr; p = p->Parent()) {
		// An ancestor whose widget cannot hold children is passed over, so the child's widget then
		// lands in a group further out.
		Fl_Widget* widget = p->ToolkitWidget();
		if (widget != nullptr && widget->as_group() != nullptr)
			return widget->as_group();
		top = p;
	}
	if (BWindow* window = ViewPeer::WindowOf(top))
		return toolkit_window_of(window);
	return nullptr;
}

// Redraws the whole window because a view that moved, shrank or left also uncovers an area outside
// its own widget.
void redraw_window_of(const BView* view)
{
	BWindow* window = ViewPeer::WindowOf(view);
	if (window == nullptr)
		return;
	if (Fl_Window* fl = toolkit_window_of(window))
		fl->redraw();
}

}  // namespace

// #pragma mark - ViewPeer

BWindow* ViewPeer::WindowOf(const BView* view)
{
	return view->window_;
}

ViewPeer* ViewPeer::Of(const BView* view)
{
	return view->peer_;
}

void ViewPeer::SetWindow(BView* view, BWindow* window)
{
	ToolkitLock lock;
	view->window_ = window;
}

void ViewPeer::SetScrollBarSpace(BView* view, float space)
{
	ToolkitLock lock;
	view->peer_->scroll_bar_space = space;
	PlaceWidgets(view);
}

// Adds up the offsets of all ancestors, stopping short of the window's own position: a view at
// left 5 inside a parent at left 10 gets left 15.
BRect ViewPeer::WindowFrame(const BView* view)
{
	BRect r = view->frame_;
	for (const BView* p = view->parent_; p != nullptr; p = p->parent_)
		r.OffsetBy(p->frame_.left, p->frame_.top);
	return r;
}

// Creates the plain group on first need. Colour and hidden state may have been set before there
// was a widget, so both are applied here. The callers in this code already hold the toolkit lock.
Fl_Widget* ViewPeer::EnsureWidget(BView* view)
{
	if (view->widget_ == nullptr) {
		ViewGroup* group = new ViewGroup();
		rgb_color c = view->view_color_;
		group->color(fl_rgb_color(c.red, c.green, c.blue));
		if (view->hidden_)
			group->hide();
		view->widget_ = group;
		toolkit_register_widget(group, view->peer_);
	}
	return view->widget_;
}

// Goes parent first through the whole subtree: moving one view changes the window coordinates of
// every descendant, even though their frames stay the same.
void ViewPeer::PlaceWidgets(BView* view)
{
	view->LayoutWidget();
	for (BView* child : view->children_)
		PlaceWidgets(child);
}

// Cuts the way back from peer to view throughout the subtree, so a toolkit callback that still
// finds a peer sees a null view. The window's destructor does this before it takes the views
// apart.
void ViewPeer::Orphan(BView* view)
{
	view->peer_->view = nullptr;
	for (BView* child : view->children_)
		Orphan(child);
}

// Counts the root as part of its own tree. Null on either side gives false, so callers can pass
// Fl::focus() or a view's missing widget unchecked.
bool widget_tree_contains(const Fl_Widget* root, const Fl_Widget* target)
{
	if (root == nullptr || target == nullptr)
		return false;
	if (root == target)
		return true;
	const Fl_Group* group = const_cast<Fl_Widget*>(root)->as_group();
	if (group == nullptr)
		return false;
	for (int i = 0; i < group->children(); i++) {
		if (widget_tree_contains(group->child(i), target))
			return true;
	}
	return false;
}

// Puts the widget into the group that fits the view's present place in the tree, or takes it out
// of its group when there is none. Widget order follows sibling order: for siblings A, B, C,
// rehoming B inserts it at C's index, or at the end if C has no widget in that group.
void ViewPeer::Rehome(BView* view)
{
	Fl_Widget* widget = ViewPeer::EnsureWidget(view);
	Fl_Group* group = nearest_group(view);
	if (group == nullptr) {
		if (widget->parent() != nullptr)
			widget->parent()->remove(widget);
	} else {
		// Before the widget of the next sibling that lives in the same group.
		Fl_Widget* next = nullptr;
		BView* parent = view->Parent();
		int32 count = parent != nullptr ? parent->CountChildren() : 0;
		BWindow* window = ViewPeer::WindowOf(view);
		if (parent == nullptr && window != nullptr)
			count = window->CountChildren();
		bool after = false;
		for (int32 i = 0; i < count && next == nullptr; i++) {
			BView* sibling = parent != nullptr ? parent->ChildAt(i) : window->ChildAt(i);
			if (sibling == view) {
				after = true;
				continue;
			}
			// Siblings without a widget, or with one in another group, cannot mark the position,
			// so the search goes on to a later one.
			Fl_Widget* w = sibling->ToolkitWidget();
			if (after && w != nullptr && w->parent() == group)
				next = w;
		}
		int index = next != nullptr ? group->find(next) : group->children();
		group->insert(*widget, index);
	}
	// Descendants are rehomed too, since their widgets may sit in an outer group rather than in
	// this view's widget.
	for (int32 i = 0; i < view->CountChildren(); i++)
		Rehome(view->ChildAt(i));
}

// #pragma mark - BView

BView::BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags)
	:
	BHandler(name),
	frame_(frame),
	resizing_mode_(resizing_mode),
	flags_(flags),
	view_color_{255, 255, 255, 255}
{
	// The view starts without a widget: a subclass hands one over through SetToolkitWidget, or
	// EnsureWidget makes a group later.
	toolkit_init();
	peer_ = new ViewPeer;
	peer_->view = this;
	ToolkitLock lock;
	toolkit_register_view(this);
}

BView::~BView()
{
	// A view deleted while still in a tree leaves it first.
	if (parent_ != nullptr)
		parent_->RemoveChild(this);
	else if (window_ != nullptr)
		window_->RemoveChild(this);
	// A view owns its children. Each is removed before it is deleted, which clears its parent link
	// and takes its widget out of this one; an FLTK group deletes the widgets it still holds, and
	// they would otherwise be deleted twice.
	while (!children_.empty()) {
		BView* child = children_.back();
		RemoveChild(child);
		delete child;
	}
	ToolkitLock lock;
	peer_->view = nullptr;
	toolkit_unregister_view(this);
	if (widget_ != nullptr) {
		toolkit_unregister_widget(widget_);
		if (widget_->parent() != nullptr)
			widget_->parent()->remove(widget_);
		delete widget_;
		widget_ = nullptr;
	}
	delete peer_;
	peer_ = nullptr;
}

void BView::AttachedToWindow()
{
}

void BView::DetachedFromWindow()
{
}

void BView::KeyDown(const char*, int32)
{
}

bool BView::TakesCommandKey(char, uint32)
{
	return false;
}

void BView::Pulse()
{
}

void BView::FrameResized(float, float)
{
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void BView::_ToolkitEvent(BMessage*)
{
}

// Moves the window's focus record first and the toolkit's keyboard focus second. Without a window
// the call does nothing.
void BView::MakeFocus(bool focus)
{
	BWindow* window = window_;
	if (window == nullptr)
		return;
	if (focus) {
		if (window->focus_ == this)
			return;
		BView* old = window->focus_;
		// Set before the old view is told, so that its MakeFocus(false) finds it no longer has the
		// focus and leaves the new record alone.
		window->focus_ = this;
		if (old != nullptr)
			old->MakeFocus(false);
		if (window->focus_ != this)
			return;  // the old focus view's hook moved it on
		ToolkitLock lock;
		Fl_Widget* target = peer_->focus_target != nullptr ? peer_->focus_target
			: ViewPeer::EnsureWidget(this);
		WindowPeer* side = window->peer_.get();
		side->focus_widget = target;
		// The keyboard is taken only if the window is shown and no other window's widget has it.
		// Otherwise focus_widget remembers the choice, and the window applies it when it is shown
		// or gets the focus.
		if (side->fl != nullptr && side->fl->shown()
			&& (Fl::focus() == nullptr || Fl::focus()->top_window() == side->fl)) {
			if (!target->take_focus())
				Fl::focus(target);
		}
	} else if (window->focus_ == this) {
		window->focus_ = nullptr;
		ToolkitLock lock;
		WindowPeer* side = window->peer_.get();
		side->focus_widget = nullptr;
		// If the keyboard is inside this view's widget, it goes to the window itself, so keys no
		// longer reach the view.
		if (widget_tree_contains(widget_, Fl::focus()) && side->fl != nullptr)
			Fl::focus(side->fl);
	}
}

bool BView::IsFocus() const
{
	return window_ != nullptr && window_->focus_ == this;
}

// Links the subtree to the window without running any hooks; those wait for _NotifyAttached, when
// the widgets are in place.
void BView::_Attach(BWindow* window)
{
	ViewPeer::SetWindow(this, window);
	window->AddHandler(this);
	if (flags_ & B_PULSE_NEEDED)
		window->_StartPulse();
	for (BView* child : children_)
		child->_Attach(window);
}

void BView::_NotifyAttached()
{
	AttachedToWindow();
	// Indexed rather than iterated, because a hook may change children_ and invalidate an
	// iterator.
	for (size_t i = 0; i < children_.size(); i++)
		children_[i]->_NotifyAttached();
}

// The hook runs first, while Window() still answers; afterwards every reference the window keeps
// to this view is dropped, before the window pointer itself is cleared.
void BView::_Detach()
{
	BWindow* window = window_;
	if (window == nullptr)
		return;
	DetachedFromWindow();
	for (BView* child : children_)
		child->_Detach();
	if (window->focus_ == this)
		window->focus_ = nullptr;
	if (static_cast<BView*>(window->key_menu_bar_) == this)
		window->key_menu_bar_ = nullptr;
	{
		ToolkitLock lock;
		WindowPeer* side = window->peer_.get();
		// The remembered focus may be a widget nested inside this view's, hence the search; left
		// set, the window could hand the keyboard to a widget that has gone.
		if (widget_tree_contains(widget_, side->focus_widget))
			side->focus_widget = nullptr;
	}
	window->RemoveHandler(this);
	ViewPeer::SetWindow(this, nullptr);
}

void BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent or window is silently refused; it has to be removed from
	// there first.
	if (child == nullptr || child == this || child->parent_ != nullptr || child->window_ != nullptr)
		return;
	// With children A and B, before = B gives A, child, B. A `before` that is not among the
	// children makes find return the end, so the child is appended.
	auto at = std::find(children_.begin(), children_.end(), before);
	children_.insert(before != nullptr ? at : children_.end(), child);
	child->parent_ = this;
	if (window_ != nullptr)
		child->_Attach(window_);
	{
		ToolkitLock lock;
		// Without a widget here, nearest_group would pass this view over and put the child into an
		// outer group.
		ViewPeer::EnsureWidget(this);
		ViewPeer::Rehome(child);
		ViewPeer::PlaceWidgets(child);
		redraw_window_of(this);
	}
	if (window_ != nullptr)
		child->_NotifyAttached();
}

// Unlinks the child but does not delete it: from here on it belongs to the caller.
bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->parent_ != this)
		return false;
	if (child->window_ != nullptr)
		child->_Detach();
	children_.erase(std::find(children_.begin(), children_.end(), child));
	child->parent_ = nullptr;
	ToolkitLock lock;
	redraw_window_of(this);
	// With parent and window both cleared there is no group to go to, so this takes the child's
	// widget out of the one it was in.
	ViewPeer::Rehome(child);
	ViewPeer::PlaceWidgets(child);
	return true;
}

bool BView::RemoveSelf()
{
	if (parent_ != nullptr)
		return parent_->RemoveChild(this);
	if (window_ != nullptr)
		return window_->RemoveChild(this);
	return false;
}

int32 BView::CountChildren() const
{
	return static_cast<int32>(children_.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= children_.size())
		return nullptr;
	return children_[index];
}

BView* BView::Parent() const
{
	return parent_;
}

// Searches depth first, this view before its children, and returns the first match when names
// repeat.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	if (strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (BView* child : children_) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BWindow* BView::Window() const
{
	return window_;
}

BRect BView::Frame() const
{
	return frame_;
}

BRect BView::Bounds() const
{
	return BRect(0, 0, frame_.Width(), frame_.Height());
}

// The children's frames are relative and stay as they are; only their widgets have to be placed
// again.
void BView::MoveTo(float x, float y)
{
	if (x == frame_.left && y == frame_.top)
		return;
	frame_.OffsetTo(x, y);
	ToolkitLock lock;
	ViewPeer::PlaceWidgets(this);
	redraw_window_of(this);
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(frame_.left + dx, frame_.top + dy);
}

void BView::ResizeTo(float width, float height)
{
	float dw = width - frame_.Width();
	float dh = height - frame_.Height();
	if (dw == 0 && dh == 0)
		return;
	frame_.right = frame_.left + width;
	frame_.bottom = frame_.top + height;
	// Children receive the change in size, not the new size, so their frames must be adjusted
	// exactly once per resize.
	for (BView* child : children_)
		child->_ParentResized(dw, dh);
	{
		ToolkitLock lock;
		ViewPeer::PlaceWidgets(this);
		redraw_window_of(this);
	}
	if (window_ != nullptr) {
		peer_->size_changed = true;
		_NotifyResized();
	}
}

void BView::ResizeBy(float dw, float dh)
{
	ResizeTo(frame_.Width() + dw, frame_.Height() + dh);
}

// Adjusts frames only; the caller places the widgets and sends the notices afterwards. With a
// parent 20 wider, a child spanning 10 to 50 becomes 10 to 70 if its left edge follows left and
// its right edge right, 30 to 70 if both follow right, and 20 to 60 if both are centred.
void BView::_ParentResized(float dw, float dh)
{
	// Each edge follows the parent edge its rule names; "none" follows left and top.
	auto horizontal = [&](uint32 rule) {
		return rule == _VIEW_RIGHT_ ? dw : rule == _VIEW_CENTER_ ? dw / 2 : 0.0f;
	};
	auto vertical = [&](uint32 rule) {
		return rule == _VIEW_BOTTOM_ ? dh : rule == _VIEW_CENTER_ ? dh / 2 : 0.0f;
	};
	// The mode packs one rule in each four bits: from the lowest, right, bottom, left, top.
	uint32 mode = resizing_mode_;
	float old_width = frame_.Width(), old_height = frame_.Height();
	frame_.left += horizontal((mode >> 8) & 0xf);
	frame_.right += horizontal(mode & 0xf);
	frame_.top += vertical((mode >> 12) & 0xf);
	frame_.bottom += vertical((mode >> 4) & 0xf);
	float ndw = frame_.Width() - old_width, ndh = frame_.Height() - old_height;
	// A view that only moved keeps its size, so nothing changes for its children and the walk
	// stops here.
	if (ndw == 0 && ndh == 0)
		return;
	peer_->size_changed = true;
	for (BView* child : children_)
		child->_ParentResized(ndw, ndh);
}

void BView::_NotifyResized()
{
	if (peer_->size_changed) {
		// Cleared before the hook, so a resize made inside FrameResized can set it afresh. It is
		// cleared even when the view did not ask for frame events.
		peer_->size_changed = false;
		if (flags_ & B_FRAME_EVENTS)
			FrameResized(frame_.Width(), frame_.Height());
	}
	for (size_t i = 0; i < children_.size(); i++)
		children_[i]->_NotifyResized();
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = frame_.Width();
	if (height != nullptr)
		*height = frame_.Height();
}

void BView::ResizeToPreferred()
{
	// Starting from the current size means an override that fills in only one dimension leaves the
	// other unchanged.
	float width = frame_.Width(), height = frame_.Height();
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

BPoint BView::ConvertToParent(BPoint point) const
{
	return BPoint(point.x + frame_.left, point.y + frame_.top);
}

BRect BView::ConvertToParent(BRect rect) const
{
	return rect.OffsetByCopy(frame_.left, frame_.top);
}

// For a view at left 5 in a parent at 10, in a window at 100, x = 3 becomes 118. Without a window,
// the result stops at the coordinates of the outermost view's frame.
BPoint BView::ConvertToScreen(BPoint point) const
{
	BRect in_window = ViewPeer::WindowFrame(this);
	point.x += in_window.left;
	point.y += in_window.top;
	if (window_ != nullptr) {
		point.x += window_->Frame().left;
		point.y += window_->Frame().top;
	}
	return point;
}

BRect BView::ConvertToScreen(BRect rect) const
{
	BPoint origin = ConvertToScreen(BPoint(0, 0));
	return rect.OffsetByCopy(origin.x, origin.y);
}

uint32 BView::ResizingMode() const
{
	return resizing_mode_;
}

void BView::SetResizingMode(uint32 mode)
{
	resizing_mode_ = mode;
}

uint32 BView::Flags() const
{
	return flags_;
}

void BView::SetFlags(uint32 flags)
{
	// Only a newly set flag starts the pulse. Clearing it needs no call, as the window stops its
	// pulse once a round finds no view that wants one.
	bool pulse = (flags & B_PULSE_NEEDED) && !(flags_ & B_PULSE_NEEDED);
	flags_ = flags;
	if (pulse && window_ != nullptr)
		window_->_StartPulse();
}

// Hidden is a plain flag, not a count: one Show undoes any number of Hide calls.
void BView::Show()
{
	if (!hidden_)
		return;
	hidden_ = false;
	ToolkitLock lock;
	if (widget_ != nullptr)
		widget_->show();
	redraw_window_of(this);
}

void BView::Hide()
{
	if (hidden_)
		return;
	hidden_ = true;
	ToolkitLock lock;
	if (widget_ != nullptr)
		widget_->hide();
	redraw_window_of(this);
}

// Tells of this view's own flag only; a view inside a hidden parent can still answer false.
bool BView::IsHidden() const
{
	return hidden_;
}

void BView::Invalidate()
{
	ToolkitLock lock;
	if (widget_ != nullptr)
		widget_->redraw();
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	// Every bit of B_FONT_ALL must be set for the whole font to be copied; otherwise only the
	// parts named in the mask change.
	if ((mask & B_FONT_ALL) == B_FONT_ALL) {
		font_ = *font;
	} else {
		if (mask & B_FONT_FAMILY_AND_STYLE)
			font_.SetToolkitFont(font->ToolkitFont(), font->IsFixed(), font->IsBold());
		if (mask & B_FONT_SIZE)
			font_.SetSize(font->Size());
	}
	ToolkitLock lock;
	LayoutWidget();
	if (widget_ != nullptr)
		widget_->redraw();
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = font_;
}

void BView::SetViewColor(rgb_color color)
{
	view_color_ = color;
	ToolkitLock lock;
	// Only the default group takes the view colour; a widget supplied by a subclass keeps its own.
	// The cast also yields null when there is no widget yet.
	if (dynamic_cast<ViewGroup*>(widget_) != nullptr) {
		widget_->color(fl_rgb_color(color.red, color.green, color.blue));
		widget_->redraw();
	}
}

rgb_color BView::ViewColor() const
{
	return view_color_;
}

Fl_Widget* BView::ToolkitWidget() const
{
	return widget_;
}

void BView::SetToolkitWidget(Fl_Widget* widget)
{
	ToolkitLock lock;
	if (widget == widget_)
		return;
	if (widget_ != nullptr) {
		toolkit_unregister_widget(widget_);
		if (widget_->parent() != nullptr)
			widget_->parent()->remove(widget_);
		delete widget_;
		widget_ = nullptr;
	}
	if (widget == nullptr)
		return;
	// A group made without end() would swallow every widget made after it.
	if (Fl_Group* group = widget->as_group()) {
		if (Fl_Group::current() == group)
			group->end();
	}
	// Leaves no group current, so widgets made later are not adopted by one that happened to be
	// open.
	Fl_Group::current(nullptr);
	// FLTK adds a new widget to the group that was current when it was constructed, which need not
	// be the one it belongs in.
	if (widget->parent() != nullptr)
		widget->parent()->remove(widget);
	widget_ = widget;
	toolkit_register_widget(widget, peer_);
	if (hidden_)
		widget->hide();
	// Outside a tree there is no group to choose yet; AddChild does the homing later.
	if (parent_ != nullptr || window_ != nullptr)
		ViewPeer::Rehome(this);
	ViewPeer::PlaceWidgets(this);
}

void BView::LayoutWidget()
{
	if (widget_ == nullptr)
		return;
	BRect frame = ViewPeer::WindowFrame(this);
	// Widens only the widget: a frame ending at 100 with a space of 14 is drawn to 114, while
	// Frame() still reports 100.
	frame.right += peer_->scroll_bar_space;
	PixelRect p = toolkit_pixels(frame);
	widget_->resize(p.x, p.y, p.w, p.h);
}

float BView::ScrollBarSpace() const
{
	return peer_->scroll_bar_space;
}
