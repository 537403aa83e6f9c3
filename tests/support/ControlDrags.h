// Drags in a test whose screen may be smaller than the window they work in,
// with the magnifier opening over it: a drag finds its control inside that
// window alone (the real look-up under the mouse is the drag's own test).
#pragma once
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/Controls.h"

#include <QWidget>

namespace ol::test {

// Until findTarget is cleared, a drag's target is the control under the
// point inside `window`, or the nearest one holding what lies there.
inline void dragsFindControlsIn(QWidget* window) {
  vcl::ControlDrag::instance().findTarget = [window](QPoint global) -> TControl* {
    for (QWidget* w = window->childAt(window->mapFromGlobal(global)); w; w = w->parentWidget())
      if (TControl* c = asControl(w)) return c;
    return nullptr;
  };
}

} // namespace ol::test
