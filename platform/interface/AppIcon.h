// The application's icon, linked into the program with its other resources (the build
// writes them from the icon's images). Every window of the program shows it; a program
// linked without it gets the toolkit's default icon.
#pragma once

#include <SupportDefs.h>

// One square image, size x size pixels of 4 bytes (red, green, blue, alpha), rows from
// the top.
struct app_icon_image {
	int32 size;
	const uint8* rgba;
};

extern const app_icon_image app_icon_images[];
extern const int32 app_icon_image_count;
