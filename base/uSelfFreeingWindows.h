// Ownerless windows that free themselves when they close (the links dialog
// of an upload). The program's shut-down closes those still open first,
// while the options and settings they write to on closing still exist.
#pragma once

class QWidget;

void trackSelfFreeingWindow(QWidget* window);
// Leaves the window to whoever closes it.
void untrackSelfFreeingWindow(QWidget* window);
// Deletes every tracked window that is still open.
void closeSelfFreeingWindows();
