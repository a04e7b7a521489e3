#include "Screen.h"

#include <FL/Fl.H>

#include "ToolkitPrivate.h"

const screen_id B_MAIN_SCREEN_ID = {0};

namespace {

// Toolkit lock held. Asking for the screens opens the display if it is not open yet.
int screen_count()
{
	return Fl::screen_count();
}

}  // namespace

BScreen::BScreen(screen_id id)
	: index_(id.id)
{
	toolkit_init();
}

bool BScreen::IsValid() const
{
	ToolkitLock lock;
	return index_ >= 0 && index_ < screen_count();
}

status_t BScreen::SetToNext()
{
	ToolkitLock lock;
	if (index_ < 0 || index_ + 1 >= screen_count()) {
		index_ = -1;
		return B_ERROR;
	}
	index_++;
	return B_OK;
}

screen_id BScreen::ID() const
{
	return screen_id{index_};
}

BRect BScreen::Frame() const
{
	ToolkitLock lock;
	if (index_ < 0 || index_ >= screen_count())
		return BRect();
	int x, y, w, h;
	Fl::screen_xywh(x, y, w, h, index_);
	return toolkit_be_rect(x, y, w, h);
}
