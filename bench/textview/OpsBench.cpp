// What a key, a jump or a resize costs with a big text: BTextView in a window as the
// editor has it, against the bare FLTK editor (no wrap: with wrap its jumps take
// seconds) in the same process, interleaved, until the change is drawn. Prints median
// and p90 in ms. Run under an X server; make bench does, on Xvfb.
//
// bench_textview_ops [--gtest_filter...]; SCRIVLET_BENCH_RUNS sets the repetitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <InterfaceDefs.h>
#include <PythonStyler.h>
#include <ScrollView.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "TextDisplay.h"
#include "SampleText.h"
#include "../common/BenchStats.h"

using bench_stats::Median;
using bench_stats::Percentile;

namespace {

using Clock = std::chrono::steady_clock;

double Elapsed(const std::function<void()>& f)
{
	Clock::time_point start = Clock::now();
	f();
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Runs()
{
	const char* runs = getenv("SCRIVLET_BENCH_RUNS");
	return runs != nullptr ? std::max(1, atoi(runs)) : 21;
}

// Draws whatever is damaged, on the main thread.
void Flush()
{
	RunOnMain([] { Fl::flush(); });
}

struct Scrivlet {
	BWindow* window;
	BTextView* view;

	explicit Scrivlet(const std::string& text)
	{
		window = new BWindow(BRect(100, 100, 900, 700), "bench view", B_TITLED_WINDOW, 0);
		BRect bounds = window->Bounds();
		view = new BTextView(BRect(0, 21, bounds.right - 14, bounds.bottom - 15), "text",
			BRect(5, 0, bounds.right - 17, bounds.bottom - 35), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		view->SetFontAndColor(be_fixed_font, B_FONT_ALL);
		// Coloured as the editor colours it.
		view->SetStyleTable(PythonStyler::Styles(), python_colour::kClassCount);
		view->SetStyler(new PythonStyler());
		view->SetText(text.c_str(), static_cast<int32>(text.size()));
		window->AddChild(new BScrollView("Scroller", view, B_FOLLOW_ALL_SIDES, 0, false, true,
			B_FANCY_BORDER));
		view->MakeFocus(true);
		window->Show();
		SyncWindow(window);
		Flush();
	}
	~Scrivlet()
	{
		if (window->Lock())
			window->Quit();
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PostKey(window, bytes, modifiers);
		SyncWindow(window);
		Flush();
	}
	void Resize(float dx)
	{
		if (window->Lock()) {
			window->ResizeBy(dx, 0);
			window->Unlock();
		}
		SyncWindow(window);
		Flush();
	}
};

struct Bare {
	Fl_Double_Window* window = nullptr;
	Fl_Text_Buffer* buffer = nullptr;
	Fl_Text_Editor* editor = nullptr;

	explicit Bare(const std::string& text)
	{
		RunOnMain([&] {
			window = new Fl_Double_Window(100, 100, 801, 601, "bench bare");
			buffer = new Fl_Text_Buffer();
			editor = new Fl_Text_Editor(0, 21, 787, 565);
			editor->buffer(buffer);
			editor->textfont(FL_COURIER);
			buffer->text(text.c_str());
			window->end();
			window->resizable(editor);
			window->show();
			Fl::flush();
		});
	}
	~Bare()
	{
		RunOnMain([&] {
			window->hide();
			editor->buffer(nullptr);
			delete window;
			delete buffer;
		});
	}
	void Do(const std::function<void()>& f)
	{
		RunOnMain([&] {
			f();
			editor->show_insert_position();
			Fl::flush();
		});
	}
};

struct Op {
	const char* label;
	std::function<void(Scrivlet&)> scrivlet;
	std::function<void(Bare&)> bare;
	std::function<void(Scrivlet&)> scrivlet_undo;  // puts things back, untimed
	std::function<void(Bare&)> bare_undo;
};

}  // namespace

TEST(TextViewBench, KeysJumpsAndResizes)
{
	int runs = Runs();
	for (size_t mib : {10u, 50u}) {
		std::string text = MakeText(mib << 20);
		double open_scrivlet = 0, open_bare = 0;
		Scrivlet* s = nullptr;
		Bare* b = nullptr;
		open_scrivlet = Elapsed([&] { s = new Scrivlet(text); });
		open_bare = Elapsed([&] { b = new Bare(text); });
		printf("\n%zu MiB (%zu lines); making the window: BTextView (wrap, colour) %.1f ms, "
			"bare editor (no wrap) %.1f ms\n", mib, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')),
			open_scrivlet, open_bare);
		std::vector<Op> ops = {
			// A key that changes nothing: the hop to the window's thread and back, and
			// the waits for it, which every key of BTextView's below includes.
			{"no-op key (the hop)",
				[](Scrivlet& x) { x.Key("\x10"); },
				[](Bare& x) { x.Do([] {}); },
				[](Scrivlet&) {},
				[](Bare&) {}},
			{"Ctrl+End",
				[](Scrivlet& x) { x.Key("\x04", B_COMMAND_KEY); },
				[](Bare& x) { x.Do([&] { x.editor->insert_position(x.buffer->length()); }); },
				[](Scrivlet& x) { x.Key("\x01", B_COMMAND_KEY); },
				[](Bare& x) { x.Do([&] { x.editor->insert_position(0); }); }},
			{"Ctrl+Home",
				[](Scrivlet& x) { x.Key("\x01", B_COMMAND_KEY); },
				[](Bare& x) { x.Do([&] { x.editor->insert_position(0); }); },
				[](Scrivlet& x) { x.Key("\x04", B_COMMAND_KEY); },
				[](Bare& x) { x.Do([&] { x.editor->insert_position(x.buffer->length()); }); }},
			{"key at the end",
				[](Scrivlet& x) { x.Key("x"); },
				[](Bare& x) { x.Do([&] { x.editor->insert("x"); }); },
				[](Scrivlet& x) { x.Key("\x08"); },
				[](Bare& x) { x.Do([&] { x.buffer->remove(x.buffer->length() - 1, x.buffer->length()); }); }},
			{"key at the start",
				[](Scrivlet& x) { x.Key("x"); },
				[](Bare& x) { x.Do([&] { x.editor->insert("x"); }); },
				[](Scrivlet& x) { x.Key("\x08"); },
				[](Bare& x) { x.Do([&] { x.buffer->remove(0, 1); }); }},
			{"Enter at the start",
				[](Scrivlet& x) { x.Key("\n"); },
				[](Bare& x) { x.Do([&] { x.editor->insert("\n"); }); },
				[](Scrivlet& x) { x.Key("\x08"); },
				[](Bare& x) { x.Do([&] { x.buffer->remove(0, 1); }); }},
			{"window resize",
				[](Scrivlet& x) { x.Resize(-40); },
				[](Bare& x) { x.Do([&] { x.window->size(x.window->w() - 40, x.window->h()); }); },
				[](Scrivlet& x) { x.Resize(40); },
				[](Bare& x) { x.Do([&] { x.window->size(x.window->w() + 40, x.window->h()); }); }},
		};
		printf("%-20s %14s %14s %14s %14s %9s\n", "", "BTextView med", "p90", "bare med", "p90", "ratio");
		for (const Op& op : ops) {
			// Where the op happens: the end for the first ones, the start for the rest.
			bool at_start = std::string(op.label).find("start") != std::string::npos;
			if (std::string(op.label).find("key at the end") == 0) {
				s->Key("\x04", B_COMMAND_KEY);
				b->Do([&] { b->editor->insert_position(b->buffer->length()); });
			}
			if (at_start) {
				s->Key("\x01", B_COMMAND_KEY);
				b->Do([&] { b->editor->insert_position(0); });
			}
			std::vector<double> ours, theirs;
			for (int i = 0; i < runs; i++) {
				ours.push_back(Elapsed([&] { op.scrivlet(*s); }));
				op.scrivlet_undo(*s);
				theirs.push_back(Elapsed([&] { op.bare(*b); }));
				op.bare_undo(*b);
			}
			double m = Median(ours), p = Percentile(ours, 0.9);
			double bm = Median(theirs), bp = Percentile(theirs, 0.9);
			printf("%-20s %14.2f %14.2f %14.2f %14.2f %8.2fx\n", op.label, m, p, bm, bp, bm > 0 ? m / bm : 0);
		}
		// The line label's question, asked at the end of the text.
		s->Key("\x04", B_COMMAND_KEY);
		std::vector<double> lines;
		for (int i = 0; i < runs; i++) {
			lines.push_back(Elapsed([&] {
				if (s->window->Lock()) {
					s->view->CurrentLine();
					s->window->Unlock();
				}
			}));
		}
		printf("%-20s %14.3f %14.3f\n", "CurrentLine at end", Median(lines), Percentile(lines, 0.9));
		double close_scrivlet = Elapsed([&] { delete s; SyncMain(); });
		printf("%-20s %14.1f ms (closing the window, freeing the text)\n", "close", close_scrivlet);
		delete b;
	}
}
