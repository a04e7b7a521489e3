// BPoint and BRect: Be coordinates. A rect is (left, top, right, bottom), edges included,
// so Width() is right - left and the rect covers Width() + 1 pixels.
#pragma once

#include <cstdint>

// Plain value types for positions and areas, with public fields and no checks on what is stored.
// BRect's Set, InsetBy and the Offset methods change the rect itself, while the ByCopy forms leave
// it alone and return a changed copy.
class BPoint {
public:
	float x = 0, y = 0;
	BPoint() = default;
	BPoint(float X, float Y) : x(X), y(Y) {}
	bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
	bool operator!=(const BPoint& o) const { return !(*this == o); }
};

class BRect {
public:
	// The default rect is invalid: its Width() is -1, so it covers 0 pixels.
	float left = 0, top = 0, right = -1, bottom = -1;

	BRect() = default;
	BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

	void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	// Adds a half and cuts the fraction: 9.6 gives 10, but a width of -1 gives 0.
	int32_t IntegerWidth() const { return (int32_t)(right - left + 0.5f); }
	int32_t IntegerHeight() const { return (int32_t)(bottom - top + 0.5f); }
	bool IsValid() const { return left <= right && top <= bottom; }
	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }

	// Negative amounts grow the rect, as BScrollView uses it to make room for a border.
	BRect& InsetBy(float dx, float dy) { left += dx; top += dy; right -= dx; bottom -= dy; return *this; }
	BRect& OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
	// Right and bottom move first, since they need the old left and top: 10..30 sent to 5 becomes
	// 5..25.
	BRect& OffsetTo(float x, float y) { right += x - left; bottom += y - top; left = x; top = y; return *this; }
	BRect InsetByCopy(float dx, float dy) const { BRect r(*this); r.InsetBy(dx, dy); return r; }
	BRect OffsetByCopy(float dx, float dy) const { BRect r(*this); r.OffsetBy(dx, dy); return r; }

	bool Contains(BPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
	bool operator==(const BRect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
	bool operator!=(const BRect& o) const { return !(*this == o); }
};
