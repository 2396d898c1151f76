#pragma once

// The kit's fonts at the program's start. The UI font is the system's; the symbol font travels
// in the program (a Qt resource, stored uncompressed), since where a system installs it also as
// compressed web fonts (Debian ships .ttf, .woff and .woff2) fontconfig may hand Qt a compressed
// one, which every thread that draws with it inflates again.

namespace vantory {

class Scheduler;

// Registers the bundled symbol font with Qt, drawn from the program's own pages; false when it
// could not be. On the main thread, before the first symbol is drawn: a registration resets the
// font cache of the thread that makes it.
bool loadBundledFonts();

// At the start: Qt reads the list of installed fonts from fontconfig once, under its own lock,
// on first use; read in the background, the Studio's first frame finds it read. Then, on turns of
// their own while the loop idles, the bundled fonts are registered and the generic application
// icon is drawn once, with the symbol font at a size nothing else uses, so the first view that
// shows icons loads no font for it. (Not in the background: a font loaded there stays with that
// thread's font cache.)
void prepareFontsAtStart(Scheduler& scheduler);

} // namespace vantory
