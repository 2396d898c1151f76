#pragma once

// Qt makes the locale's compose table (its dead keys and Compose sequences, thousands of lines)
// when the first key is pressed into a text field, on the main thread: about 7 ms on an idle
// machine, several frames on a busy one. warmUpKeyHandling hands Qt's key handling one synthetic
// press and release of Shift, sent to the field's own window a few turns after the field took
// the focus, so the first real key finds the table made. Shift types nothing, and Qt reads a
// synthetic key's modifiers from the event alone, so the keyboard's state is left as it is. Once
// per process; nothing without an X11 display, nor where an input method takes the keys.

class QWidget;

namespace vantory {

void warmUpKeyHandling(QWidget& field);

} // namespace vantory
