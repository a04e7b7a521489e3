#include "Alert.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include "ToolkitPrivate.h"

namespace {

// What Go() waits for; shared by the caller and the dialog on the main thread.
struct AlertAnswer {
	std::mutex m;
	std::condition_variable cv;
	bool done = false;
	int32 index = -1;
	int32 cancel_index = -1;  // the Escape button's, or -1 when there is none
};

// The answers Go() waits for, so that CancelAll can give them.
std::mutex sWaitingMutex;
std::vector<std::shared_ptr<AlertAnswer>> sWaiting;

void Finish(AlertAnswer& answer, int32 index)
{
	{
		std::lock_guard<std::mutex> g(answer.m);
		if (answer.done)
			return;
		answer.index = index;
		answer.done = true;
	}
	answer.cv.notify_all();
}

struct AlertSetup {
	std::string title, text, buttons[3];
	char shortcuts[3];
	button_width width;
	alert_type type;
};

// A dialog's button: Enter and Space press it while it has the keyboard, which a frame
// shows.
class AlertButton : public Fl_Button {
public:
	AlertButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}

	int handle(int event) override
	{
		if (event == FL_KEYBOARD && Fl::focus() == this) {
			int key = Fl::event_key();
			if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
				do_callback();
				return 1;
			}
		}
		if (event == FL_FOCUS || event == FL_UNFOCUS)
			redraw();
		return Fl_Button::handle(event);
	}

	void draw() override
	{
		Fl_Button::draw();
		if (Fl::focus() == this) {
			fl_color(FL_DARK_BLUE);
			fl_rect(x(), y(), w(), h());
			fl_rect(x() + 1, y() + 1, w() - 2, h() - 2);
		}
	}
};

class AlertWindow : public Fl_Double_Window {
public:
	AlertWindow(int w, int h, std::shared_ptr<AlertAnswer> answer)
		: Fl_Double_Window(w, h), answer_(std::move(answer))
	{
	}

	// Tab goes from the default button (the last, on the right) to the one on its left,
	// Shift+Tab back; the arrows go left and right; each wraps round.
	int handle(int event) override
	{
		if (event == FL_KEYBOARD && !buttons.empty()) {
			int step = 0;
			switch (Fl::event_key()) {
				case FL_Tab: step = Fl::event_shift() ? 1 : -1; break;
				case 0xfe20: step = 1; break;  // ISO_Left_Tab: Shift+Tab
				case FL_Left: case FL_Up: step = -1; break;
				case FL_Right: case FL_Down: step = 1; break;
				default: break;
			}
			if (step != 0) {
				int count = static_cast<int>(buttons.size());
				int at = count - 1;
				for (int i = 0; i < count; i++) {
					if (Fl::focus() == buttons[i])
						at = i;
				}
				buttons[(at + step + count) % count]->take_focus();
				return 1;
			}
		}
		return Fl_Double_Window::handle(event);
	}

	std::vector<Fl_Button*> buttons;

	void Answer(int32 index)
	{
		if (answered_)
			return;
		answered_ = true;
		hide();
		Fl::delete_widget(this);
		Finish(*answer_, index);
	}
	// Closes the dialog if its question was answered without it (CancelAll).
	void CloseIfAnswered()
	{
		bool done;
		{
			std::lock_guard<std::mutex> g(answer_->m);
			done = answer_->done;
		}
		if (done && !answered_) {
			answered_ = true;
			hide();
			Fl::delete_widget(this);
		}
	}

	int escape_button = -1;

private:
	std::shared_ptr<AlertAnswer> answer_;
	bool answered_ = false;
};

void button_pressed(Fl_Widget* widget, void* index)
{
	static_cast<AlertWindow*>(widget->window())
		->Answer(static_cast<int32>(reinterpret_cast<intptr_t>(index)));
}

void alert_closed(Fl_Widget* widget, void*)
{
	// The close box or an Escape no button took: only an Escape button answers it.
	AlertWindow* window = static_cast<AlertWindow*>(widget);
	if (window->escape_button >= 0)
		window->Answer(window->escape_button);
}

int toolkit_key(char key)
{
	switch (key) {
		case B_ESCAPE: return FL_Escape;
		case B_ENTER: return FL_Enter;
		case B_TAB: return FL_Tab;
		case B_BACKSPACE: return FL_BackSpace;
		case B_DELETE: return FL_Delete;
		default: return static_cast<unsigned char>(key);
	}
}

// The label shown as it is, with the first occurrence of a letter shortcut underlined.
std::string button_label(const std::string& label, char shortcut)
{
	std::string out;
	bool marked = !(shortcut > ' ' && shortcut < 0x7f && std::isalnum(static_cast<unsigned char>(shortcut)));
	int wanted = std::tolower(static_cast<unsigned char>(shortcut));
	for (char c : label) {
		if (!marked && std::tolower(static_cast<unsigned char>(c)) == wanted) {
			out += '&';
			marked = true;
		}
		if (c == '&' || c == '@')
			out += c;
		out += c;
	}
	return out;
}

const char* icon_text(alert_type type)
{
	switch (type) {
		case B_INFO_ALERT: return "i";
		case B_IDEA_ALERT: return "?";
		case B_WARNING_ALERT: return "!";
		case B_STOP_ALERT: return "X";
		default: return nullptr;
	}
}

// On the main thread: builds the dialog and shows it.
void show_alert(const AlertSetup& setup, const std::shared_ptr<AlertAnswer>& answer)
{
	// Laid out in Be units, as pixels of the screen's scale.
	const int pad = toolkit_px(10), icon = toolkit_px(36), button_h = toolkit_px(25),
		gap = toolkit_px(8), text_w = toolkit_px(320), text_size = toolkit_font_px(12);
	fl_open_display();
	fl_font(FL_HELVETICA, text_size);
	std::string text = toolkit_label_text(setup.text.c_str(), false);
	int tw = text_w, th = 0;
	fl_measure(text.c_str(), tw, th, 0);
	th = std::max(th, icon);

	int count = 0, widths[3] = {0, 0, 0}, widest = 0;
	for (int i = 0; i < 3 && !setup.buttons[i].empty(); i++) {
		count++;
		widths[i] = static_cast<int>(fl_width(setup.buttons[i].c_str())) + toolkit_px(24);
		widest = std::max(widest, widths[i]);
	}
	// The default button also draws the Enter arrow beside its label.
	if (count > 0) {
		widths[count - 1] += toolkit_px(16);
		widest = std::max(widest, widths[count - 1]);
	}
	for (int i = 0; i < count; i++) {
		if (setup.width == B_WIDTH_FROM_WIDEST)
			widths[i] = widest;
		else if (setup.width == B_WIDTH_AS_USUAL)
			widths[i] = std::max(widths[i], toolkit_px(75));
	}
	int buttons_w = 0;
	for (int i = 0; i < count; i++)
		buttons_w += widths[i] + (i > 0 ? gap : 0);
	const char* symbol = icon_text(setup.type);
	int text_x = pad + (symbol != nullptr ? icon + pad : 0);
	int w = std::max({text_x + tw + pad, buttons_w + 2 * pad, toolkit_px(240)});
	int h = pad + th + pad + button_h + pad;

	AlertWindow* window = new AlertWindow(w, h, answer);
	window->copy_label(setup.title.c_str());
	if (symbol != nullptr) {
		Fl_Box* box = new Fl_Box(pad, pad, icon, icon);
		box->box(FL_THIN_UP_BOX);
		box->labelfont(FL_TIMES_BOLD);
		box->labelsize(toolkit_font_px(28));
		box->labelcolor(setup.type == B_STOP_ALERT || setup.type == B_WARNING_ALERT ? FL_RED : FL_BLUE);
		box->label(symbol);
	}
	Fl_Box* message = new Fl_Box(text_x, pad, w - text_x - pad, th);
	message->copy_label(text.c_str());
	message->labelsize(text_size);
	message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

	// Right-aligned, in order; the last is the default, with the keyboard at first. A
	// button's shortcut letter is underlined.
	int x = w - pad - buttons_w, y = h - pad - button_h;
	for (int i = 0; i < count; i++) {
		Fl_Button* button = new AlertButton(x, y, widths[i], button_h);
		window->buttons.push_back(button);
		button->copy_label(button_label(setup.buttons[i], setup.shortcuts[i]).c_str());
		button->labelsize(text_size);
		button->callback(button_pressed, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
		if (setup.shortcuts[i] != 0) {
			button->shortcut(toolkit_key(setup.shortcuts[i]));
			if (setup.shortcuts[i] == B_ESCAPE)
				window->escape_button = i;
		}
		x += widths[i] + gap;
	}
	window->end();
	window->callback(alert_closed);
	// Above the other windows but not modal for them: a window keeps taking its close
	// requests and keys, which wait in its queue while its thread waits for the answer.
	window->set_non_modal();
	window->position((Fl::w() - w) / 2, (Fl::h() - h) / 3);
	window->show();
	window->buttons.back()->take_focus();
}

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
	const char* button2, button_width width, alert_type type)
	:
	title_(title != nullptr ? title : ""),
	text_(text != nullptr ? text : ""),
	width_(width),
	type_(type)
{
	buttons_[0] = button0 != nullptr ? button0 : "";
	// Buttons are counted up to the first one missing.
	if (button0 != nullptr && button1 != nullptr) {
		buttons_[1] = button1;
		if (button2 != nullptr)
			buttons_[2] = button2;
	}
	if (buttons_[0].empty())
		buttons_[0] = "OK";
}

BAlert::~BAlert()
{
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < 3)
		shortcuts_[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
	return index >= 0 && index < 3 ? shortcuts_[index] : 0;
}

const char* BAlert::Title() const
{
	return title_.c_str();
}

const char* BAlert::Text() const
{
	return text_.c_str();
}

int32 BAlert::CountButtons() const
{
	int32 count = 0;
	while (count < 3 && !buttons_[count].empty())
		count++;
	return count;
}

int32 BAlert::Go()
{
	if (toolkit_lock_depth() > 0) {
		// The dialog needs the main loop, which needs the toolkit lock this thread holds.
		fprintf(stderr, "BAlert::Go() called with the toolkit lock held; not shown\n");
		delete this;
		return -1;
	}
	AlertSetup setup;
	setup.title = title_;
	setup.text = text_;
	for (int i = 0; i < 3; i++) {
		setup.buttons[i] = buttons_[i];
		setup.shortcuts[i] = shortcuts_[i];
	}
	setup.width = width_;
	setup.type = type_;
	auto answer = std::make_shared<AlertAnswer>();
	for (int i = 0; i < 3; i++) {
		if (shortcuts_[i] == B_ESCAPE)
			answer->cancel_index = i;
	}
	{
		std::lock_guard<std::mutex> g(sWaitingMutex);
		sWaiting.push_back(answer);
	}
	toolkit_run_on_main([setup, answer] { show_alert(setup, answer); });

	if (toolkit_is_main_thread()) {
		// On the main thread the dialog is served right here.
		for (;;) {
			{
				std::lock_guard<std::mutex> g(answer->m);
				if (answer->done)
					break;
			}
			toolkit_main_iteration(100000);
		}
	} else {
		std::unique_lock<std::mutex> lk(answer->m);
		answer->cv.wait(lk, [&] { return answer->done; });
	}
	{
		std::lock_guard<std::mutex> g(sWaitingMutex);
		sWaiting.erase(std::remove(sWaiting.begin(), sWaiting.end(), answer), sWaiting.end());
	}
	int32 index = answer->index;
	delete this;
	return index;
}

void BAlert::CancelAll()
{
	std::vector<std::shared_ptr<AlertAnswer>> waiting;
	{
		std::lock_guard<std::mutex> g(sWaitingMutex);
		waiting = sWaiting;
	}
	for (const auto& answer : waiting)
		Finish(*answer, answer->cancel_index);
	// The dialogs go once the main loop gets to it (it may not, when the display is lost).
	toolkit_run_on_main([] {
		std::vector<AlertWindow*> alerts;
		for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
			if (AlertWindow* alert = dynamic_cast<AlertWindow*>(w))
				alerts.push_back(alert);
		}
		for (AlertWindow* alert : alerts)
			alert->CloseIfAnswered();
	});
}
