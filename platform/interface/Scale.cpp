// The screen's scale: how many pixels a Be unit (1/96 inch) takes. Everything the kit
// sizes (frames, gaps, fonts, the toolkit's own widgets) goes through here, once.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Font.h>
#include <InterfaceDefs.h>

#include "ToolkitPrivate.h"

namespace {

// 0 until the display has been asked.
std::atomic<double> known_scale{0};
std::atomic<float> known_dpi{0};

// The value of the X resource Xft.dpi, as the desktop sets it; 0 when there is none.
double resource_dpi()
{
	const char* resources = XResourceManagerString(fl_display);
	if (resources == nullptr)
		return 0;
	// One "name:\tvalue" a line.
	for (const char* line = resources; *line != '\0';) {
		const char* end = strchr(line, '\n');
		size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
		if (length > 8 && strncmp(line, "Xft.dpi:", 8) == 0) {
			std::string value(line + 8, length - 8);
			char* rest = nullptr;
			double dpi = strtod(value.c_str(), &rest);
			if (rest != value.c_str() && dpi >= 24 && dpi <= 1200)
				return dpi;
		}
		if (end == nullptr)
			break;
		line = end + 1;
	}
	return 0;
}

// The resolution the screen's own size gives, in steps of a quarter of 96 and never
// below 96: servers that know no size report a guess (Xvfb says 100), and a screen
// a little coarser than 96 dpi is no reason to shrink everything.
double size_dpi()
{
	int screen = fl_screen;
	int mm = DisplayWidthMM(fl_display, screen);
	int pixels = DisplayWidth(fl_display, screen);
	if (mm <= 0 || pixels <= 0)
		return 96;
	double dpi = pixels * 25.4 / mm;
	double steps = std::round(dpi / 24);
	return std::max(96.0, std::min(steps * 24, 1200.0));
}

// The toolkit's plain labels, drawn as it draws them, but measured with the room its
// menus keep around an item (a few pixels, fixed) grown with the scale: a menu's rows
// and columns are as far apart at any scale.
void label_draw(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align)
{
	fl_font(label->font, label->size);
	fl_color(static_cast<Fl_Color>(label->color));
	fl_draw(label->value, x, y, w, h, align, label->image);
}

void label_measure(const Fl_Label* label, int& w, int& h)
{
	fl_font(label->font, label->size);
	fl_measure(label->value, w, h);
	if (label->value != nullptr && *label->value != '\0') {
		w += toolkit_px(8) - 8;
		h += toolkit_px(4) - 4;
	}
}

// Toolkit lock held. Sets the toolkit's own sizes once: the default label and menu
// font, and the scroll bars.
void settle(double scale, float dpi)
{
	known_dpi.store(dpi);
	known_scale.store(scale);
	FL_NORMAL_SIZE = toolkit_font_px(kToolkitNormalSize);
	Fl::scrollbar_size(toolkit_px(B_V_SCROLL_BAR_WIDTH));
	if (scale > 1)
		Fl::set_labeltype(FL_NORMAL_LABEL, label_draw, label_measure);
}

// Toolkit lock held.
double scale_now()
{
	double scale = known_scale.load();
	if (scale > 0)
		return scale;
	if (fl_display == nullptr) {
		// Without a display there is nothing to scale for; asking must not end the
		// program where no display is set.
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || *name == '\0')
			return 1;
		fl_open_display();
		if (fl_display == nullptr)
			return 1;
	}
	double dpi = resource_dpi();
	if (dpi <= 0)
		dpi = size_dpi();
	settle(dpi / 96, static_cast<float>(dpi));
	return known_scale.load();
}

}  // namespace

double toolkit_scale()
{
	double scale = known_scale.load(std::memory_order_relaxed);
	if (scale > 0)
		return scale;
	ToolkitLock lock;
	return scale_now();
}

int toolkit_px(double length)
{
	return toolkit_int(length * toolkit_scale());
}

double toolkit_be(double pixels)
{
	return pixels / toolkit_scale();
}

int toolkit_font_px(double size)
{
	int pixels = toolkit_int(size * toolkit_scale(), kLargestFontSize);
	return pixels < 1 ? 1 : pixels;
}

float screen_dpi()
{
	toolkit_scale();
	float dpi = known_dpi.load();
	return dpi > 0 ? dpi : 96.0f;
}
