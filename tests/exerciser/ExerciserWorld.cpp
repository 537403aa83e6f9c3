// The exerciser's world: the standalone program with its pages, the seam
// that answers its modal interactions from the run, and the checks of the
// editor window's and the pages' structures.
#include "tests/exerciser/Exerciser.h"
#include "tests/exerciser/WindowInput.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "base/uFormOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uThumbnails.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Sound.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/AssertionLog.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeWindowSystem.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace ol::exerciser {
namespace {

AnswerSource* gAnswers = nullptr;

class QuietSound final : public sound::SoundPlayer {
public:
  bool playFile(const QString&) override { return true; }
};
class QuietOpener final : public shell::UrlOpener {
public:
  bool openUrl(const QUrl&) override { return true; }
};
// Programs the editor starts (mail, an external viewer) are not started.
class QuietLauncher final : public shell::ProcessLauncher {
public:
  shell::ProcessResult start(const shell::ProcessRequest&) override {
    shell::ProcessResult r;
    r.started = true;
    r.exitCode = 0;
    return r;
  }
};

// Forms that would reach the network or a printer close at once, unanswered.
bool isClosedUnseen(const QWidget* form) {
  static const QStringList names{QStringLiteral("Upload"), QStringLiteral("Flickr"), QStringLiteral("Ftp"),
                                 QStringLiteral("Print"), QStringLiteral("Update"), QStringLiteral("Http")};
  const QString cls = QString::fromLatin1(form->metaObject()->className());
  for (const QString& n : names)
    if (cls.contains(n, Qt::CaseInsensitive) || form->objectName().contains(n, Qt::CaseInsensitive)) return true;
  return false;
}

} // namespace

void setAnswerSource(AnswerSource* source) { gAnswers = source; }

// As the X11 window system has it: a popup (a menu, a combo box's list)
// takes the keyboard while it is up but never the activation, a window
// shown without activation (the magnifier) is never activated, a modal
// form that closes gives the activation back to the window it was opened
// over, and so does any active window that closes (the note list). The
// offscreen platform activates every window it shows and leaves the window
// under a popup, or under a window that closed, inactive, so that the
// keyboard would go nowhere.
class ActivationKeeper final : public QObject {
public:
  ActivationKeeper() { qApp->installEventFilter(this); }
  ~ActivationKeeper() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    if (event->type() == QEvent::WindowActivate && w->windowType() != Qt::Popup) {
      if (!takesNoActivation(w)) {
        if (w != lastActive) previous = lastActive;
        lastActive = w;
      } else if (lastActive && lastActive != w) {
        // After the platform's activation has run its course.
        QTimer::singleShot(0, this, [this] { activate(lastActive); });
      }
      return false;
    }
    // The active window closed: the one active before it is again.
    if (event->type() == QEvent::Hide && w == lastActive && w->windowType() != Qt::Popup) {
      QTimer::singleShot(0, this, [this] {
        if (!QApplication::activeWindow() && previous && previous->isVisible()) activate(previous);
      });
      return false;
    }
    if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || w->windowType() != Qt::Popup) return false;
    if (event->type() == QEvent::Show) {
      if (++nPopups == 1) before = QApplication::activeWindow();
    } else if (nPopups > 0 && --nPopups == 0) {
      activate(before);
    }
    return false;
  }

public:
  // The window is the active one again, now and after whatever the
  // platform still has queued (its activation of the popup comes later).
  static void activate(QWidget* window) {
    if (!window || !window->isVisible()) return;
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
    if (QWindow* handle = window->windowHandle()) handle->requestActivate();
  }

private:
  static bool takesNoActivation(const QWidget* w) {
    return w->testAttribute(Qt::WA_ShowWithoutActivating) || (w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  }

  int nPopups = 0;
  QPointer<QWidget> before;
  QPointer<QWidget> lastActive, previous;
};

// Whether the user took the keyboard to the page list (a click in it, Tab
// or Shift+Tab), or it went there on its own (a window activated again
// handing it to the first control that takes keys, a control hidden with it
// handing it to the next one, which counts as a Tab). Only a move of the
// keyboard inside the editor window counts: it comes back to the list when
// the window is activated again as it was.
class ListKeysWatch final : public QObject {
public:
  ListKeysWatch() { qApp->installEventFilter(this); }
  ~ListKeysWatch() override { qApp->removeEventFilter(this); }
  bool takenByUser() const { return bByUser; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType() || !_pMainEditor) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != _pMainEditor) return false;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) bTabbing = true;
      return false;
    }
    // An activation of the window while it is hidden hands the keys to a
    // control that can be seen once it is shown; showing it gives them back
    // to where they were. Nobody saw a move.
    if (event->type() != QEvent::FocusIn || !_pMainEditor->isVisible()) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (w != _pMainEditor->lvAnnotations && !_pMainEditor->lvAnnotations->isAncestorOf(w))
      bByUser = false;
    else if (reason == Qt::MouseFocusReason ||
             (bTabbing && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)))
      bByUser = true;
    bTabbing = false;
    return false;
  }

private:
  bool bByUser = false;
  bool bTabbing = false;
};

// ---------------------------------------------------------------- the seam

// Answers every modal interaction from the run's answer source; keeps the
// key state and the pointer as the events left them.
class ExerciserSeam final : public ui::UiSeam {
public:
  std::function<void(const Input&)> sendInput;
  std::map<int, bool> keys;
  QPoint cursor;
  QString folder;
  std::vector<std::string> problems;
  int depth = 0;

  Answer ask(Answer::Kind kind, const QStringList& choices) {
    // Nested interactions (a box a form's event opened) get the default.
    if (!gAnswers || depth > 0) return Answer{kind, -1, {}, {}};
    return gAnswers->next(kind, choices);
  }

  int messageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
    if (text.contains(QLatin1String("An exception occured")) || caption.contains(QLatin1String("An exception occured")))
      problems.push_back("the program reported an exception: " + text.toStdString());
    std::vector<int> buttons;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDIGNORE}; break; // never retry forever
    case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: buttons = {IDCANCEL}; break;
    default: buttons = {IDOK}; break;
    }
    QStringList choices;
    for (int b : buttons)
      choices << QString::number(b);
    const Answer a = ask(Answer::Box, choices);
    for (int b : buttons)
      if (b == a.value) return b;
    return buttons.back();
  }

  // A modal form runs its own loop. Once it is up, the answer says which of
  // its closing buttons the user takes; the answer's events go to the form
  // first (drawn one by one against the form as it is, when generating),
  // then a click on that button, as the user closes a form. A form that
  // stays up after it is closed with Escape and then its close box.
  int showModal(QWidget* form, const ui::ModalLoop& loop) override {
    if (isClosedUnseen(form)) return mrCancel;
    if (!loop) return mrCancel;
    const bool nested = depth > 0;
    auto over = std::make_shared<bool>(false);
    QPointer<QWidget> alive(form);
    QTimer::singleShot(0, form, [this, alive, nested, over] {
      if (*over || !alive || !alive->isVisible()) return;
      QStringList choices;
      for (int result : closingResults(alive))
        choices << QString::number(result);
      const Answer a = nested || !gAnswers ? Answer{Answer::Modal, -1, {}, {}} : ask(Answer::Modal, choices);
      ++depth;
      if (!nested && gAnswers)
        while (alive && alive->isVisible()) {
          const std::optional<Input> in = gAnswers->nextModalInput();
          if (!in) break;
          if (sendInput) sendInput(*in);
        }
      --depth;
      closeWith(alive, a.value);
    });
    QPointer<QWidget> before = QApplication::activeWindow();
    const int result = loop();
    *over = true;
    ActivationKeeper::activate(before);
    return result;
  }

  // The modal results of the form's closing buttons, and Cancel (Escape or
  // the close box when no button has it).
  static std::vector<int> closingResults(QWidget* form) {
    std::vector<int> out;
    for (TButton* b : form->findChildren<TButton*>())
      if (b->isVisible() && b->isEnabled() && b->ModalResult() != mrNone &&
          std::find(out.begin(), out.end(), b->ModalResult()) == out.end())
        out.push_back(b->ModalResult());
    std::sort(out.begin(), out.end());
    if (std::find(out.begin(), out.end(), mrCancel) == out.end()) out.push_back(mrCancel);
    return out;
  }

  // Closes the form as the user would with that result: a click on the
  // button that gives it (OK: the default button when none gives it), else
  // Escape, else the close box.
  static void closeWith(const QPointer<QWidget>& form, int result) {
    if (!form || !form->isVisible()) return;
    if (result != mrOk && result != mrCancel && result != mrAbort && result != mrRetry && result != mrIgnore &&
        result != mrYes && result != mrNo)
      result = mrCancel;
    TButton* chosen = nullptr;
    for (TButton* b : form->findChildren<TButton*>())
      if (b->isVisible() && b->isEnabled() && b->ModalResult() == result) chosen = chosen ? chosen : b;
    if (!chosen && result == mrOk)
      for (TButton* b : form->findChildren<TButton*>())
        if (b->isVisible() && b->isEnabled() && b->Default()) chosen = chosen ? chosen : b;
    if (chosen) sendClick(chosen, chosen->rect().center());
    if (form && form->isVisible()) {
      QWidget* focus = QApplication::focusWidget();
      sendKeyClick(focus && form->isAncestorOf(focus) ? focus : form.data(), Qt::Key_Escape);
    }
    if (form && form->isVisible()) form->close();
    if (form && form->isVisible()) form->hide();
  }

  ui::FileDialogResult fileDialog(const ui::FileDialogRequest& request) override {
    QStringList choices;
    if (request.kind == ui::FileDialogRequest::Save)
      choices << QStringLiteral("@save.png") << QStringLiteral("@save.jpg") << QStringLiteral("@project.olp");
    else if (request.kind == ui::FileDialogRequest::Folder)
      choices << QStringLiteral("@folder");
    else
      choices << QStringLiteral("@annotated.png") << QStringLiteral("@project.olp") << QStringLiteral("@save.png")
              << QStringLiteral("@missing.png");
    const Answer a = ask(Answer::File, choices);
    ui::FileDialogResult r;
    if (!a.text.startsWith(QLatin1Char('@'))) return r;
    r.accepted = true;
    if (a.text == QLatin1String("@folder"))
      r.files << folder;
    else
      r.files << folder + QLatin1Char('/') + a.text.mid(1);
    r.filterIndex = 1;
    return r;
  }

  short keyState(int virtualKey) override {
    const auto it = keys.find(virtualKey);
    return it != keys.end() && it->second ? short(0x8000) : short(0);
  }
  QPoint cursorPos() override { return cursor; }

  // The menu comes up as a menu; the runner's menu watcher chooses from it
  // with the mouse or the keys, as its answer says.
  QAction* popupMenu(QMenu* menu, const QPoint& at) override { return menu ? menu->exec(at) : nullptr; }

  bool chooseColor(QWidget*, uint32_t& rgb) override {
    const Answer a = ask(Answer::Colour, {});
    if (a.value < 0) return false;
    rgb = uint32_t(a.value) & 0xFFFFFFu;
    return true;
  }
};

// ---------------------------------------------------------------- the world

struct World::Impl {
  test::ModuleFolder module;
  test::ScopedEnv home{"HOME", QFile::encodeName(module.root() + QStringLiteral("home"))};
  QuietSound sounds;
  QuietOpener opener;
  QuietLauncher launcher;
  test::FakeWindowSystem ws;
  test::FakeClock clock;
  test::FakeTimers timers;
  test::AssertionLog asserts;
  ExerciserSeam seam;
  ActivationKeeper activation;
  ListKeysWatch listKeys;
  QString folder;
  // Another program's window, for the activation to go to.
  std::unique_ptr<QWindow> other;
  bool bOk = false;
  int nCaptures = 0;

  void addCapture(int w, int h, const QString& name);
  void addAnnotatedPage();
  void addPageFromPng();
};

namespace {

std::unique_ptr<TBitmap> pattern(int w, int h, int seed) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x)
      line[x] = qRgb((x + seed * 31) & 0xFF, (y + seed * 17) & 0xFF, (x * 7 + y * 13) & 0xFF);
  }
  // Something to read, blur and crop: bands of text-like strokes.
  QPainter p(&image);
  p.setPen(Qt::black);
  for (int y = 20; y < h; y += 60)
    p.drawText(10, y, QStringLiteral("Invoice %1  total 1,234.56  account 00-4711").arg(y));
  p.end();
  auto b = std::make_unique<TBitmap>();
  b->AssignImage(image);
  return b;
}

// Page thumbnails are scaled on worker threads, and the editor's timer takes
// up the finished ones and queues the next, rendering the page for it; the
// renders are paced on the fake clock. A tick waits for every worker, so
// that what it finds done, and so the clock and all that reads it, is the
// same on every run of the same events, however fast the threads ran.
void finishThumbnailJobs() {
  if (!_pMainEditor) return;
  for (const auto& job : _pMainEditor->vThumbCreators)
    while (!job->finished())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

void World::Impl::addCapture(int w, int h, const QString& name) {
  ++nCaptures;
  _pProgram->captureToEditor(name, nullptr, pattern(w, h, nCaptures), QString(), QString(), false);
}

// A page with an annotation of every kind: framed and filled shapes with
// notes, an arrow, a number badge, a freehand drawing, both kinds of
// picture, a highlight and a plain text box.
void World::Impl::addAnnotatedPage() {
  addCapture(800, 600, QStringLiteral("Annotated"));
  TEditForm* page = _pMainEditor->vectEditForms.back();
  auto add = [page](auto&& tune) {
    TAnnotationSettings s;
    page->setDefaultAnnotationSettings(s);
    s.bVisible = true;
    s.shape.bVisible = false;
    s.text.bVisible = false;
    s.line.bVisible = false;
    s.number.bVisible = false;
    tune(s);
    TQKShape* a = page->addShape(&s, nullptr);
    // Notes are given their text by whoever makes the annotation.
    if (TAnnotationCtrl* note = page->getAnnotationCtrl(a)) note->setNoteText(s.text.strText);
    return a;
  };
  add([](TAnnotationSettings& s) {
    s.shape.bVisible = true;
    s.shape.nShapeType = 0;
    s.shape.rect = TRect(40, 40, 220, 140);
    s.text.bVisible = true;
    s.text.strText = QStringLiteral("A framed note");
    s.text.rect = TRect(240, 40, 400, 80);
  });
  add([](TAnnotationSettings& s) {
    s.shape.bVisible = true;
    s.shape.bFilled = true;
    s.shape.nShapeType = 1;
    s.shape.nOpacity = 60;
    s.shape.rect = TRect(300, 160, 420, 260);
    s.number.bVisible = true;
    s.nNumberPosition = 1;
  });
  add([](TAnnotationSettings& s) {
    s.line.bVisible = true;
    s.line.rect = TRect(60, 300, 260, 380);
    s.line.nPenWidth = 4;
    s.line.rightEnd = 1;
    s.text.bVisible = true;
    s.text.strText = QStringLiteral("Arrow");
    s.text.rect = TRect(20, 390, 120, 420);
  });
  add([](TAnnotationSettings& s) {
    s.shape.bVisible = true;
    s.shape.nShapeType = 3;
    s.shape.rect = TRect(500, 60, 640, 180);
    TInk ink;
    ink.color = 0x0000FF;
    ink.nWidth = 3;
    for (int i = 0; i < 20; ++i)
      ink.vPoints.push_back(TShortPoint{int16_t(i * 7), int16_t((i % 5) * 20)});
    s.shape.drawing.rect = TRect(0, 0, 140, 120);
    s.shape.drawing.vInks.push_back(ink);
  });
  add([](TAnnotationSettings& s) {
    s.shape.bVisible = true;
    s.shape.bFilled = true;
    s.shape.nShapeType = 0;
    s.shape.nOpacity = 40;
    s.shape.color = 0x00FFFF;
    s.shape.rect = TRect(40, 480, 400, 520);
  });
  for (uint8_t type : {uint8_t(4), uint8_t(5)}) {
    TQKShape* a = add([type](TAnnotationSettings& s) {
      s.shape.bVisible = true;
      s.shape.rect = type == 4 ? TRect(600, 300, 700, 380) : TRect(600, 420, 680, 480);
    });
    auto picture = pattern(type == 4 ? 100 : 80, type == 4 ? 80 : 60, type);
    if (type == 4)
      a->getShapeObject()->setPicture(picture.get());
    else
      a->getShapeObject()->setFixedPicture(picture.get());
  }
  page->addTextAnnotation(QStringLiteral("https://example.invalid/page"), 5, 5, true);
  page->selectShape(nullptr, false);
}

void World::Impl::addPageFromPng() {
  // The annotated page, saved and opened again: its annotations come back
  // from the PNG's private chunks.
  TEditForm* source = _pMainEditor->vectEditForms.back();
  TMemoryStream png;
  source->savePNG(&png);
  const QString path = folder + QStringLiteral("/annotated.png");
  png.SaveToFile(path);
  _pProgram->openPicture(path, true);
}

World::World() : d(std::make_unique<Impl>()) {
  if (!d->module.ok()) return;
  d->folder = d->module.root() + QStringLiteral("files");
  QDir().mkpath(d->folder);
  d->seam.folder = d->folder;
  sound::installPlayer(&d->sounds);
  shell::installUrlOpener(&d->opener);
  shell::installLauncher(&d->launcher);
  ui::installSeam(&d->seam);
  win::setRegistryFolder(d->module.root() + QStringLiteral("registry"));
  // The update server is a port on this machine where nothing listens.
  for (THostMode mode : {hmStandalone, hmFirefox, hmIE, hmThunderbird}) {
    selectSettingsFile(mode);
    TRegistryBased updates(settingsRoot() + QStringLiteral("\\Updates"));
    updates.writeString(QStringLiteral("strMakerSite"), QStringLiteral("https://127.0.0.1:9"));
  }
  shell::overrideExecutablePath(d->module.folder() + QStringLiteral("ordlune"));
  selectSettingsFile(hmStandalone);
  {
    TRegistryBased root(settingsRoot());
    root.writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
    root.writeString(QStringLiteral("chkCheckForOlUpdates"), QStringLiteral("0"));
    root.writeInteger(QStringLiteral("chkShowWndCapturingHint"), 0);
    root.writeInteger(QStringLiteral("chkShowRegionCapturingHint"), 0);
  }
  // The clipboard is the process's: nothing of an earlier run is pasted.
  QApplication::clipboard()->clear();
  d->clock.nNow = 100000;
  d->timers.beforeTick = finishThumbnailJobs;
  d->ws.screen = TSize(1280, 1024);
  d->ws.screenImage = QImage(1280, 1024, QImage::Format_RGB32);
  d->ws.screenImage.fill(qRgb(40, 60, 90));
  if (!ensureProgram() || !_pMainEditor) return;
  // Sizes a user meets, kept small enough for many events a second under
  // the sanitizers.
  d->addCapture(1024, 768, QStringLiteral("Screen"));
  d->addCapture(600, 2400, QStringLiteral("Tall page"));
  d->addAnnotatedPage();
  d->addPageFromPng();
  _pMainEditor->setGeometry(0, 0, 800, 600);
  _pMainEditor->activateEditFormAt(0, false);
  _pProgram->showEditor();
  _pMainEditor->show();
  // Drags find their control among the program's windows, never in the
  // magnifier that follows the mouse. Where windows overlap, the one on top
  // has it: a tool window or a dialog stands over a main window, a later
  // window over an earlier one. (The set of top-level widgets has an order
  // of its own that changes from run to run.)
  vcl::ControlDrag::instance().findTarget = [](QPoint global) -> TControl* {
    std::vector<QWidget*> tops;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && !top->inherits("TZoomWnd") && top->geometry().contains(global)) tops.push_back(top);
    const QWindowList created = QGuiApplication::topLevelWindows();
    std::sort(tops.begin(), tops.end(), [&created](QWidget* a, QWidget* b) {
      const bool mainA = a->windowType() == Qt::Window, mainB = b->windowType() == Qt::Window;
      if (mainA != mainB) return mainB;
      return created.indexOf(a->windowHandle()) > created.indexOf(b->windowHandle());
    });
    for (QWidget* top : tops)
      for (QWidget* w = top->childAt(top->mapFromGlobal(global)); w; w = w->parentWidget())
        if (TControl* c = dynamic_cast<TControl*>(w)) return c;
    return nullptr;
  };
  QApplication::setActiveWindow(_pMainEditor);
  d->bOk = _pMainEditor->getEditFormCount() == 4 && d->asserts.expressions.isEmpty();
}

World::~World() {
  setAnswerSource(nullptr);
  d->other.reset();
  vcl::ControlDrag::instance().end(false);
  vcl::ControlDrag::instance().findTarget = nullptr;
  shutdownCore();
  setHostCallback(nullptr);
  shell::overrideExecutablePath(QString());
  win::setRegistryFolder(QString());
  ui::installSeam(nullptr);
  shell::installLauncher(nullptr);
  shell::installUrlOpener(nullptr);
  sound::installPlayer(nullptr);
}

bool World::ok() const { return d->bOk; }

void World::restore() {
  if (!_pMainEditor) return;
  // The user captures again once every page is gone, and brings the
  // editor back from the toolbar once it was closed.
  if (_pMainEditor->getEditFormCount() == 0) d->addCapture(640, 400, QStringLiteral("Again"));
  if (!_pMainEditor->getCurrentEditForm()) _pMainEditor->activateEditFormAt(0, false);
  if (!_pMainEditor->isVisible()) {
    _pProgram->showEditor();
    _pMainEditor->show();
  }
  // The keyboard goes to the active window: the editor, unless a window
  // of its own is up.
  if ((!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible()) && !otherProgramActive())
    QApplication::setActiveWindow(_pMainEditor);
}

void World::activateOtherProgram() {
  if (!d->other) {
    d->other = std::make_unique<QWindow>();
    d->other->setObjectName(QStringLiteral("AnotherProgram"));
    d->other->setGeometry(820, 620, 400, 300);
  }
  if (!d->other->isVisible()) d->other->show();
  d->other->requestActivate();
  QApplication::processEvents();
}

bool World::otherProgramActive() const { return d->other && QGuiApplication::focusWindow() == d->other.get(); }

TEditForm* World::page() const { return _pMainEditor ? _pMainEditor->getCurrentEditForm() : nullptr; }

void World::advance(int ms) {
  d->clock.advance(uint32_t(ms));
  d->timers.advance(ms);
}

void World::setSender(std::function<void(const Input&)> send) { d->seam.sendInput = std::move(send); }

void World::holdKeys(int mods, int buttons) {
  d->seam.keys[VK_SHIFT] = mods & Qt::ShiftModifier;
  d->seam.keys[VK_LSHIFT] = mods & Qt::ShiftModifier;
  d->seam.keys[VK_CONTROL] = mods & Qt::ControlModifier;
  d->seam.keys[VK_LCONTROL] = mods & Qt::ControlModifier;
  d->seam.keys[VK_MENU] = mods & Qt::AltModifier;
  d->seam.keys[VK_LMENU] = mods & Qt::AltModifier;
  d->seam.keys[VK_LBUTTON] = buttons & Qt::LeftButton;
  d->seam.keys[VK_RBUTTON] = buttons & Qt::RightButton;
}

void World::pointAt(QPoint global) {
  d->seam.cursor = global;
  d->ws.cursor = TPoint(global.x(), global.y());
}

QImage World::flatPicture() const {
  TEditForm* p = page();
  if (!p || p->isTextEditorShown() || !p->pDisplayBmp) return QImage();
  std::unique_ptr<TBitmap> flat = p->renderToBitmap();
  return flat ? flat->Image().convertToFormat(QImage::Format_RGB32) : QImage();
}

// ---------------------------------------------------------------- checks

namespace {

// A text on one line, its line breaks and tabs escaped.
std::string shown(QString text) {
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return text.toStdString();
}

std::string checkPage(const TEditForm* page, int index) {
  std::ostringstream out;
  auto fail = [&](const std::string& what) {
    if (out.tellp() == 0) out << "page " << index << ": " << what;
  };
  std::set<const TQKShape*> listed;
  std::set<const TAnnotationCtrl*> notes;
  for (const TShapeDescriptor& d : page->vShapes) {
    if (!d.pShape) fail("an empty entry in the annotation list");
    else if (!listed.insert(d.pShape.get()).second) fail("an annotation twice in the annotation list");
    // The drag's hidden copy shares the note of the annotation it copies.
    if (page->pAnnotationsForm && d.pShape.get() != page->pDraggedShape) {
      if (!d.pCtrl) fail("an annotation without its note");
      else if (!notes.insert(d.pCtrl).second)
        fail("two annotations share a note (the second is annotation " +
             std::to_string(&d - &page->vShapes.front()) + " of " + std::to_string(page->vShapes.size()) +
             (page->pDraggedShape ? ", a drag runs" : "") + ")");
      else if (d.pShape && d.pShape->getTextObject() &&
               d.pCtrl->getNoteText() != d.pShape->getTextObject()->getText())
        fail("a note's text \"" + shown(d.pCtrl->getNoteText()) + "\" is not its annotation's text \"" +
             shown(d.pShape->getTextObject()->getText()) + "\"");
    }
  }
  const size_t annotations = page->vShapes.size() - (listed.count(page->pDraggedShape) ? 1 : 0);
  if (page->pAnnotationsForm && page->pAnnotationsForm->vEdits.size() != annotations)
    fail("the note list has " + std::to_string(page->pAnnotationsForm->vEdits.size()) + " notes for " +
         std::to_string(annotations) + " annotations");
  std::set<const TQKShape*> ordered;
  for (const TQKShape* s : page->vDrawingOrder) {
    if (!listed.count(s)) fail("the drawing order holds an annotation that is not in the list");
    if (!ordered.insert(s).second) fail("an annotation twice in the drawing order");
  }
  if (ordered.size() != listed.size()) fail("an annotation missing from the drawing order");
  if (page->pSelectedShape && !listed.count(page->pSelectedShape))
    fail("the selection points outside the annotation list");
  const bool dragging = vcl::ControlDrag::instance().source() == page->pbScreen;
  if (page->pDraggedShape) {
    if (page->pDraggedShape == page->pSelectedShape) fail("the hidden drag copy is selected");
    if (!dragging) fail("the hidden drag copy outlived the drag");
  }
  // What the histories point to: the page's annotations, or those a
  // removal record keeps; never the drag copy.
  std::set<const TQKShape*> kept;
  for (const TUndoStack* stack : {&page->stkUndo, &page->stkRedo})
    for (const _TUndoRedoStruct& r : *stack)
      if (r.pShapeToCreate) {
        if (listed.count(r.pShapeToCreate.get())) fail("a removal record keeps an annotation that is on the page");
        kept.insert(r.pShapeToCreate.get());
      }
  for (const TUndoStack* stack : {&page->stkUndo, &page->stkRedo})
    for (const _TUndoRedoStruct& r : *stack) {
      auto known = [&](const TQKShape* s) { return listed.count(s) || kept.count(s); };
      if (page->pDraggedShape &&
          (r.pShapeToUse == page->pDraggedShape ||
           std::find(r.vOrder.begin(), r.vOrder.end(), page->pDraggedShape) != r.vOrder.end()))
        fail("the hidden drag copy is in an undo record");
      if (r.nOperation == uoShapeRemoved && !r.pShapeToCreate) fail("a removal record without its annotation");
      if ((r.nOperation == uoShapeAdded || r.nOperation == uoShapeSettings || r.nOperation == uoShapeText) &&
          !known(r.pShapeToUse))
        fail("an undo record (kind " + std::to_string(r.nOperation) + ") names an annotation nobody holds");
      for (const TQKShape* s : r.vOrder)
        if (!known(s)) fail("a drawing-order record names an annotation nobody holds");
    }
  return out.str();
}

QString listCaption(const QString& name) { return name.size() > 45 ? name.left(45) + QStringLiteral("...") : name; }

} // namespace

std::string World::check() const {
  for (const std::string& p : d->seam.problems)
    return p;
  if (!d->asserts.expressions.isEmpty())
    return "a failed assertion: " + d->asserts.expressions.join(QStringLiteral("; ")).toStdString() + " in " +
           d->asserts.units.join(QStringLiteral("; ")).toStdString();
  TMainEditor* editor = _pMainEditor;
  if (!editor) return "the editor window is gone";
  const int n = editor->getEditFormCount();
  if (editor->lvAnnotations->ItemCount() != n)
    return "the page list has " + std::to_string(editor->lvAnnotations->ItemCount()) + " items for " +
           std::to_string(n) + " pages";
  if (editor->ilstThumbnails->Count() != n) return "the thumbnails are not one per page";
  if (editor->pCaptureNames.size() < n) return "a page without its name";
  for (int i = 0; i < n; ++i) {
    const QString name = editor->getCaptureName(i);
    if (editor->lvAnnotations->ItemCaption(i) != listCaption(name))
      return "page list item " + std::to_string(i) + " reads \"" + editor->lvAnnotations->ItemCaption(i).toStdString() +
             "\", the page is named \"" + name.toStdString() + "\"";
    if (editor->lvAnnotations->ItemImageIndex(i) != i)
      return "page list item " + std::to_string(i) + " shows another page's thumbnail";
  }
  if (editor->pCurrentEditForm && editor->indexOfEditForm(editor->pCurrentEditForm) < 0)
    return "the current page is not in the page list";
  // The window stays usable: its toolbar waits only for a drawing of the
  // page in front, or for a modal dialog.
  TEditForm* page = editor->getCurrentEditForm();
  const bool drawing = page && page->pnlPens && !page->pnlPens->isHidden();
  if (editor->isVisible() && !editor->pnlTools->isEnabled() && !drawing && !QApplication::activeModalWidget())
    return "the editor window's toolbar is disabled, and the page in front has no drawing open";
  // Delete goes where the user put the keyboard: after a click on the
  // canvas selected an annotation, never to the page list (where it deletes
  // pages) unless the user took it there.
  if (page && page->pSelectedShape && !editor->bListFocused && editor->isVisible() && !d->listKeys.takenByUser()) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == editor->lvAnnotations || editor->lvAnnotations->isAncestorOf(focus)))
      return "the keyboard went to the page list by itself while an annotation selected on the canvas waits for it";
  }
  for (int i = 0; i < n; ++i) {
    const std::string p = checkPage(editor->vectEditForms[size_t(i)], i);
    if (!p.empty()) return p;
  }
  return {};
}

} // namespace ol::exerciser
