/*
 * Turns the page's COM getters into plain values, so that a failed call reaches callers as zero,
 * false or an empty string, not an HRESULT.
 */
#include "ieaddin/uPageDom.h"

namespace pagedom {

LONG read(IHTMLElement2* e, HRESULT (IHTMLElement2::*getter)(LONG*)) {
  LONG value = 0;
  if (FAILED((e->*getter)(&value))) return 0;
  return value;
}

bool boxOf(IHTMLElement2* e, QRect& box) {
  ol::com::ComPtr<IHTMLRect> rect;
  if (FAILED(e->getBoundingClientRect(rect.put())) || !rect) return false;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  if (FAILED(rect->get_left(&left)) || FAILED(rect->get_top(&top)) || FAILED(rect->get_right(&right)) ||
      FAILED(rect->get_bottom(&bottom)) || right <= left || bottom <= top)
    return false;
  // QRect's corner points are inclusive, the page's right and bottom are not: left 0 and right 100
  // give columns 0 to 99, width 100.
  box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  return true;
}

QString tagOf(IHTMLElement* element) {
  BSTR name = nullptr;
  if (FAILED(element->get_tagName(&name))) return {};
  const QString tag = ol::com::fromBstr(name).toUpper();
  // The getter hands over ownership of the BSTR, so it is freed once converted.
  SysFreeString(name);
  return tag;
}

} // namespace pagedom
