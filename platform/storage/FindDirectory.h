// find_directory: where the standard folders are on this host.
#pragma once

#include <SupportDefs.h>

class BPath;

enum directory_which {
	// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
	B_USER_SETTINGS_DIRECTORY = 3006,
};

// Sets `path` to the folder and returns B_OK whether or not the folder exists yet; with
// `create` it is also made (with missing parents, mode 0700). B_ENTRY_NOT_FOUND, with
// `path` uninitialised, when HOME is unset, empty or relative (and XDG_CONFIG_HOME
// gives no absolute path); B_BAD_VALUE for other `which` values. `volume` is unused.
status_t find_directory(directory_which which, BPath* path, bool create = false,
	void* volume = nullptr);
