// The exerciser's events sent as real input, and the checks after each.
#include "tests/exerciser/RunnerImpl.h"
#include "tests/exerciser/WindowInput.h"

#include "annotation/uShapes.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cstdio>

namespace ol::exerciser {

bool Runner::Impl::releaseIfThere(const QPointer<QWidget>& w, const QPointer<QWidget>& window, Qt::MouseButton button,
                                  Qt::KeyboardModifiers mods, QPoint global) {
  if (w) {
    sendMouse(w, QEvent::MouseButtonRelease, button, mods, w->mapFromGlobal(global));
    return true;
  }
  releaseInWindow(window, button, mods, global);
  return false;
}

bool Runner::Impl::switchWindow(const Input& in) {
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || QTestPrivate::qtestMouseButtons)
    return false;
  const bool away = in.target == kOtherProgram;
  QWidget* to = away ? nullptr : widgetAtPath(in.target);
  if (!away && (!to || !to->isWindow() || !to->windowHandle())) return false;
  if (!to && world.otherProgramActive()) return false;
  if (to && to == QApplication::activeWindow() && !world.otherProgramActive()) return false;
  world.holdKeys(in.key == Qt::Key_Alt ? Qt::AltModifier : 0, 0);
  // The Alt of an Alt+Tab goes down in the window that has the keyboard,
  // before the window manager takes the Tab.
  if (in.key == Qt::Key_Alt)
    if (QWidget* from = QApplication::activeWindow(); from && !world.otherProgramActive())
      sendKey(from, true, Qt::Key_Alt, {});
  watchdogEventStarted();
  if (to) {
    QApplication::setActiveWindow(to);
    to->windowHandle()->requestActivate();
    QApplication::processEvents();
  } else {
    world.activateOtherProgram();
  }
  // It comes up in the window reached.
  watchdogEventStarted();
  if (in.key == Qt::Key_Alt && to && to->isVisible() && QApplication::activeWindow() == to)
    sendKey(to, false, Qt::Key_Alt, {});
  world.holdKeys(0, 0);
  return true;
}

bool Runner::Impl::send(const Input& in) {
  if (in.kind == Input::Switch) {
    const bool sent = switchWindow(in);
    watchdogEventStarted();
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sent;
  }
  QWidget* w = widgetAtPath(in.target);
  QPoint pos = in.pos;
  if (w && in.target == strPressedPath) ptPressedOrigin = w->mapToGlobal(QPoint());
  if (!w && (in.kind == Input::Move || in.kind == Input::Release) && QTestPrivate::qtestMouseButtons &&
      in.target == strPressedPath && pHeldWindow && pHeldWindow->isVisible()) {
    // The pressed widget went away (hidden while the button is held): the
    // press took the pointer for its window, so the window system still
    // sends the moves and the release there, and Qt gives them to what is
    // under the pointer. A drag that follows the mouse ends with them.
    const QPoint global = ptPressedOrigin + in.pos;
    w = pHeldWindow->childAt(pHeldWindow->mapFromGlobal(global));
    if (!w) w = pHeldWindow;
    pos = w->mapFromGlobal(global);
  }
  if (!w) {
    // The release of a button held over a widget that went away: the
    // window system sends it elsewhere, and the button is up.
    if (in.kind == Input::Release && QTestPrivate::qtestMouseButtons)
      releaseInWindow(pHeldWindow, Qt::MouseButton(in.button), Qt::KeyboardModifiers(in.mods),
                      ptPressedOrigin + in.pos);
    return false;
  }
  if (in.kind == Input::Press && !QTestPrivate::qtestMouseButtons) {
    pHeldWindow = w->window();
    strPressedPath = in.target;
    ptPressedOrigin = w->mapToGlobal(QPoint());
  }
  const Qt::KeyboardModifiers mods(in.mods);
  const Qt::MouseButton button = Qt::MouseButton(in.button);
  Qt::MouseButtons held = QTestPrivate::qtestMouseButtons;
  if (in.kind == Input::Press) held |= button;
  if (in.kind == Input::Release) held &= ~Qt::MouseButtons(button);
  world.holdKeys(in.mods, int(held));
  if (in.kind != Input::Key) world.pointAt(w->mapToGlobal(pos));
  // A press may close the widget it went to: the window system sends the
  // release elsewhere then, never to what is gone. The activation below
  // runs the event loop, which may take the widget away already (a tool
  // tip, gone once its window is no longer the active one).
  const QPointer<QWidget> guard(w);
  // A press in a window that is not the active one activates it first,
  // as the window manager does (a popup, a window that takes no
  // activation, and any window while a modal one is up, excepted).
  if (in.kind == Input::Press || in.kind == Input::Click || in.kind == Input::DoubleClick) {
    QWidget* top = w->window();
    if (top != QApplication::activeWindow() && top->windowType() != Qt::Popup && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget() && !top->testAttribute(Qt::WA_ShowWithoutActivating) &&
        !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
      QApplication::setActiveWindow(top);
      if (QWindow* handle = top->windowHandle()) handle->requestActivate();
      QApplication::processEvents();
      if (!guard) return false;
    }
  }
  // A press at a point of the widget that its scroll area hides (lists
  // drawn before presses kept to what is on the screen): it gives the
  // keyboard to the control under it that takes it by a click, as the
  // window system's press at a point on the screen would.
  QPointer<QWidget> clickFocus;
  if ((in.kind == Input::Press || in.kind == Input::Click || in.kind == Input::DoubleClick) &&
      !w->visibleRegion().contains(pos))
    for (QWidget* up = w; up && !clickFocus; up = up->isWindow() ? nullptr : up->parentWidget())
      if (up->isEnabled() && (up->focusPolicy() & Qt::ClickFocus)) clickFocus = up;
  if (clickFocus && clickFocus != QApplication::focusWidget()) clickFocus->setFocus(Qt::MouseFocusReason);
  // A click is several events of the window system, each handled in an
  // iteration of the event loop of its own: the watchdog gives each its
  // time (a double click on Load project loads twice).
  const QPoint global = w->mapToGlobal(pos);
  const QPointer<QWidget> window(w->window());
  switch (in.kind) {
  case Input::Press:
    sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
    break;
  case Input::Move:
    sendMouse(w, QEvent::MouseMove, Qt::NoButton, mods, pos);
    break;
  case Input::Release:
    sendMouse(w, QEvent::MouseButtonRelease, button, mods, pos);
    break;
  case Input::Click:
    sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
    watchdogEventStarted();
    QApplication::processEvents();
    releaseIfThere(guard, window, button, mods, global);
    break;
  case Input::DoubleClick:
    // Two clicks in quick succession: the window layer makes the second
    // press the double click.
    sendMouse(w, QEvent::MouseButtonPress, button, mods, pos);
    watchdogEventStarted();
    QApplication::processEvents();
    nextPressDoubles();
    if (!releaseIfThere(guard, window, button, mods, global)) break;
    watchdogEventStarted();
    QApplication::processEvents();
    if (!guard) break;
    expect.secondPress(world.page());
    sendMouse(w, QEvent::MouseButtonDblClick, button, mods, pos);
    watchdogEventStarted();
    QApplication::processEvents();
    releaseIfThere(guard, window, button, mods, global);
    break;
  case Input::Wheel: {
    // The window layer's wheel has no call of Qt's own for tests: the
    // wheel goes to the widget as its window would give it.
    QWheelEvent wheel(QPointF(pos), QPointF(global), QPoint(), QPoint(0, in.delta), QTestPrivate::qtestMouseButtons,
                      mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    break;
  }
  case Input::Key:
    sendKey(w, true, in.key, mods);
    watchdogEventStarted();
    if (guard) sendKey(w, false, in.key, mods);
    break;
  case Input::Switch:
    break;
  }
  world.holdKeys(0, int(QTestPrivate::qtestMouseButtons));
  // What the events posted is handled in later iterations of the loop: a
  // few, so that what the window system queued (the activation of a window
  // just shown) is taken up at this event whichever real-time timer of Qt's
  // was due, and a seed makes the same events on every run.
  watchdogEventStarted();
  for (int i = 0; i < 3; ++i)
    QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

std::optional<Failure> Runner::Impl::sendAndCheck(Step& s) {
  const Input& in = s.input;
  // The picture before an undo that has a step to take back.
  std::optional<UndoProbe> before;
  TEditForm* page = world.page();
  if (isUndo(in) && page && !page->stkUndo.empty() && !nHeldButton && !QTestPrivate::qtestMouseButtons &&
      !vcl::ControlDrag::instance().source()) {
    QImage picture = world.flatPicture();
    if (!picture.isNull()) before = UndoProbe{page, picture, page->stkUndo.size(), page->stkRedo.size(), in};
  }
  std::optional<UndoProbe> pending = std::move(probe);
  probe.reset();
  // Redo's button redoes nothing while it is disabled (the toolbar waits
  // while a drawing is open): a click on it then is no redo.
  const QWidget* redoButton = in.kind == Input::Click ? widgetAtPath(in.target) : nullptr;
  const bool redo = isRedo(in) && (in.kind != Input::Click || (redoButton && redoButton->isEnabled()));

  // (In the page list Escape is the list's, as every key there is.)
  const bool escapeToEditor = isEscape(in) && in.target.startsWith(QLatin1String("TMainEditor:")) &&
                              !in.target.contains(QLatin1String(":lvAnnotations#")) &&
                              !QApplication::activePopupWidget();
  // A note's grip dragged: its release drops the note, wherever it goes.
  const TControl* dragged = vcl::ControlDrag::instance().source();
  const bool gripDragged =
      dragged && dragged->AsWidget() && dragged->AsWidget()->objectName() == QLatin1String("pbDragHandle");
  // A key typed into a field of the panel with an annotation selected:
  // the page as the key found it.
  std::optional<FieldKey> fieldKey;
  if (in.kind == Input::Key && page && page->pSelectedShape && !nHeldButton && !QTestPrivate::qtestMouseButtons &&
      isPanelField(page, widgetAtPath(in.target)))
    fieldKey = FieldKey{page,
                        widgetAtPath(in.target)->objectName(),
                        PageWatch::modelOf(page),
                        page->stkUndo.size(),
                        page->stkRedo.size(),
                        page->pSelectedShape,
                        bool(page->pSelection)};
  expect.before(page, in, nHeldButton || QTestPrivate::qtestMouseButtons);
  watchdogEventStarted();
  const int64_t cpuStart = uiCpuMs();
  const bool sent = send(in);
  nEscapes = sent && escapeToEditor ? nEscapes + 1 : 0;
  if (sent) {
    if (in.kind == Input::Press && !nHeldButton) {
      nHeldButton = in.button;
      strHeldTarget = in.target;
      ptHeld = in.pos;
    } else if ((in.kind == Input::Release && in.button == nHeldButton) || !QTestPrivate::qtestMouseButtons) {
      nHeldButton = 0;
    }
  } else if (!QTestPrivate::qtestMouseButtons) {
    nHeldButton = 0;
  }
  // The timers tick from the event loop too.
  watchdogEventStarted();
  if (in.advanceMs > 0) world.advance(in.advanceMs);
  watchdogEventEnded();
  const int64_t cpu = uiCpuMs() - cpuStart;
  if (cpu > slowest.cpuMs) {
    Input shown = in;
    shown.target = shown.target.section(QLatin1Char('/'), -1);
    slowest = {nEvent, cpu, formatInput(shown)};
  }
  if (!QTestPrivate::qtestMouseButtons) world.restore();
  if (bVerbose) {
    TEditForm* now = world.page();
    // The kinds of the records on top of each history, the newest last.
    auto kinds = [](const TUndoStack* stack) {
      std::string out;
      for (size_t i = stack->size() > 4 ? stack->size() - 4 : 0; i < stack->size(); ++i)
        out += (out.empty() ? "" : ",") + std::to_string((*stack)[i].nOperation);
      return out;
    };
    std::fprintf(
        stderr,
        "%d %s%s\n  %lld ms; page %d: %zu annotations, selected %d, drag copy %d, undo %zu [%s], redo %zu [%s], "
        "canvas %dx%d; keyboard in %s\n",
        nEvent, qPrintable(formatInput(in)), sent ? "" : " (skipped)", static_cast<long long>(cpu),
        _pMainEditor ? _pMainEditor->indexOfEditForm(now) : -1, now ? now->vShapes.size() : 0,
        now && now->pSelectedShape, now && now->pDraggedShape, now ? now->stkUndo.size() : 0,
        now ? kinds(&now->stkUndo).c_str() : "", now ? now->stkRedo.size() : 0, now ? kinds(&now->stkRedo).c_str() : "",
        now && now->pCanvasBmp ? now->pCanvasBmp->Width() : 0, now && now->pCanvasBmp ? now->pCanvasBmp->Height() : 0,
        qPrintable(widgetPath(QApplication::focusWidget())));
  }

  if (std::string problem = world.check(); !problem.empty()) return Failure{nEvent, problem};
  if (fieldKey && sent)
    if (std::string problem = fieldKeyChange(*fieldKey, in); !problem.empty()) return Failure{nEvent, problem};
  const bool held = nHeldButton || QTestPrivate::qtestMouseButtons;
  const bool keyMove =
      in.kind == Input::Key && (in.mods & Qt::ControlModifier) && !(in.mods & Qt::AltModifier) &&
      (in.key == Qt::Key_Left || in.key == Qt::Key_Right || in.key == Qt::Key_Up || in.key == Qt::Key_Down);
  const bool noteDrop = sent && in.kind == Input::Release &&
                        (in.target.contains(QLatin1String("TPaintBox:pbDragHandle#")) || gripDragged);
  const bool oneAction = in.kind != Input::DoubleClick && s.answers.size() < 2;
  if (std::string problem = watch.afterEvent(held, sent && keyMove, strLogFile, noteDrop, oneAction); !problem.empty())
    return Failure{nEvent, problem};
  if (std::string problem = expect.after(world.page(), in, s.answers, sent); !problem.empty())
    return Failure{nEvent, problem};
  // Escape, twice at most, leaves whatever the page is in.
  if (nEscapes >= 2)
    if (const char* mode = modeOf(world.page()))
      return Failure{nEvent, std::string("two Escapes left ") + mode + " open"};

  // An undo followed by a redo gives back both history sizes and the very
  // picture.
  page = world.page();
  if (sent && pending && redo && page == pending->page &&
      (page->stkUndo.size() != pending->undo || page->stkRedo.size() != pending->redo))
    return Failure{nEvent, "an undo took the history from " + std::to_string(pending->undo) + "/" +
                               std::to_string(pending->redo) + " steps to undo/redo, and the redo after it left " +
                               std::to_string(page->stkUndo.size()) + "/" + std::to_string(page->stkRedo.size())};
  if (sent && pending && redo && page == pending->page) {
    const QImage after = world.flatPicture();
    if (!after.isNull() && after != pending->before) {
      if (!strLogFile.isEmpty()) {
        pending->before.save(strLogFile + QStringLiteral(".before-undo.png"));
        after.save(strLogFile + QStringLiteral(".after-redo.png"));
      }
      return Failure{nEvent, "after an undo and a redo the page's picture differs from before the undo"};
    }
  }
  if (sent && before && page == before->page && page->stkUndo.size() < before->undo &&
      page->stkRedo.size() > before->redo)
    probe = std::move(before);
  // Now and then, at rest, the page in front saved and opened again.
  if (++nSinceRoundTrip >= kRoundTripEvery && !held && !QApplication::activeModalWidget() &&
      !QApplication::activePopupWidget() && _pMainEditor && QApplication::activeWindow() == _pMainEditor) {
    nSinceRoundTrip = 0;
    const bool project = ++nRoundTripsMade % 4 == 0;
    if (std::string problem = watch.roundTrip(project, strLogFile); !problem.empty()) return Failure{nEvent, problem};
  }
  return std::nullopt;
}

std::string Runner::Impl::fieldKeyChange(const FieldKey& was, const Input& in) {
  TEditForm* page = world.page();
  if (page != was.page) return {};
  ++nFieldKeys;
  const std::string what = "the key " + QKeySequence(in.key | in.mods).toString().toStdString() +
                           " typed into the panel's field " + was.field.toStdString();
  const PageWatch::Model now = PageWatch::modelOf(page);
  if (now.annotations.size() != was.model.annotations.size())
    return what + " left " + std::to_string(now.annotations.size()) + " annotations, were " +
           std::to_string(was.model.annotations.size());
  if (page->stkUndo.size() < was.undo || page->stkRedo.size() > was.redo)
    return what + " took back a step of the page's history (" + std::to_string(page->stkUndo.size()) + "/" +
           std::to_string(page->stkRedo.size()) + " steps to undo/redo, were " + std::to_string(was.undo) + "/" +
           std::to_string(was.redo) + ")";
  if (bool(page->pSelection) != was.frame) return what + " opened or closed a selection frame on the page";
  if (now.imageRect != was.model.imageRect || now.operations != was.model.operations)
    return what + " changed the page's picture";
  const bool recorded = page->stkUndo.size() > was.undo && page->stkUndo.back().nOperation == uoShapeSettings &&
                        page->stkUndo.back().pShapeToUse == was.selected;
  for (size_t i = 0; i < now.annotations.size(); ++i) {
    const TAnnotationSettings &a = was.model.annotations[i].settings, &b = now.annotations[i].settings;
    const bool selected = page->vShapes[i].pShape.get() == was.selected;
    std::string change;
    if (a.bVisible != b.bVisible || a.shape.bVisible != b.shape.bVisible || a.text.bVisible != b.text.bVisible ||
        a.line.bVisible != b.line.bVisible || a.number.bVisible != b.number.bVisible)
      change = "which of its parts show";
    else if (a.text.strText != b.text.strText)
      change = "its text";
    else if (was.model.annotations[i].layer != now.annotations[i].layer)
      change = "its layer in the drawing order";
    else if (!(was.model.annotations[i] == now.annotations[i]) && !(selected && recorded))
      change = recorded ? "its settings, though the step names another" : "its settings with no step";
    if (!change.empty()) return what + " changed annotation " + std::to_string(i) + ": " + change;
  }
  return {};
}

void Runner::Impl::reset() {
  QTestPrivate::qtestMouseButtons = Qt::NoButton;
  nHeldButton = 0;
  probe.reset();
  slowest = {};
  nEvent = -1;
  nEscapes = 0;
  plan.clear();
  nSincePlan = 0;
  nFieldKeys = 0;
  nSinceRoundTrip = 0;
  nRoundTripsMade = 0;
  strMenuChoice.clear();
  pReplayModal = nullptr;
  nModalInputsLeft = 0;
  // The pages as they are before the first event.
  expect.reset();
  watch.reset();
  watch.afterEvent(false, false, {});
}

} // namespace ol::exerciser
