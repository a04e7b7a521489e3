// The bar Run in Window with Arguments… shows under the text: the arguments, as the
// last run had them, ready to be changed. Enter runs with them (they are split as a
// shell splits words, and kept for every run after); a quote left open is said in the
// bar, which stays; Escape closes it.
#pragma once

#include "TextBar.h"

class BStringView;
class BTextControl;
class BView;

class ArgumentsBar : public TextBar {
public:
	static constexpr float kHeight = 22;

	ArgumentsBar(float width, float bottom, BTextView* text, BView* text_scroller);

	void MessageReceived(BMessage* message) override;

	// Shows `arguments` in the field, all selected.
	void Open(const char* arguments);

	BTextControl* field;
	BStringView* hint_view;
};
