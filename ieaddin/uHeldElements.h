// The page's elements that the browser keeps in view while the page
// scrolls, and how a whole-page capture lays them out for its tiles.
//
// A sticky one is laid out where the page's flow puts it for the length of
// the capture: there a view as tall as the page shows it, so it comes out
// once and whole, however the tiles cut it, in every column of tiles.
//
// A fixed one, copied into every tile, would hide what scrolls under it at
// each seam, so it is copied in one row of tiles only, where a view as tall
// as the page puts it: one held at the view's bottom (its bottom offset
// given, its top not) in the view that ends the page; any other in the
// first row of tiles it shows in. In the other tiles it is hidden. One held
// at both the view's top and bottom (a side column), or held at its top and
// as tall as the view by a part of the view's height (100vh, 100%, less its
// top), runs down the whole page in such
// a view: it is laid out as tall as that for the capture, and moved for each
// row of tiles to where that view has it. On a page wider than the view it
// lies once across the page too, where a view as wide as the page has it
// (at the page's edge on the side it is held at): it is moved sideways for
// each column of tiles as well, not shown at each view's edge. The
// page's script may pin elements as the page scrolls (a header kept in view
// once the page has scrolled a little), so the elements are looked up again
// for each row of tiles; one pinned only after the capture began lay in the
// page's flow in the tiles before and is hidden wherever it shows from then
// on.
//
// Going, it gives each element the inline style it had, with what the
// page's script changed meanwhile.
#pragma once
#include "platform/com/Com.h"
#include "platform/com/WebBrowser.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

class HeldElements {
public:
  // `origin` is where the view the capture copies begins in the page's
  // window, `view` the size of the page's window; `stretch` says whether
  // the view is the page's own (not an element's inside it). `pageWidth`
  // is the page's width where it is wider than the view (else 0), and
  // `rightToLeft` whether it is written right to left.
  HeldElements(IWebBrowser2* browser, QPoint origin, QSize view, bool stretch, int pageWidth, bool rightToLeft);
  ~HeldElements();
  HeldElements(const HeldElements&) = delete;
  HeldElements& operator=(const HeldElements&) = delete;

  // Looks for elements pinned since the last look; lays the sticky ones
  // out in the page's flow.
  void update();

  // Before a tile of row `row` is copied from `copied` (the view's
  // coordinates), in the view that ends the page or not, the view's top at
  // row `pageTop` of a page `pageHeight` high and its left edge at the
  // page's column `viewLeft`: shows the fixed elements to
  // be copied in this tile, where the page has them, and hides the others
  // that show there. The top of the highest element held at the view's
  // bottom that this tile copies, or INT_MAX.
  int prepareTile(const QRect& copied, bool lastView, int row, int pageTop, int pageHeight, int viewLeft);

  // Whether an element is laid out anew for each row of tiles, where the
  // page's content is.
  bool stretches() const;

  // The boxes (the view's coordinates) of the fixed elements the last
  // prepared tile shows: they lie over the page, not in it.
  const std::vector<QRect>& shownBoxes() const { return vShown; }

private:
  static constexpr int kNotCopiedYet = -1;
  static constexpr int kNeverCopied = -2;
  struct Held {
    ol::com::ComPtr<IHTMLElement2> element;
    IUnknown* identity = nullptr; // held by `element`
    bool bSticky = false;
    bool bAtBottom = false;
    int nCopiedRow = kNotCopiedYet;
    // Running down the page: its box's distances from the view's top and
    // bottom at the start, the height the view gives it (empty where it is
    // held at the view's top and bottom), and, where it is placed sideways
    // too, its box's left and right edges in a view as wide as the page;
    // the declarations it was last laid out with.
    bool bStretched = false;
    int nTop = 0;
    int nBottom = 0;
    QString strViewHeight;
    bool bSideways = false;
    int nPageLeft = 0;
    int nPageRight = 0;
    QString strLaidOut;
    // While the capture's declarations are in its inline style: the style
    // it had, the style as the capture left it, and the properties set.
    bool bChanged = false;
    QString strOwn;
    QString strSet;
    QStringList properties;
  };

  // Whether a fixed element runs down the page in a view as tall as the
  // page (`heldAtBoth`: at the view's top and bottom; else where its height
  // is a part of the view's and it reaches the view's bottom: a header a
  // tenth of the view high stays a header), and where it lies there.
  void findStretch(Held& p, IHTMLCurrentStyle* style, bool heldAtBoth);
  bool known(IUnknown* identity) const;
  // Lays a stretched element out for the view whose top is the page's row
  // `pageTop` and whose left edge its column `viewLeft`, on a page
  // `pageHeight` high.
  void stretch(Held& p, int pageTop, int pageHeight, int viewLeft) const;
  bool boxOf(Held& p, QRect& box) const;
  // Adds `declarations` to the element's inline style, in place of those
  // the capture added before.
  static void change(Held& p, const QString& declarations, const QStringList& properties);
  static void restore(Held& p);

  IWebBrowser2* pBrowser;
  QPoint origin;
  int nViewWidth;
  int nViewHeight;
  bool bStretch;
  int nPageWidth;
  bool bRightToLeft;
  bool bStarted = false;
  std::vector<Held> vHeld;
  std::vector<QRect> vShown;
};
