// Internal to the interface kit: fontconfig's start without its cost on the way to the
// first window.
//
// The first font a program opens makes fontconfig read its configuration and its font
// lists, a quarter of the time to the first window. None of that needs the display, so
// it runs on a thread of its own from the moment the application is made, beside the
// display's opening and the window's building.
#pragma once

// Main thread, as the application is made, before the kit starts any other thread:
// starts the load (once).
void toolkit_warm_fonts();
// Whether the toolkit may open fonts now without loading fontconfig a second time: waits
// for the load when it is still running. Toolkit lock held. Every font the toolkit
// opens comes here first (the display's graphics driver sees to it). This is the one
// wait for another thread under the toolkit's lock: the loading thread takes no lock
// but its own, so it always ends.
void toolkit_fonts_ready();
