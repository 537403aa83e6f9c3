// The page's elements that the browser keeps in view while the page
// scrolls, and how a whole-page capture lays them out for its tiles: each
// as a view as tall and as wide as the page has it, once.
//
// Two rules hold for all of them. An element counts as held to the view
// only where the engine shows it held there: it keeps its place in the view
// while the page scrolls. A fixed one whose containing block is an element
// of the page (a wrapper with a transform, a filter, a perspective, a
// containment...) moves with the page, is taken as the page lays it out,
// and is never touched. And whatever the capture changes on the page for
// the picture never changes the page's own size or where its content lies:
// the page is measured before and after an element is first laid out anew,
// and where it changed, the element is left as the page lays it out.
//
// A sticky one is laid out where the page's flow puts it for the length of
// the capture: there a view as tall as the page shows it, so it comes out
// once and whole, however the tiles cut it, in every column of tiles. Where
// the view gives its height, it has the height such a view gives it.
//
// A fixed one, copied into every tile, would hide what scrolls under it at
// each seam, so it is copied in one row of tiles only, where a view as tall
// as the page puts it: one held at the view's bottom (its bottom offset
// given, its top not) in the view that ends the page; any other in the
// first row of tiles it shows in. In the other tiles it is hidden. One whose
// height the view gives (held at the view's top and bottom, or reaching the
// view's bottom, whatever property made it as tall) runs down the whole
// page in such a view: it is laid out as there for the capture, its heights
// taken from the page's height where the view's gave them, and moved for
// each row of tiles to where that view has it. On a page wider than the
// view each lies once across the page too, where a view as wide as the page
// has it (at the page's edge on the side it is held at, and across it where
// it spans the view): it is moved sideways for each column of tiles as
// well, not shown at each view's edge. The page's script may pin elements
// as the page scrolls (a header kept in view once the page has scrolled a
// little), so the elements are looked up again for each row of tiles; one
// pinned only after the capture began lay in the page's flow in the tiles
// before and is hidden wherever it shows from then on.
//
// Offsets are written in the element's own pixels: on a zoomed page an
// element's pixel is not the view's, and is measured.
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
  // `scroller` scrolls the page's content; `origin` is where the view the
  // capture copies begins in the page's window, `view` the size of the
  // page's window; `stretch` says whether the view is the page's own (not
  // an element's inside it). `pageWidth` is the page's width where it is
  // wider than the view (else 0), and `rightToLeft` whether it is written
  // right to left. Finding which elements are held may scroll the page a
  // little: the capture scrolls it to its first row next.
  HeldElements(IWebBrowser2* browser, IHTMLElement2* scroller, QPoint origin, QSize view, bool stretch, int pageWidth,
               bool rightToLeft);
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
    // A fixed element that moves with the page: left alone.
    bool bMoves = false;
    bool bAtBottom = false;
    int nCopiedRow = kNotCopiedYet;
    // Running down the page: its box's distances from the view's top and
    // bottom at the start, whether its bottom offset holds it to the view's
    // bottom, and its heights that the view gave (each a property and its
    // value as the style sheets give it).
    bool bStretched = false;
    double nTop = 0;
    double nBottom = 0;
    bool bBottomGiven = false;
    QStringList vViewHeights;
    // Where it is placed sideways too: its box's left and right edges in a
    // view as wide as the page.
    bool bSideways = false;
    double nPageLeft = 0;
    double nPageRight = 0;
    // The view's pixels in one of the element's own.
    double nScale = 1;
    // Whether it was first laid out anew yet (and the page measured).
    bool bPageChecked = false;
    // While the capture's declarations are in its inline style: the style
    // it had, the style as the capture left it, the properties set and the
    // declarations added.
    bool bChanged = false;
    QString strOwn;
    QString strSet;
    QStringList properties;
    QString strLaidOut;
  };
  // A fixed element found as the capture begins, with what decides how it
  // is laid out.
  struct Found {
    Held held;
    ol::com::ComPtr<IHTMLCurrentStyle> style;
    QRect box;
    bool hasBox = false;
  };
  // The page's size and where its content lies about an element: what a
  // change for the picture must leave as it is.
  struct PageLayout {
    LONG width = 0;
    LONG height = 0;
    QRect parent;
    bool operator==(const PageLayout&) const = default;
  };

  // Keeps the elements that the engine shows held to the view: those whose
  // place in the view a little scroll of the page does not change. The
  // others move with the page.
  void findHeld(std::vector<Found>& found);
  // Scrolls the page a little on an axis it scrolls on; false where it
  // scrolls on none.
  bool scrollALittle();
  // How a fixed element held to the view is laid out for the capture.
  void place(Found& f);
  // Lays a sticky element out in the page's flow, with the heights a view
  // as tall as the page gives it where the view gave them.
  void unstick(Held& p, IHTMLCurrentStyle* style);
  bool known(IUnknown* identity) const;
  // The declarations of a stretched element for the view whose top is the
  // page's row `pageTop` and whose left edge its column `viewLeft`, on a
  // page `pageHeight` high; and of one placed sideways only.
  QString stretched(const Held& p, int pageTop, int pageHeight, int viewLeft) const;
  QString sideways(const Held& p, int viewLeft) const;
  QString sidewaysDeclarations(const Held& p, int viewLeft) const;
  // The element's box in the view's coordinates and pixels.
  bool boxOf(const Held& p, QRect& box) const;
  // How many of the view's pixels one of the element's own is.
  double measureScale(Held& p);
  PageLayout pageLayoutAbout(const Held& p) const;
  // Lays the element out with `declarations`, unless that changes the
  // page's size or where its content lies the first time: false then, and
  // it is left as the page lays it out.
  bool layOut(Held& p, const QString& declarations, const QStringList& properties);
  bool changeKeepingPage(Held& p, const QString& declarations, const QStringList& properties);
  // Adds `declarations` to the element's inline style, in place of those
  // the capture added before, unless they are in it already.
  static void apply(Held& p, const QString& declarations, const QStringList& properties);
  static void change(Held& p, const QString& declarations, const QStringList& properties);
  static void restore(Held& p);

  IWebBrowser2* pBrowser;
  IHTMLElement2* pScroller;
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
