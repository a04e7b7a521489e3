// TextDisplay: drawing the rows on screen.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>

using namespace text_display;

// --- drawing ---

void TextDisplay::draw()
{
	if (!Measure())
		return;
	Layout();
	if (caret_pending_)
		ShowCaret();
	ClampTop();
	if (damage() & FL_DAMAGE_ALL) {
		draw_box(box(), x(), y(), w(), h(), color());
	}
	UpdateScrollbar();
	draw_child(*mVScrollBar);
	if (brackets_dirty_)
		FindBrackets();

	fl_push_clip(area_x_, area_y_, area_w_, area_h_);
	fl_color(kBackground);
	fl_rectf(area_x_, area_y_, area_w_, area_h_);
	int gutter = GutterWidth();
	if (gutter > 0) {
		fl_color(kGutterBackground);
		fl_rectf(area_x_, area_y_, gutter, area_h_);
	}
	drawn_numbers_.clear();
	draws_++;

	int sel_start = 0, sel_end = 0;
	bool selected = buffer_->selection_position(&sel_start, &sel_end) != 0 && sel_start < sel_end;
	bool focused = Fl::focus() == this;
	int left = TextLeft() + gutter - hscroll_;
	int text_clip_x = area_x_ + gutter;
	Fl_Color plain = textcolor();

	Row r{top_line_, top_row_};
	int y0 = area_y_ + kTopMargin;
	int bottom = area_y_ + area_h_;
	int spans_line = -1;
	int lex_base = 0;  // where the spans of spans_line count from
	uint32_t state = styler_ != nullptr ? StateOf(r.line) : 0;
	std::vector<text_style_span>& spans = spans_;
	char glyph[4];
	for (int y = y0; y < bottom; y += line_height_) {
		int start, end;
		RowRange(r, &start, &end);
		int line_start = lines_.Start(r.line);
		int line_end = lines_.End(r.line);
		if (styler_ != nullptr && spans_line != r.line) {
			spans.clear();
			// As far as the screen can show of the line, at a glyph or more per pixel
			// column of each row left.
			int rows_left = (bottom - y) / line_height_ + 1;
			int limit = std::min(line_end, start + rows_left * 4 * std::max(64, area_w_));
			if (start - line_start > kLongLine) {
				uint32_t guess;
				lex_base = LexBase(r.line, start, &guess);
				const char* text = buffer_->Piece(lex_base, limit, &scratch_);
				state = LexText(text, limit - lex_base, guess, &spans);
			} else {
				lex_base = line_start;
				state = LexLine(r.line, state, &spans, limit < line_end ? limit : -1);
			}
			spans_line = r.line;
		}
		if (gutter > 0 && r.row == 0) {
			char number[16];
			snprintf(number, sizeof number, "%d", r.line + first_number_);
			fl_color(kGutterText);
			fl_draw(number, area_x_ + kGutterPad, y, gutter - 2 * kGutterPad, line_height_,
				FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
			drawn_numbers_.push_back({r.line + first_number_, y - area_y_});
		}
		const Style* mark = nullptr;
		if (!marks_.empty()) {
			auto found = marks_.find(r.line);
			if (found != marks_.end() && found->second < styles_.size())
				mark = &styles_[found->second];
		}
		Fl_Color mark_colour = mark != nullptr && mark->has_foreground ? mark->foreground : plain;
		fl_push_clip(text_clip_x, area_y_, area_w_ - gutter, area_h_);
		// Backgrounds: the line's mark across the row, then the selection (to the edge
		// where it takes the line feed), the matched brackets and the styles'.
		if (mark != nullptr && mark->has_background) {
			fl_color(mark->background);
			fl_rectf(text_clip_x, y, area_w_ - gutter, line_height_);
		}
		double x = 0;
		int caret_x = -1;
		bool p_stopped = false;  // the row goes on past the right edge
		for (int p = start; p <= end;) {
			if (p == caret_ && (p < end || end == line_end))
				caret_x = left + static_cast<int>(x);
			if (p == end)
				break;
			int next;
			double w = Advance(p, x, &next);
			int px = left + static_cast<int>(x);
			if (px > area_x_ + area_w_ && caret_x >= 0) {
				p_stopped = true;
				break;
			}
			bool in_sel = selected && p >= sel_start && p < sel_end;
			bool bracket = p == bracket_a_ || p == bracket_b_;
			const Style* style = nullptr;
			if (styler_ != nullptr) {
				uint8_t index = SpanStyle(spans, p - lex_base);
				if (index < styles_.size())
					style = &styles_[index];
			}
			int px_end = static_cast<int>(std::ceil(left + x + w));
			if (in_sel || bracket) {
				fl_color(in_sel ? kSelection : kBracket);
				fl_rectf(px, y, px_end - px, line_height_);
			} else if (style != nullptr && style->has_background) {
				fl_color(style->background);
				fl_rectf(px, y, px_end - px, line_height_);
			}
			Fl_Color colour = plain;
			if (!in_sel)
				colour = style != nullptr && style->has_foreground ? style->foreground : mark_colour;
			char c = buffer_->Byte(p);
			if (c != '\t' && c != '\r' && px + w >= text_clip_x) {
				int n = next - p;
				for (int i = 0; i < n; i++)
					glyph[i] = buffer_->Byte(p + i);
				fl_color(colour);
				fl_draw(glyph, n, px, y + ascent_);
			}
			if (style != nullptr && style->decoration != 0 && px_end >= text_clip_x)
				Decorate(style->decoration, px, px_end, y, colour);
			x += w;
			p = next;
		}
		if (mark != nullptr && mark->decoration != 0)
			Decorate(mark->decoration, left, left + static_cast<int>(x), y, mark_colour);
		if (!wrap_)
			widest_ = std::max(widest_, static_cast<int>(x) + (p_stopped ? area_w_ : 0));
		if (selected && end == line_end && end >= sel_start && end < sel_end && r.line + 1 < lines_.Count()) {
			int px = left + static_cast<int>(x);
			fl_color(kSelection);
			fl_rectf(px, y, area_x_ + area_w_ - px, line_height_);
		}
		if (caret_x >= 0 && focused) {
			fl_color(plain);
			fl_rectf(caret_x, y, 2, line_height_);
		} else if (caret_x >= 0 && Fl::focus() == nullptr) {
			fl_color(plain);
			fl_rectf(caret_x, y, 1, line_height_);
		}
		fl_pop_clip();
		if (!NextRow(&r))
			break;
	}
	fl_pop_clip();
	if (!wrap_) {
		UpdateHScrollbar();
		draw_child(*mHScrollBar);
	}
}

// A line under the text from x0 to x1 of the row at y, straight or wavy.
void TextDisplay::Decorate(uint32_t decoration, int x0, int x1, int y, Fl_Color colour)
{
	if (x1 <= x0)
		return;
	int base = std::min(y + ascent_ + 1, y + line_height_ - 3);
	fl_color(colour);
	if (decoration & B_TEXT_WAVY_LINE) {
		// Up and down every two pixels, in step with x, so that pieces drawn one glyph
		// at a time join up.
		for (int x = x0 & ~1; x < x1; x += 2) {
			bool up = (x & 2) != 0;
			fl_line(x, base + (up ? 2 : 0), x + 2, base + (up ? 0 : 2));
		}
	} else if (decoration & B_TEXT_UNDERLINE) {
		fl_xyline(x0, base, x1 - 1);
	}
}
