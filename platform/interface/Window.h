// BWindow: a toolkit window with its own looper thread. Toolkit events (keys, mouse
// picks, the close box, resizes) become messages dispatched on that thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BHandler;
class BMenuBar;
class BMessage;
class BView;
struct WindowPeer;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspaces = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	// The first Show starts the window's thread.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	virtual void Quit();
	virtual bool QuitRequested();

	// Keys go to the menus first when Command (Ctrl) is held (unless the focus view
	// takes the key itself: BView::TakesCommandKey), then to the standard
	// editing shortcuts (B_CUT, B_COPY, B_PASTE, B_SELECT_ALL, B_UNDO, B_REDO, sent to the
	// focus view); other keys go to the focus view's KeyDown. B_PULSE goes to the views
	// with B_PULSE_NEEDED, B_WINDOW_RESIZED lays the views out and calls FrameResized,
	// B_WINDOW_ACTIVATED ("active") calls WindowActivated.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	virtual void FrameResized(float width, float height);
	virtual void FrameMoved(BPoint origin);
	// The window has got the keyboard focus (true) or lost it to another window (false),
	// as the window manager gives it: a menu or a grab that holds the keyboard for a
	// while is neither.
	virtual void WindowActivated(bool active);

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* CurrentFocus() const;

	void SetTitle(const char* title);
	const char* Title() const;
	// Screen coordinates of the content area; Bounds() is (0, 0, width, height).
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	void Activate(bool active = true);
	bool IsActive() const;

	void SetPulseRate(bigtime_t rate);  // 500 ms by default
	bigtime_t PulseRate() const;
	window_type Type() const;
	uint32 Flags() const;
	uint32 Workspaces() const;

	BMenuBar* KeyMenuBar() const;
	void SetKeyMenuBar(BMenuBar* bar);

	// A Command-key shortcut that no menu item has: Command with `key` (case-insensitive)
	// and exactly `modifiers` besides posts a copy of `message` (the window takes it) to
	// `target`, the window itself when NULL. The menus are asked first.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message,
		BHandler* target = nullptr);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

protected:
	void Idle() override;  // the pulse

private:
	friend class BView;
	friend struct ViewPeer;
	friend struct WindowPeer;
	void _Resized(float width, float height);
	// Pulses the views that ask for it; true when one did.
	bool _PulseViews(BView* view);
	// A view has come to need pulses: the pulse starts again if it had stopped.
	void _StartPulse();
	bool _HandleKey(BMessage* message, BHandler* handler);
	void _SetFocus(BView* view);
	bool _Contains(const BView* view) const;
	// Gives the toolkit the menus of the bars in `view`'s tree that changed while the
	// window was hidden.
	static void _RebuildMenus(BView* view);

	std::string title_;
	BRect frame_;
	window_type type_;
	uint32 flags_;
	uint32 workspaces_;
	bigtime_t pulse_rate_;
	bool pulsing_ = false;
	bool shown_ = false;
	bool hidden_ = true;
	std::vector<BView*> children_;
	BView* focus_ = nullptr;
	BMenuBar* key_menu_bar_ = nullptr;
	struct Shortcut {
		int key;
		uint32 modifiers;
		std::shared_ptr<BMessage> message;
		BHandler* target;
	};
	std::vector<Shortcut> shortcuts_;
	std::shared_ptr<WindowPeer> peer_;
};
