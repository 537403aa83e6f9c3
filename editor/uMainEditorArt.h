// The editor window's pictures, drawn here: the 24 x 24 glyphs of its
// toolbar buttons (plain, and lit for the button under the mouse) and the
// two states of the capture pane's handle.
#pragma once
#include <QImage>

// Glyphs by the buttons' image index, in toolbar order: upload, save, copy,
// mail, export, print, open, save project, save project as, undo, redo,
// select, window, shape, drawing, pointer, text, image, rect, line, options,
// about, browser.
constexpr int kEditorGlyphCount = 23;
QImage editorToolbarGlyph(int index, bool active);
// The 7 x 55 handle over the splitter; `lit` while the mouse is on it.
QImage paneHandlePicture(bool lit);
