// What the page capture's units read of the page's elements alike: a
// number an element gives, its box in its document's view, its tag.
#pragma once
#include "platform/com/Com.h"
#include "platform/com/WebBrowser.h"

#include <QRect>
#include <QString>

namespace pagedom {

// The number `getter` reads of the element, or 0 where the call fails.
LONG read(IHTMLElement2* e, HRESULT (IHTMLElement2::*getter)(LONG*));
// The element's box in its document's view; false where it has none, or an
// empty one.
bool boxOf(IHTMLElement2* e, QRect& box);
// The element's name in upper case, or empty.
QString tagOf(IHTMLElement* element);

} // namespace pagedom
