// BView: a rectangle in a window's view tree. Frames are in the parent's coordinates;
// the resizing mode says how the frame follows the parent when the parent changes size.
#pragma once

#include <string>
#include <vector>

#include <Font.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;
class Fl_Widget;
struct ViewPeer;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags);
	virtual ~BView();

	virtual void AttachedToWindow();
	virtual void DetachedFromWindow();
	// Called on the window's thread with the window locked, with Be key bytes.
	virtual void KeyDown(const char* bytes, int32 num_bytes);
	// A key held with Command (Ctrl) goes to the menus and shortcuts first. The focus
	// view is asked before them: when this says yes (false by default), the key goes to
	// its KeyDown instead, as for a terminal, where Ctrl+C and Ctrl+D belong to the
	// program. `key` is the key's own character, as B_KEY_DOWN's "bytes" has it.
	virtual bool TakesCommandKey(char key, uint32 modifiers);
	virtual void Pulse();
	virtual void FrameResized(float width, float height);
	virtual void MessageReceived(BMessage* message);
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* Parent() const;
	BView* FindView(const char* name) const;  // this view or a descendant
	BWindow* Window() const;

	BRect Frame() const;   // in the parent's coordinates
	BRect Bounds() const;  // (0, 0, width, height)
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	BPoint ConvertToParent(BPoint point) const;
	BRect ConvertToParent(BRect rect) const;
	BPoint ConvertToScreen(BPoint point) const;
	BRect ConvertToScreen(BRect rect) const;

	uint32 ResizingMode() const;
	void SetResizingMode(uint32 mode);
	uint32 Flags() const;
	void SetFlags(uint32 flags);

	void Show();
	void Hide();
	bool IsHidden() const;
	void Invalidate();

	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetViewColor(rgb_color color);
	rgb_color ViewColor() const;

	// For the interface kit: the toolkit widget that shows this view (a plain group
	// for a view that draws nothing of its own; NULL until the view is first placed).
	Fl_Widget* ToolkitWidget() const;

protected:
	// Subclasses create their widget in their constructor (under ToolkitLock) and hand
	// it over here. The view owns it from then on: the kit puts it into the parent's
	// widget, places it, and deletes it (under the toolkit lock) in ~BView, after the
	// subclass destructors have run. A subclass destructor that frees something its
	// widget uses must, under ToolkitLock, make the widget stop using it first.
	void SetToolkitWidget(Fl_Widget* widget);
	// Called under the toolkit lock after the frame changed, to place the widget. The
	// default places the widget at the frame in window coordinates, widened on the right
	// by ScrollBarSpace().
	virtual void LayoutWidget();
	// Room a BScrollView gives the widget for a vertical scroll bar that the widget draws
	// itself (0 when none). A text widget puts its own scroll bar there.
	float ScrollBarSpace() const;

private:
	friend class BWindow;
	friend struct ViewPeer;
	void _Attach(BWindow* window);
	void _Detach();
	void _ParentResized(float dw, float dh);
	void _NotifyAttached();
	void _NotifyResized();
	// Kit messages addressed to the view (a pick, a click, a value the user changed),
	// dispatched by the window before anything else sees them.
	virtual void _ToolkitEvent(BMessage* message);

	BRect frame_;
	uint32 resizing_mode_;
	uint32 flags_;
	BView* parent_ = nullptr;
	BWindow* window_ = nullptr;
	std::vector<BView*> children_;
	bool hidden_ = false;
	BFont font_;
	rgb_color view_color_;
	Fl_Widget* widget_ = nullptr;
	ViewPeer* peer_ = nullptr;
};
