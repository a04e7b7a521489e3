#pragma once

#include <string>

#include <InterfaceDefs.h>
#include <SupportDefs.h>

// A dialog shown by the toolkit's thread. Go() blocks the calling thread, without any
// toolkit lock, until a button is pressed, and returns its index; the alert then
// deletes itself. Every window keeps drawing meanwhile.
class BAlert {
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
		const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
		alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	void SetShortcut(int32 index, char key);  // e.g. B_ESCAPE
	char Shortcut(int32 index) const;
	int32 Go();
	// Answers every alert that a thread waits for with its Escape button (or -1 when it
	// has none), so that those threads go on: for the end of a session, which asks
	// nothing and needs the windows' locks.
	static void CancelAll();
	const char* Title() const;
	const char* Text() const;
	int32 CountButtons() const;

private:
	std::string title_, text_, buttons_[3];
	char shortcuts_[3] = {0, 0, 0};
	button_width width_;
	alert_type type_;
};
