#pragma once
#include <QString>

// The window needs a display. Without one the toolkit would abort with a page
// of messages; the program says why in one line and ends with status 1.

// The line to print when the environment names no display for a window
// system that needs one (X11 or Wayland); empty when the toolkit may try.
// Other platforms (offscreen, framebuffers) need no display variable.
QString MissingDisplayLine();

// Until the returned guard is destroyed, a fatal toolkit message (a display
// that is set but cannot be reached) prints one line with the toolkit's own
// reason and ends the program with status 1; other messages are held and
// passed on when the guard ends.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};
