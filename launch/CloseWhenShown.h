#pragma once

class QWidget;

/// The environment variable that turns on CloseWhenShownForTests. Test-only: no user
/// setting, desktop entry or script of the product sets it.
inline constexpr char CloseWhenShownVariable[] = "LABELIMPORT_TEST_ONLY_CLOSE_WINDOW_WHEN_SHOWN";

/// Test-only, for starting an installed program without anyone to close it: when the
/// environment variable CloseWhenShownVariable is exactly "1", waits until the just-shown
/// window is exposed, prints "window shown: <its title>" on stdout and closes the window,
/// which ends the program as closing it by hand does. Does nothing otherwise. Call it right
/// after window.show().
void CloseWhenShownForTests(QWidget& window);
