// The windows of a frozen screen, for picking one on the picture: which
// part of the screen each visible window showed. The tree of windows is
// built front-most first, each window's area is cut by the windows in front
// of it, by its parent and by the desktop, and only the visible areas are
// kept, as a flat list in depth-first order (a window's area right before
// its children's). A point is looked up from the back of the list, so the
// deepest window there wins.
#pragma once
#include "platform/win32/Regions.h"
#include "platform/x11/WindowSystem.h"

#include <deque>
#include <vector>

// One window of the tree while it is built.
struct TWndStruct {
  HWND hWnd = nullptr;
  ol::gdi::RegionHandle hRgn;       // screen coordinates; given to the list when kept
  std::deque<TWndStruct> vChildren; // front-most first
  TWndStruct* pParent = nullptr;
};

using TRegionsList = std::vector<ol::gdi::RegionHandle>;

class TWindows {
public:
  // An empty tree: every hit test answers null.
  TWindows();
  ~TWindows();
  TWindows(const TWindows&) = delete;
  TWindows& operator=(const TWindows&) = delete;

  // Fills the list from the desktop's windows (through the window system).
  void build();
  // The innermost kept area containing the point, or null. The region stays
  // the tree's.
  HRGN hitTest(int x, int y) const;
  // Moves every kept area.
  void offsetRegions(int dx, int dy);
  // How many areas were kept.
  int getRegionCount() const { return static_cast<int>(lstRegions.size()); }
  const TRegionsList& regions() const { return lstRegions; }

private:
  void addWindow(TWndStruct& parent, HWND window);
  // Clips node's children against each other and against `area` (node's
  // kept area).
  void clipRegions(TWndStruct& node, HRGN area);

  TWndStruct root;
  TRegionsList lstRegions;
};
