#pragma once

class QPushButton;

// Forms size some text buttons for the Windows UI font; the fonts that stand
// in for it on Linux (see AppFonts) set some texts wider, which the button
// would then draw clipped. This widens such a button to its text's advance
// plus the style's padding; the form's width stays the least. Call it after
// every change of the text (the text's font comes from the style sheets, so
// the button is polished first).
void fitWidthToText(QPushButton *button);
