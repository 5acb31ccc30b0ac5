#pragma once

class QMessageBox;

/// Makes `box` wide enough that a window manager's title bar shows its whole title beside the
/// frame's icon and buttons, however short its text: a message box is only as wide as its
/// text and buttons, and a title bar cuts a longer title ("la…ort" for "labelimport"). Call
/// once the title is set, before the box is shown.
void KeepTitleWhole(QMessageBox& box);
