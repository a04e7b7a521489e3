// A shown window holding one focused BTextView, for in-process GUI tests of the view and
// of what styles it: the text, the styler and the style table are set before the window
// shows. Read the view under the window's lock (Locked), its widget under both locks
// (Displayed).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include <Message.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "TextDisplay.h"

struct TextViewWindow {
	BWindow* window;
	BTextView* view;

	// Takes `styler`; `styles` may be nullptr (no table).
	explicit TextViewWindow(const std::string& text, BTextStyler* styler = nullptr,
		const text_style* styles = nullptr, int32 count = 0, const char* title = "textview test")
	{
		window = new BWindow(BRect(40, 40, 340, 240), title, B_TITLED_WINDOW, 0);
		view = new BTextView(BRect(0, 0, 300, 200), "text", BRect(5, 0, 297, 200),
			B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		view->SetText(text.c_str(), static_cast<int32>(text.size()));
		view->SetStyleTable(styles, count);
		view->SetStyler(styler);
		window->AddChild(view);
		view->MakeFocus(true);
		window->Show();
		SyncWindow(window);
	}
	~TextViewWindow()
	{
		if (window->Lock())
			window->Quit();
	}
	TextViewWindow(const TextViewWindow&) = delete;
	TextViewWindow& operator=(const TextViewWindow&) = delete;

	template <class F>
	auto Locked(F f)
	{
		EXPECT_TRUE(window->Lock());
		auto result = f(view);
		window->Unlock();
		return result;
	}
	template <class F>
	auto Displayed(F f)
	{
		return Locked([&](BTextView* v) {
			ToolkitLock lock;
			return f(dynamic_cast<TextDisplay*>(v->ToolkitWidget()));
		});
	}
	std::string Text()
	{
		return Locked([](BTextView* v) { return std::string(v->Text(), v->TextLength()); });
	}
	void SetText(const std::string& text, int32 start, int32 end)
	{
		Locked([&](BTextView* v) {
			v->SetText(text.c_str(), static_cast<int32>(text.size()));
			v->Select(start, end);
			return 0;
		});
	}
	void Keys(const char* utf8)
	{
		PostKeys(window, utf8);
		SyncWindow(window);
	}
	// Waits until the view knows the colouring state of every line (worked out in
	// slices on the main thread); false when it takes longer than `timeout_ms`.
	bool WaitForStates(int timeout_ms = 10000)
	{
		return WaitFor([&] { return Displayed([](TextDisplay* d) { return d->StatesKnown(); }); },
			timeout_ms);
	}
	void Command(uint32 what)
	{
		BMessage message(what);
		window->PostMessage(&message, view);
		SyncWindow(window);
	}
};
