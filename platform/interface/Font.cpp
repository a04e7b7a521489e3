#include "Font.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ToolkitPrivate.h"

namespace {

// The system's three fonts. Function-local so they exist before any static BFont copy.
const BFont& plain_font()
{
	static BFont font;
	return font;
}

BFont make_font(int face, bool fixed, bool bold)
{
	BFont font;
	font.SetToolkitFont(face, fixed, bold);
	return font;
}

const BFont& bold_font()
{
	static BFont font = make_font(FL_HELVETICA_BOLD, false, true);
	return font;
}

// DejaVu Sans Mono covers far more than Latin-1 (Greek, arrows, symbols), where the
// toolkit's Courier shows boxes. The toolkit names Xft fonts by fontconfig family, led
// by a style letter (' ' for plain).
const int kFixedFace = FL_FREE_FONT;

const BFont& fixed_font()
{
	static BFont font = [] {
		Fl::set_font(static_cast<Fl_Font>(kFixedFace), " DejaVu Sans Mono");
		return make_font(kFixedFace, true, false);
	}();
	return font;
}

}  // namespace

const BFont* be_plain_font = &plain_font();
const BFont* be_bold_font = &bold_font();
const BFont* be_fixed_font = &fixed_font();

BFont::BFont()
	: face_(FL_HELVETICA), size_(12.0f), fixed_(false), bold_(false)
{
}

BFont::BFont(const BFont* font)
	: BFont()
{
	if (font != nullptr)
		*this = *font;
}

BFont::BFont(const BFont& font) = default;
BFont& BFont::operator=(const BFont& font) = default;

bool BFont::operator==(const BFont& other) const
{
	return face_ == other.face_ && size_ == other.size_ && fixed_ == other.fixed_
		&& bold_ == other.bold_;
}

void BFont::SetSize(float size)
{
	if (size > 0 && size < 1000)
		size_ = size;
}

float BFont::Size() const
{
	return size_;
}

bool BFont::IsFixed() const
{
	return fixed_;
}

bool BFont::IsBold() const
{
	return bold_;
}

void BFont::SetToolkitFont(int face, bool fixed, bool bold)
{
	face_ = face;
	fixed_ = fixed;
	bold_ = bold;
}

float BFont::StringWidth(const char* string) const
{
	if (string == nullptr)
		return 0;
	ToolkitLock lock;
	fl_open_display();
	fl_font(face_, toolkit_font_px(size_));
	return static_cast<float>(toolkit_be(fl_width(string)));
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	ToolkitLock lock;
	fl_open_display();
	fl_font(face_, toolkit_font_px(size_));
	height->descent = static_cast<float>(toolkit_be(fl_descent()));
	height->ascent = static_cast<float>(toolkit_be(fl_height() - fl_descent()));
	height->leading = 0;
}

