// What the tests of the editor window's controls share: the window shown on
// the screen with pages docked in it, so that its list, toolbar, links and
// the page's canvas take real mouse and key events.
#pragma once
#include "tests/editor/InteractionFixture.h"

#include "base/uPromptDialog.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

namespace ol::test {

class MainEditorInput : public InteractionTest {
protected:
  MainEditorInput() {
    // The test library remembers the buttons it pressed: a test before that
    // left one down would make these clicks arrive with it held.
    QWidget nowhere;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      QTest::mouseRelease(&nowhere, b);
  }
  // A page of the picture (a 400 x 300 pattern when none is given), added
  // and made current in the shown window.
  TEditForm* dockedPage(const QString& name = QStringLiteral("docked"), std::unique_ptr<TBitmap> picture = nullptr) {
    auto* page = new TEditForm(nullptr, &editor, nullptr, picture ? std::move(picture) : patternBitmap(400, 300));
    page->startEditing(false, false);
    editor.addEditForm(page, name);
    if (!editor.isVisible()) {
      editor.SetWindowState(wsNormal);
      editor.setGeometry(0, 0, 900, 640);
      editor.show();
      exposed = QTest::qWaitForWindowExposed(&editor);
    }
    editor.activateEditForm(page, false);
    return page;
  }
  // The window active with the keyboard focus where the system puts it.
  bool activeWindow() {
    editor.activateWindow();
    return QTest::qWaitForWindowActive(&editor);
  }
  // Where a typed key goes: the widget with the focus (the canvas when none
  // has it).
  QWidget* keysGoTo(TEditForm& page) const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : page.pbScreen;
  }
  // Drags go to `target` wherever the mouse is.
  static void dragsGoTo(QWidget* target) {
    ol::vcl::ControlDrag::instance().findTarget = [target](QPoint) { return asControl(target); };
  }
  static QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

  // Where item i of the capture list shows its picture and its caption, in
  // the coordinates of the list's viewport (which gets the mouse).
  QPoint itemPicture(int i) const {
    const QRect r = editor.lvAnnotations->visualRect(editor.lvAnnotations->model()->index(i, 0));
    return QPoint(r.center().x(), r.top() + editor.lvAnnotations->iconSize().height() / 2);
  }
  QPoint itemCaption(int i) const {
    const QRect r = editor.lvAnnotations->visualRect(editor.lvAnnotations->model()->index(i, 0));
    return QPoint(r.center().x(), r.top() + editor.lvAnnotations->iconSize().height() + 8);
  }
  QWidget* listViewport() const { return editor.lvAnnotations->viewport(); }
  // A right click as the window system gives it: the button, then the menu
  // request.
  void rightClickList(QPoint at) {
    QTest::mouseClick(listViewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, listViewport()->mapToGlobal(at));
    QApplication::sendEvent(listViewport(), &menu);
  }
  // The next prompt is answered by a click on its button `button`.
  static void answerPrompt(const QString& button) {
    ui().onModal(QStringLiteral("TPromptDialog"), [=](QWidget* w) {
      auto* d = qobject_cast<TPromptDialog*>(w);
      if (!d) return -1;
      for (TButton* b : d->visibleButtons())
        if (b->Caption() == button) QTest::mouseClick(b, Qt::LeftButton);
      return d->ModalResult();
    });
  }
  int currentIndex() const { return editor.indexOfEditForm(editor.getCurrentEditForm()); }
};

} // namespace ol::test
