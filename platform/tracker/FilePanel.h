#pragma once

#include <Entry.h>
#include <Messenger.h>
#include <SupportDefs.h>

class BMessage;
class BRefFilter;
struct FilePanelPeer;

typedef enum {
	B_OPEN_PANEL,
	B_SAVE_PANEL,
} file_panel_mode;

enum {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
};

// The open and save panels, on the toolkit's own file chooser. Not modal: every other
// window goes on taking keys and close requests while a panel is open. They show
// Python files, or all files. When the user picks, a copy of the panel's message goes
// to the target: an open panel adds the chosen files as "refs"; a save panel adds the
// folder as "directory" (a ref) and the typed name as "name". A save panel asks first
// when that name is taken ("“x.py” already exists. Do you want to replace it?",
// Replace or Cancel); Cancel goes back to the panel. A cancel, or Hide(), sends
// B_CANCEL with "old_what". The target, the directory and the message are copied; the
// caller keeps what it passed.
class BFilePanel {
public:
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 node_flavors = 0,
		bool allow_multiple_selection = true, BMessage* message = nullptr,
		BRefFilter* filter = nullptr, bool modal = false, bool hide_when_done = true);
	virtual ~BFilePanel();

	void Show();
	void Hide();
	bool IsShowing() const;
	file_panel_mode PanelMode() const;
	void SetTarget(BMessenger target);
	void SetMessage(BMessage* message);
	void SetPanelDirectory(const char* directory);
	void SetSaveText(const char* text);

private:
	FilePanelPeer* peer_;
};
