// Every script shows: the toolkit draws a string with one Xft font, and a character that
// font lacks comes out as a box. The kit gives the display its own graphics driver,
// which draws (and measures) such characters with a font that has them, found through
// fontconfig's fallback list for the toolkit's font. Every text the toolkit draws goes
// through the driver: labels, menus, buttons, text fields, the file panels, the text
// view. Strings of ASCII alone go straight to the toolkit's own driver.
#include "FontFallback.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <X11/Xft/Xft.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "CharColumns.h"
#include "FontWarmup.h"

// The toolkit's current Xft font, set by fl_font(); exported by the toolkit, though its
// header shows it only to the toolkit itself.
extern FL_EXPORT void* fl_xftfont;

namespace {

int sequence_length(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xE0) == 0xC0)
		return 2;
	if ((lead & 0xF0) == 0xE0)
		return 3;
	if ((lead & 0xF8) == 0xF0)
		return 4;
	return 1;
}

bool all_ascii(const char* s, int n)
{
	for (int i = 0; i < n; i++)
		if (static_cast<unsigned char>(s[i]) >= 0x80)
			return false;
	return true;
}

// Fonts found for the characters of one font that it lacks, by block of 256 code
// points: a block's characters mostly come from the same font, so a look-up is made
// once a block, and again only for a character none of the block's fonts has.
struct Block {
	std::vector<XftFont*> fonts;
	std::vector<uint32_t> missing;  // characters no font has: drawn as boxes
};

class Fallbacks {
public:
	// The font to draw `c` with when `primary` lacks it; NULL when none has it.
	XftFont* For(XftFont* primary, uint32_t c)
	{
		Block& block = blocks_[Key{primary, c >> 8}];
		for (XftFont* font : block.fonts)
			if (XftCharExists(fl_display, font, c))
				return font;
		for (uint32_t m : block.missing)
			if (m == c)
				return nullptr;
		lookups_++;
		XftFont* found = Find(primary, c);
		if (found == nullptr)
			block.missing.push_back(c);
		else
			block.fonts.push_back(found);
		return found;
	}

	long Lookups() const { return lookups_; }

private:
	struct Key {
		XftFont* primary;
		uint32_t block;
		bool operator==(const Key& o) const { return primary == o.primary && block == o.block; }
	};
	struct KeyHash {
		size_t operator()(const Key& k) const
		{
			return std::hash<uintptr_t>()(reinterpret_cast<uintptr_t>(k.primary)) * 31 + k.block;
		}
	};

	// The first font of fontconfig's list for the primary font's family, weight, slant
	// and size that has `c`.
	static XftFont* Find(XftFont* primary, uint32_t c)
	{
		FcPattern* want = FcPatternCreate();
		if (want == nullptr)
			return nullptr;
		FcChar8* family = nullptr;
		for (int i = 0; FcPatternGetString(primary->pattern, FC_FAMILY, i, &family) == FcResultMatch; i++)
			FcPatternAddString(want, FC_FAMILY, family);
		int number = 0;
		if (FcPatternGetInteger(primary->pattern, FC_WEIGHT, 0, &number) == FcResultMatch)
			FcPatternAddInteger(want, FC_WEIGHT, number);
		if (FcPatternGetInteger(primary->pattern, FC_SLANT, 0, &number) == FcResultMatch)
			FcPatternAddInteger(want, FC_SLANT, number);
		double size = 0;
		if (FcPatternGetDouble(primary->pattern, FC_PIXEL_SIZE, 0, &size) == FcResultMatch)
			FcPatternAddDouble(want, FC_PIXEL_SIZE, size);
		FcCharSet* chars = FcCharSetCreate();
		FcCharSetAddChar(chars, c);
		FcPatternAddCharSet(want, FC_CHARSET, chars);
		FcCharSetDestroy(chars);
		FcConfigSubstitute(nullptr, want, FcMatchPattern);
		XftDefaultSubstitute(fl_display, fl_screen, want);
		FcResult result;
		FcFontSet* sorted = FcFontSort(nullptr, want, FcFalse, nullptr, &result);
		XftFont* found = nullptr;
		for (int i = 0; sorted != nullptr && i < sorted->nfont && found == nullptr; i++) {
			FcCharSet* has = nullptr;
			if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
				|| !FcCharSetHasChar(has, c))
				continue;
			FcPattern* ready = FcFontRenderPrepare(nullptr, want, sorted->fonts[i]);
			if (ready == nullptr)
				continue;
			found = XftFontOpenPattern(fl_display, ready);  // takes `ready` when it opens
			if (found == nullptr)
				FcPatternDestroy(ready);
			else if (!XftCharExists(fl_display, found, c))
				found = nullptr;  // stays in Xft's cache of open fonts
		}
		if (sorted != nullptr)
			FcFontSetDestroy(sorted);
		FcPatternDestroy(want);
		return found;
	}

	std::unordered_map<Key, Block, KeyHash> blocks_;
	long lookups_ = 0;
};

Fallbacks& fallbacks()
{
	static Fallbacks* f = new Fallbacks;  // lives as long as the display
	return *f;
}

// A piece of a string: bytes [start, end), drawn with `font` (NULL: the toolkit's own).
struct Piece {
	int start, end;
	XftFont* font;
};

// Splits the string into pieces of the primary font and of fallback fonts; false when
// the primary font has every character (the common case, with nothing split).
bool split(XftFont* primary, const char* s, int n, std::vector<Piece>* pieces)
{
	pieces->clear();
	int i = 0;
	bool any = false;
	while (i < n) {
		unsigned char lead = static_cast<unsigned char>(s[i]);
		int len = lead < 0x80 ? 1 : sequence_length(lead);
		if (i + len > n)
			len = n - i;
		XftFont* font = nullptr;
		if (lead >= 0x80) {
			uint32_t c = utf8_code_point(s + i, len);
			if (c == 0xFFFD)
				len = 1;  // a stray byte: the toolkit's font shows what it does
			else if (!XftCharExists(fl_display, primary, c))
				font = fallbacks().For(primary, c);
		}
		if (font != nullptr)
			any = true;
		if (!pieces->empty() && pieces->back().font == font)
			pieces->back().end = i + len;
		else
			pieces->push_back(Piece{i, i + len, font});
		i += len;
	}
	return any;
}

double piece_width(XftFont* font, const char* s, int n)
{
	XGlyphInfo info;
	XftTextExtentsUtf8(fl_display, font, reinterpret_cast<const FcChar8*>(s), n, &info);
	return info.xOff;
}

class FallbackDriver : public Fl_Xlib_Graphics_Driver {
public:
	void font(Fl_Font face, Fl_Fontsize size) override
	{
		toolkit_fonts_ready();
		Fl_Xlib_Graphics_Driver::font(face, size);
	}

	void draw(const char* str, int n, int x, int y) override
	{
		XftFont* primary = static_cast<XftFont*>(fl_xftfont);
		if (n <= 0 || primary == nullptr || all_ascii(str, n) || !split(primary, str, n, &pieces_)) {
			Fl_Xlib_Graphics_Driver::draw(str, n, x, y);
			return;
		}
		double at = x;
		for (const Piece& piece : pieces_) {
			const char* s = str + piece.start;
			int len = piece.end - piece.start;
			if (piece.font == nullptr) {
				Fl_Xlib_Graphics_Driver::draw(s, len, static_cast<int>(at), y);
				at += Fl_Xlib_Graphics_Driver::width(s, len);
			} else {
				DrawWith(piece.font, s, len, static_cast<int>(at), y);
				at += piece_width(piece.font, s, len);
			}
		}
	}

	double width(const char* str, int n) override
	{
		XftFont* primary = static_cast<XftFont*>(fl_xftfont);
		if (n <= 0 || primary == nullptr || all_ascii(str, n) || !split(primary, str, n, &pieces_))
			return Fl_Xlib_Graphics_Driver::width(str, n);
		double total = 0;
		for (const Piece& piece : pieces_) {
			const char* s = str + piece.start;
			int len = piece.end - piece.start;
			total += piece.font == nullptr ? Fl_Xlib_Graphics_Driver::width(s, len)
				: piece_width(piece.font, s, len);
		}
		return total;
	}

	double width(unsigned int c) override
	{
		char bytes[4];
		int n = fl_utf8encode(c, bytes);
		return width(bytes, n);
	}

private:
	void DrawWith(XftFont* font, const char* s, int n, int x, int y)
	{
		if (fl_window == 0)
			return;
		if (draw_ == nullptr) {
			draw_ = XftDrawCreate(fl_display, fl_window, fl_visual->visual, fl_colormap);
			drawable_ = fl_window;
		} else if (drawable_ != fl_window) {
			XftDrawChange(draw_, fl_window);
			drawable_ = fl_window;
		}
		if (draw_ == nullptr)
			return;
		Region clip = fl_clip_region();
		if (clip != nullptr && XEmptyRegion(clip))
			return;
		XftDrawSetClip(draw_, clip);
		uchar r, g, b;
		Fl::get_color(Fl_Graphics_Driver::color(), r, g, b);
		XftColor colour;
		colour.pixel = 0;
		colour.color.red = static_cast<unsigned short>(r * 257);
		colour.color.green = static_cast<unsigned short>(g * 257);
		colour.color.blue = static_cast<unsigned short>(b * 257);
		colour.color.alpha = 0xffff;
		// The pixel value matters only on a display without alpha pictures; Xft finds it
		// on a true-colour visual without allocating anything.
		XftColorAllocValue(fl_display, fl_visual->visual, fl_colormap, &colour.color, &colour);
		XftDrawStringUtf8(draw_, &colour, font, x, y, reinterpret_cast<const FcChar8*>(s), n);
	}

	std::vector<Piece> pieces_;
	XftDraw* draw_ = nullptr;
	Drawable drawable_ = 0;
};

}  // namespace

void toolkit_install_font_fallback()
{
	static FallbackDriver* driver = nullptr;
	if (driver != nullptr)
		return;
	driver = new FallbackDriver;
	Fl_Display_Device* display = Fl_Display_Device::display_device();
	// The toolkit's own driver stays, unused, for the program's life: the display device
	// made it and nothing else frees it.
	static Fl_Graphics_Driver* original = nullptr;
	original = display->driver();
	bool current = fl_graphics_driver == original;
	display->driver(driver);
	if (current)
		fl_graphics_driver = driver;
}

long toolkit_fallback_lookups()
{
	return fallbacks().Lookups();
}
