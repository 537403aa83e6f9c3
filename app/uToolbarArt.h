// The standalone toolbar's pictures, drawn here: the logo of the collapsed
// toolbar, the menu icons and the bar at the left of the tray menu.
#pragma once
#include <QImage>

// The 24 x 24 logo of the collapsed toolbar.
QImage toolbarLogo();
// The bar at the left of the tray menu, 20 x 130; its first row is the
// colour the bar is stretched with above it. `withName`: the program's name
// above the lens at its foot; without it, the lens alone, for a menu too
// short to show the whole name.
QImage menuBarPicture(bool withName);

// The tray menu's icons (16 x 16), by image index: 0 rectangle, 1 ellipse,
// 2 editor, 3 whole screen, 4 window, 5 open file, 8 region, 10 delayed
// capture, 13 save, 14 clipboard, 15 e-mail, 16 external editor, 18 help,
// 19 check mark; the other indices are empty. `active`: as drawn on the
// highlight of a selected item.
constexpr int kPopupIconCount = 20;
QImage popupIcon(int index, bool active);
// Glyphs of the toolbar buttons without a menu icon.
QImage optionsGlyph();
QImage exitGlyph();
// The arrow of the region button's drop-down.
QImage dropDownGlyph();
