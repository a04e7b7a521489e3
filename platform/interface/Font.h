// BFont: a toolkit font and size. be_plain_font, be_bold_font and be_fixed_font are the
// system's three fonts.
#pragma once

#include <SupportDefs.h>

enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000FF,
};

struct font_height {
	float ascent, descent, leading;
};

class BFont {
public:
	BFont();
	BFont(const BFont* font);
	BFont(const BFont& font);
	BFont& operator=(const BFont& font);
	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	void SetSize(float size);
	float Size() const;
	bool IsFixed() const;
	bool IsBold() const;
	// Width of a UTF-8 string in this font, in Be units (needs the display).
	float StringWidth(const char* string) const;
	void GetHeight(font_height* height) const;

	// The toolkit's font number, for the interface kit.
	int ToolkitFont() const { return face_; }
	void SetToolkitFont(int face, bool fixed, bool bold);

private:
	int face_;
	float size_;
	bool fixed_;
	bool bold_;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

// The screen's resolution in dots per inch: the X resource Xft.dpi as the desktop sets
// it, else what the screen's size gives (in steps of 24, at least 96). Font sizes are in
// points and frames in Be units of 1/96 inch; the interface kit turns both into pixels
// by it / 96, so the editor never scales anything itself.
float screen_dpi();
