// Controls and window events: text controls, string views, check boxes, buttons, boxes,
// the close box and the pulse.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Window.H>

#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>
#include <ToolkitGlue.h>
#include <View.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

class RecordingWindow : public BWindow {
public:
	RecordingWindow()
		: BWindow(BRect(100, 100, 400, 300), "controls test", B_TITLED_WINDOW, 0)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> g(mutex);
		received.push_back(*message);
	}
	bool QuitRequested() override
	{
		quit_requests++;
		return allow_quit;
	}
	std::vector<BMessage> Received()
	{
		std::lock_guard<std::mutex> g(mutex);
		return received;
	}

	std::mutex mutex;
	std::vector<BMessage> received;
	std::atomic<int> quit_requests{0};
	std::atomic<bool> allow_quit{false};
};

struct Fixture {
	RecordingWindow* window = new RecordingWindow();

	void Show()
	{
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		window->allow_quit = true;
		if (window->Lock())
			window->Quit();
	}
};

// The field of a text control: the toolkit input inside its widget.
Fl_Input* FieldOf(BTextControl* control)
{
	Fl_Group* group = control->ToolkitWidget()->as_group();
	for (int i = 0; group != nullptr && i < group->children(); i++) {
		if (Fl_Input* input = dynamic_cast<Fl_Input*>(group->child(i)))
			return input;
	}
	return nullptr;
}

class PulseView : public BView {
public:
	PulseView(const char* name, uint32 flags)
		: BView(BRect(0, 0, 10, 10), name, B_FOLLOW_NONE, flags)
	{
	}
	void Pulse() override { pulses++; }
	std::atomic<int> pulses{0};
};

}  // namespace

TEST(Controls, TextControlTextDividerAndHeight)
{
	Fixture f;
	BTextControl* low = new BTextControl(BRect(0, 0, 110, 14), "clo", "Options:", "-u", nullptr,
		0x3232, B_WILL_DRAW | B_NAVIGABLE);
	// A frame whose bottom lies above its top takes the font's height.
	BTextControl* path = new BTextControl(BRect(7, 17, 200, 16), "shell", "Path to Shell", nullptr,
		nullptr, B_FOLLOW_NONE);
	low->SetDivider(40);
	path->SetDivider(70);
	path->SetText("/bin/bash");
	f.window->AddChild(low);
	f.window->AddChild(path);
	f.Show();

	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(low->Frame(), BRect(0, 0, 110, 14)) << "a low frame that fits text stays";
	EXPECT_EQ(path->Frame().top, 17);
	EXPECT_EQ(path->Frame().right, 200);
	EXPECT_GE(path->Frame().Height(), 14);
	EXPECT_LE(path->Frame().Height(), 17) << "fields 18 units apart do not overlap";
	EXPECT_STREQ(low->Text(), "-u");
	EXPECT_STREQ(path->Text(), "/bin/bash");
	EXPECT_STREQ(low->Label(), "Options:");
	EXPECT_FLOAT_EQ(low->Divider(), 40);
	{
		ToolkitLock lock;
		Fl_Input* field = FieldOf(low);
		ASSERT_NE(field, nullptr);
		// The field begins at the divider, or past it where the label would lose its
		// end there even at its smallest size; it keeps most of its room.
		EXPECT_GE(field->x(), 40);
		EXPECT_EQ(field->x() + field->w(), 111);
		EXPECT_GE(field->w(), (111 - 40) * 3 / 4);
		Fl_Widget* label = low->ToolkitWidget()->as_group()->child(0);
		fl_font(label->labelfont(), label->labelsize());
		// It is drawn a pixel in from each side of its box.
		EXPECT_LE(fl_width("Options:"), label->w() - 2) << "the label is cut";
		EXPECT_EQ(field->h(), 15);
		// The text must fit the 15-pixel field whole.
		EXPECT_LE(field->textsize() + 4, 15);
		EXPECT_GE(field->textsize(), 9);
		EXPECT_EQ(FieldOf(path)->x(), 7 + 70);
	}
	low->SetDivider(60);
	{
		ToolkitLock lock;
		EXPECT_EQ(FieldOf(low)->x(), 60);
	}
	f.window->Unlock();

	// What the user typed is what Text() reads, under the window's lock.
	RunOnMain([&] { FieldOf(low)->value("-O -u"); });
	ASSERT_TRUE(f.window->Lock());
	EXPECT_STREQ(low->Text(), "-O -u");
	low->SetText("");
	EXPECT_STREQ(low->Text(), "");
	f.window->Unlock();
}

TEST(Controls, KeysPostedToAFocusedTextControlEditIt)
{
	Fixture f;
	BTextControl* field = new BTextControl(BRect(10, 10, 200, 29), "run", "Run Key:", nullptr,
		new BMessage('entr'));
	f.window->AddChild(field);
	field->MakeFocus(true);
	f.Show();
	PostKeys(f.window, "xa\xC3\xA9");
	PostKey(f.window, "\x08");      // Backspace: the whole é
	PostKey(f.window, "\x1c");      // Left
	PostKey(f.window, "b");
	PostKey(f.window, "\x01");      // Home
	PostKey(f.window, "\x7f");      // Delete
	PostKey(f.window, "\n");        // Enter sends the message
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_STREQ(field->Text(), "ba");
	EXPECT_TRUE(field->IsFocus());
	f.window->Unlock();
	// Enter reaches the control, whose Invoke then posts the control's message: two
	// hops, so wait for the second.
	ASSERT_TRUE(WaitFor([&] { return !f.window->Received().empty(); }, 5000));
	SyncWindow(f.window);
	SyncWindow(f.window);
	std::vector<BMessage> got = f.window->Received();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].what, 'entr');
	void* source = nullptr;
	EXPECT_EQ(got[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, field);
}

TEST(Controls, StringViewShowsItsTextAsItIs)
{
	Fixture f;
	BStringView* label = new BStringView(BRect(115, 0, 175, 14), "ln", "Line: ");
	f.window->AddChild(label);
	f.Show();
	ASSERT_TRUE(f.window->Lock());
	EXPECT_STREQ(label->Text(), "Line: ");
	label->SetText("Path: /home/a@b/&x");
	EXPECT_STREQ(label->Text(), "Path: /home/a@b/&x");
	{
		ToolkitLock lock;
		EXPECT_STREQ(label->ToolkitWidget()->label(), "Path: /home/a@b/&x");
		// 15 pixels high: the font fits it.
		EXPECT_LE(label->ToolkitWidget()->labelsize(), 12);
	}
	label->SetText(nullptr);
	EXPECT_STREQ(label->Text(), "");
	f.window->Unlock();
}

TEST(Controls, CheckBoxValueIsWhatTheUserLeft)
{
	Fixture f;
	BCheckBox* plain = new BCheckBox(BRect(7, 17, 90, 16), "wrapper", "Wrap Text", nullptr,
		B_FOLLOW_NONE);
	BCheckBox* telling = new BCheckBox(BRect(7, 40, 90, 41), "bolder", "Bold & Bright",
		new BMessage('bold'), B_FOLLOW_NONE);
	plain->SetValue(B_CONTROL_ON);
	f.window->AddChild(plain);
	f.window->AddChild(telling);
	f.Show();
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(plain->Value(), B_CONTROL_ON);
	EXPECT_GT(plain->Frame().Height(), 8) << "the box takes the height its font needs";
	{
		ToolkitLock lock;
		EXPECT_EQ(static_cast<Fl_Check_Button*>(plain->ToolkitWidget())->value(), 1);
		EXPECT_STREQ(telling->ToolkitWidget()->label(), "Bold && Bright");
	}
	f.window->Unlock();

	// The user clicks both boxes, as the toolkit reports a click.
	RunOnMain([&] {
		for (BCheckBox* box : {plain, telling}) {
			auto* button = static_cast<Fl_Check_Button*>(box->ToolkitWidget());
			button->value(!button->value());
			button->do_callback();
		}
	});
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(plain->Value(), B_CONTROL_OFF);
	EXPECT_EQ(telling->Value(), B_CONTROL_ON);
	f.window->Unlock();
	std::vector<BMessage> got = f.window->Received();
	ASSERT_EQ(got.size(), 1u) << "only the box with a message sends one";
	EXPECT_EQ(got[0].what, 'bold');
}

// A label longer than its frame: the widget, its focus frame and its clicks cover the
// label, within the view around it.
TEST(Controls, CheckBoxCoversALabelLongerThanItsFrame)
{
	Fixture f;
	BCheckBox* box = new BCheckBox(BRect(7, 17, 40, 16), "exe", "Save as Executable script",
		nullptr, B_FOLLOW_NONE);
	BView* narrow = new BView(BRect(0, 40, 60, 70), "narrow", B_FOLLOW_NONE, 0);
	BCheckBox* inside = new BCheckBox(BRect(2, 2, 30, 3), "in", "Save as Executable script",
		nullptr, B_FOLLOW_NONE);
	narrow->AddChild(inside);
	f.window->AddChild(box);
	f.window->AddChild(narrow);
	f.Show();
	ToolkitLock lock;
	Fl_Widget* widget = box->ToolkitWidget();
	int label_w = 0, label_h = 0;
	widget->measure_label(label_w, label_h);
	EXPECT_GE(widget->w(), label_w + widget->labelsize()) << "the label passes the widget's end";
	Fl_Widget* held = inside->ToolkitWidget();
	Fl_Widget* around = narrow->ToolkitWidget();
	EXPECT_LE(held->x() + held->w(), around->x() + around->w()) << "past the view around it";
	EXPECT_GT(held->w(), 29) << "it may grow within it";
}

TEST(Controls, ButtonSendsItsMessageToItsTarget)
{
	Fixture f;
	BButton* about = new BButton(BRect(120, 15, 200, 40), "about", "About...", new BMessage('abut'),
		B_FOLLOW_NONE);
	BButton* off = new BButton(BRect(120, 45, 200, 70), "off", "Off", new BMessage('off '));
	f.window->AddChild(about);
	f.window->AddChild(off);
	off->SetEnabled(false);
	f.Show();
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(about->Frame(), BRect(120, 15, 200, 40));
	f.window->Unlock();
	RunOnMain([&] {
		about->ToolkitWidget()->do_callback();
		off->ToolkitWidget()->do_callback();  // as if the toolkit let it through
	});
	// The press becomes a message to the control, whose Invoke then posts the
	// control's message: two hops, so wait for the second.
	ASSERT_TRUE(WaitFor([&] { return !f.window->Received().empty(); }, 5000));
	SyncWindow(f.window);
	SyncWindow(f.window);
	std::vector<BMessage> got = f.window->Received();
	ASSERT_EQ(got.size(), 1u) << "a disabled button sends nothing";
	EXPECT_EQ(got[0].what, 'abut');
	int64 when = 0;
	EXPECT_EQ(got[0].FindInt64("when", &when), B_OK);
	// Invoke from the window's thread works the same way.
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(about->Invoke(), B_OK);
	f.window->Unlock();
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Received().size(), 2u);
}

TEST(Controls, BoxKeepsItsBorderAndLabel)
{
	Fixture f;
	BBox* box = new BBox(BRect(3, 10, 110, 85), "text_options", B_FOLLOW_NONE,
		B_WILL_DRAW | B_FRAME_EVENTS, B_FANCY_BORDER);
	box->SetLabel("Text Options");
	BCheckBox* inside = new BCheckBox(BRect(7, 17, 90, 16), "wrapper", "Wrap Text", nullptr);
	box->AddChild(inside);
	f.window->AddChild(box);
	f.Show();
	ASSERT_TRUE(f.window->Lock());
	EXPECT_STREQ(box->Label(), "Text Options");
	EXPECT_EQ(box->Border(), B_FANCY_BORDER);
	EXPECT_EQ(f.window->FindView("wrapper"), inside);
	{
		ToolkitLock lock;
		EXPECT_EQ(inside->ToolkitWidget()->parent(), box->ToolkitWidget());
		EXPECT_EQ(inside->ToolkitWidget()->x(), 3 + 7);
		EXPECT_EQ(inside->ToolkitWidget()->y(), 10 + 17);
	}
	f.window->Unlock();
}

TEST(Controls, TheCloseBoxAsksTheWindowToQuit)
{
	Fixture f;
	f.Show();
	Fl_Window* fl = toolkit_window_of(f.window);
	ASSERT_NE(fl, nullptr);
	RunOnMain([&] { fl->do_callback(); });
	SyncWindow(f.window);
	EXPECT_EQ(f.window->quit_requests, 1);
	// An Escape that no widget took also reaches the window's callback: that is a key.
	RunOnMain([&] {
		int saved_event = Fl::e_number, saved_key = Fl::e_keysym;
		Fl::e_number = FL_SHORTCUT;
		Fl::e_keysym = FL_Escape;
		fl->do_callback();
		Fl::e_number = saved_event;
		Fl::e_keysym = saved_key;
	});
	SyncWindow(f.window);
	EXPECT_EQ(f.window->quit_requests, 1);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_FALSE(f.window->IsHidden()) << "QuitRequested said no";
	f.window->Unlock();
}

TEST(Controls, ThePulseReachesTheViewsThatNeedIt)
{
	Fixture f;
	PulseView* needs = new PulseView("needs", B_WILL_DRAW | B_PULSE_NEEDED);
	PulseView* nested = new PulseView("nested", B_PULSE_NEEDED);
	PulseView* idle = new PulseView("idle", B_WILL_DRAW);
	idle->AddChild(nested);
	f.window->AddChild(needs);
	f.window->AddChild(idle);
	EXPECT_EQ(f.window->PulseRate(), 500000);
	f.window->SetPulseRate(100000);
	f.Show();
	EXPECT_TRUE(WaitFor([&] { return needs->pulses >= 2 && nested->pulses >= 2; }, 5000));
	EXPECT_EQ(idle->pulses, 0);
}
