/*
 * Builds a tree of the visible windows with their screen regions, cuts those regions against one
 * another, and moves what remains into a flat list that hit tests and offsets then work on. The
 * tree lives just for the length of build(); the list owns the kept regions afterwards.
 */
#include "editor/uWindows.h"

TWindows::TWindows() = default;
TWindows::~TWindows() = default;

void TWindows::build() {
  auto& ws = ol::x11::windowSystem();
  for (HWND w : ws.topLevelWindows())
    addWindow(root, w);
  const TSize desktop = ws.screenSize();
  root.hRgn = CreateRectRgn(0, 0, desktop.cx, desktop.cy);
  clipRegions(root, root.hRgn);
  // Only the areas are kept; what is left of the tree goes.
  root.vChildren.clear();
}

void TWindows::addWindow(TWndStruct& parent, HWND window) {
  auto& ws = ol::x11::windowSystem();
  TRect r;
  if (!ws.isWindowVisible(window) || !ws.windowRect(window, r) || r.Width() <= 0 || r.Height() <= 0) return;
  TWndStruct& entry = parent.vChildren.emplace_back();
  entry.hWnd = window;
  entry.pParent = &parent;
  QRegion shape;
  if (ws.windowRegion(window, shape)) {
    // A window's own region is relative to the window.
    entry.hRgn = ol::gdi::newRegion(shape.translated(r.Left, r.Top));
  } else {
    entry.hRgn = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
  }
  for (HWND child : ws.childWindows(window))
    addWindow(entry, child);
}

void TWindows::clipRegions(TWndStruct& node, HRGN area) {
  ol::gdi::RegionHandle covered(CreateRectRgn(0, 0, 0, 0));
  for (TWndStruct& c : node.vChildren) {
    // What siblings further in front cover goes first. With siblings at columns 0 to 100 and 50 to
    // 150, the second keeps 100 to 150; one left with nothing is skipped along with its children.
    if (CombineRgn(c.hRgn, c.hRgn, covered, RGN_DIFF) == NULLREGION) continue;
    CombineRgn(covered, covered, c.hRgn, RGN_OR);
    if (CombineRgn(c.hRgn, c.hRgn, area, RGN_AND) == NULLREGION) continue;
    // The list keeps the area; the children are clipped against it there.
    HRGN kept = c.hRgn.release();
    lstRegions.emplace_back(kept);
    clipRegions(c, kept);
  }
}

HRGN TWindows::hitTest(int x, int y) const {
  // Kept siblings never overlap and children lie inside their parent, so the regions holding a
  // point form one chain, deepest last.
  for (auto it = lstRegions.rbegin(); it != lstRegions.rend(); ++it)
    if (PtInRegion(*it, x, y)) return *it;
  return nullptr;
}

void TWindows::offsetRegions(int dx, int dy) {
  for (const auto& r : lstRegions)
    OffsetRgn(r, dx, dy);
}
