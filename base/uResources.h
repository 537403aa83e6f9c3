// The core's own cursors and icons, drawn here rather than shipped as files.
// They are found by the names the program asks for them by.
#pragma once
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <optional>

// The cursor of that name with its hot spot; none for an unknown name.
std::optional<QCursor> loadCursorResource(const QString& name);
// The cursor's picture (ARGB32, 32 x 32) and hot spot; a null image for an
// unknown name.
QImage cursorResourceImage(const QString& name, QPoint* hotSpot = nullptr);
// "MAINICON", "MAINICON_IE", "MAINICON_TB", "MAINICON_Ol", "ICON_SMALL",
// "ICON_SMALL_IE", "ICON_SMALL_Ol"; a null icon for an unknown name.
QIcon loadIconResource(const QString& name);
