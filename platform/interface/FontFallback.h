// Internal to the interface kit: characters that the toolkit's fonts lack are drawn
// with fonts that have them (FontFallback.cpp).
#pragma once

// Makes the display's graphics driver one that falls back; once, on the main thread,
// before anything is drawn.
void toolkit_install_font_fallback();
// How many times a font was looked for (for tests: the look-ups are cached).
long toolkit_fallback_lookups();
