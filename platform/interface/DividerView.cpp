/*
 * Draws a grip bar and reports the pointer to the window as the bar is pressed, dragged and let
 * go. The view and its widget share one block holding the view pointer and the model message; the
 * view's destructor clears the pointer, after which a widget still alive sends nothing.
 */
#include "DividerView.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <Message.h>
#include <Window.h>

#include "ToolkitPrivate.h"

// Owned jointly by the view and the widget, so the message is freed when the last of them goes.
struct DividerView::Shared {
	BView* view = nullptr;
	std::unique_ptr<BMessage> message;
};

namespace {

class DividerWidget : public Fl_Box {
public:
	explicit DividerWidget(std::shared_ptr<DividerView::Shared> shared)
		: Fl_Box(0, 0, 10, 5), shared_(std::move(shared))
	{
		box(FL_FLAT_BOX);
		color(fl_rgb_color(0xE4, 0xE4, 0xE4));
	}

	void draw() override
	{
		draw_box();
		// A ridge of dots in the middle, as grips have.
		fl_color(fl_rgb_color(0x9A, 0x9A, 0x9A));
		int cy = y() + h() / 2;
		int cx = x() + w() / 2;
		int dot = std::max(2, toolkit_px(2));
		// Seven dots, two dot widths apart: with dot at 2 they start at cx - 12, cx - 8 and so on
		// to cx + 12.
		for (int i = -3; i <= 3; i++)
			fl_rectf(cx + i * 2 * dot, cy - dot / 2, dot, dot);
		fl_color(fl_rgb_color(0xC4, 0xC4, 0xC4));
		fl_xyline(x(), y(), x() + w() - 1);
		fl_xyline(x(), y() + h() - 1, x() + w() - 1);
	}

	int handle(int event) override
	{
		switch (event) {
			case FL_ENTER:
			case FL_MOVE:
				if (window() != nullptr)
					window()->cursor(FL_CURSOR_NS);
				return 1;
			case FL_LEAVE:
				// A drag may carry the pointer off the bar; the resize cursor then stays until the
				// release, which resets it if the pointer is outside.
				if (window() != nullptr && Fl::pushed() != this)
					window()->cursor(FL_CURSOR_DEFAULT);
				return 1;
			case FL_PUSH:
				// Declining the push means FLTK does not make this widget the one that gets the
				// drag and release that follow.
				if (Fl::event_button() != FL_LEFT_MOUSE)
					return 0;
				// A plain click thus sends two messages, first with "done" false, then with it
				// true.
				Tell(false);
				return 1;
			case FL_DRAG:
				Tell(false);
				return 1;
			case FL_RELEASE:
				Tell(true);
				if (window() != nullptr && !Fl::event_inside(this))
					window()->cursor(FL_CURSOR_DEFAULT);
				return 1;
			default:
				return Fl_Box::handle(event);
		}
	}

private:
	void Tell(bool done)
	{
		DividerView::Shared& s = *shared_;
		if (s.view == nullptr || s.message == nullptr)
			return;
		BWindow* window = ViewPeer::WindowOf(s.view);
		if (window == nullptr)
			return;
		BMessage* copy = new BMessage(*s.message);
		copy->AddFloat("y", static_cast<float>(toolkit_be(Fl::event_y())));
		copy->AddBool("done", done);
		toolkit_post_to_window(window, copy);
	}

	std::shared_ptr<DividerView::Shared> shared_;
};

}  // namespace

DividerView::DividerView(BRect frame, const char* name, BMessage* message, uint32 resizing_mode)
	:
	BView(frame, name, resizing_mode, B_WILL_DRAW),
	shared_(std::make_shared<Shared>())
{
	shared_->view = this;
	shared_->message.reset(message);
	ToolkitLock lock;
	Fl_Group* building = Fl_Group::current();
	// FLTK adds a new widget to the current group; with none set, this one starts without a
	// parent. The caller's group is put back afterwards.
	Fl_Group::current(nullptr);
	DividerWidget* widget = new DividerWidget(shared_);
	Fl_Group::current(building);
	SetToolkitWidget(widget);
}

DividerView::~DividerView()
{
	ToolkitLock lock;
	shared_->view = nullptr;
}
