// The colours of the token classes: plain text keeps the view's colour, and every other
// class reads at least 4.5:1 (the contrast that text needs) on white and on the
// highlight behind a matched bracket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <PythonStyler.h>

namespace {

double Luminance(const rgb_color& c)
{
	auto linear = [](uint8 value) {
		double v = value / 255.0;
		return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
	};
	return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double Contrast(const rgb_color& a, const rgb_color& b)
{
	double la = Luminance(a), lb = Luminance(b);
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(PythonStyles, EveryClassReadsWellAndPlainKeepsTheViewsColour)
{
	using namespace python_colour;
	const text_style* styles = PythonStyler::Styles();
	EXPECT_EQ(styles[kPlain].foreground.alpha, 0);
	const rgb_color backgrounds[] = {{255, 255, 255, 255}, {0xFF, 0xE8, 0x9C, 255}};
	for (int token = kPlain + 1; token < kClassCount; token++) {
		const text_style& style = styles[token];
		EXPECT_EQ(style.foreground.alpha, 255) << token;
		EXPECT_EQ(style.background.alpha, 0) << token;
		EXPECT_EQ(style.decoration, 0u) << token;
		for (const rgb_color& background : backgrounds)
			EXPECT_GE(Contrast(style.foreground, background), 4.5) << token;
		for (int other = kPlain + 1; other < token; other++) {
			const rgb_color& a = style.foreground;
			const rgb_color& b = styles[other].foreground;
			EXPECT_FALSE(a.red == b.red && a.green == b.green && a.blue == b.blue)
				<< token << " looks like " << other;
		}
	}
}
