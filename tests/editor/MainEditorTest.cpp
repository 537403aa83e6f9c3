// The editor window's page list: the four per-page structures under random
// sequences of adding, deleting and moving; unique naming and captions; the
// current page after deletions and the list's keys; thumbnails made on the
// worker and applied to the right page; the rename dialog; the busy flag
// and the project name; key-up, the wheel and canvas drags handed from the
// window's controls to the page.
#include "app/uMainEditorOutput.h"
#include "editor/uNameInput.h"
#include "editor/uThumbnails.h"
#include "editor/uZoomWnd.h"
#include "platform/vcl/ImgList.h"
#include "platform/win32/Sound.h"
#include "tests/editor/MainEditorFixture.h"
#include "tests/support/Shots.h"

#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <random>

using namespace ol::test;

namespace {

// A page made in the one place the test keeps for it, so that a page made
// after the last one went has that page's address, as the allocator may
// give a freed address to the next page.
class PageInTheSlot : public TEditForm {
public:
  using TEditForm::TEditForm;
  static void* operator new(size_t size) {
    if (size > sizeof(slot) || taken) throw std::bad_alloc();
    taken = true;
    return slot;
  }
  static void operator delete(void*) { taken = false; }

private:
  alignas(TEditForm) static inline unsigned char slot[sizeof(TEditForm)];
  static inline bool taken = false;
};

class MainEditor : public PageTest {
protected:
  // The window's output commands, as the program installs them at start.
  MainEditor() { installEditorOutputCommands(); }

  // A page of one colour, added under `name`.
  template <class Page = TEditForm>
  TEditForm* addPage(const QString& name, QRgb colour, int w = 40, int h = 30, bool deferThumbnail = false) {
    auto bitmap = std::make_unique<TBitmap>();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    bitmap->AssignImage(image);
    auto* page = new Page(nullptr, &editor, nullptr, std::move(bitmap));
    page->startEditing(false, false);
    editor.addEditForm(page, name, deferThumbnail);
    colours[page] = colour;
    names[page] = editor.getEditFormName(page);
    return page;
  }

  // The centre pixel of thumbnail i.
  QRgb thumbColour(int i) const {
    const QImage image = editor.ilstThumbnails->Image(i);
    return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
  }

  // Page i, item i, name i and thumbnail i belong together.
  void expectInStep(const char* where) {
    SCOPED_TRACE(where);
    const int n = editor.getEditFormCount();
    ASSERT_EQ(editor.lvAnnotations->ItemCount(), n);
    ASSERT_EQ(editor.ilstThumbnails->Count(), n);
    ASSERT_GE(editor.pCaptureNames.size(), n);
    for (int i = 0; i < n; ++i) {
      TEditForm* page = editor.vectEditForms[i];
      EXPECT_EQ(editor.lvAnnotations->ItemImageIndex(i), i);
      EXPECT_EQ(editor.getCaptureName(i), names[page]);
      EXPECT_EQ(editor.lvAnnotations->ItemCaption(i), names[page]);
      EXPECT_EQ(thumbColour(i), colours[page] | 0xFF000000u) << "thumbnail " << i;
    }
    // The current page, and the one last made current, are pages of the list.
    TEditForm* current = editor.getCurrentEditForm();
    EXPECT_TRUE(!current || editor.indexOfEditForm(current) >= 0);
    EXPECT_TRUE(!editor.pCurrentEditForm || editor.indexOfEditForm(editor.pCurrentEditForm) >= 0);
  }

  std::map<TEditForm*, QRgb> colours;
  std::map<TEditForm*, QString> names;
};

} // namespace

TEST_F(MainEditor, RandomEditsKeepPageItemNameAndThumbnailInStep) {
  std::mt19937 random(7);
  int made = 0;
  // Deleting the last page asks the program to close the editor: none here.
  for (int step = 0; step < 160; ++step) {
    const int n = editor.getEditFormCount();
    switch (n == 0 ? 0 : random() % 7) {
    case 0:
    case 1: {
      const QString name = QStringLiteral("page %1").arg(made);
      TEditForm* page = addPage(name, qRgb(20 + made * 7 % 200, 255 - made * 3 % 200, made * 13 % 256));
      names[page] = name;
      ++made;
      if (random() % 2) editor.activateEditForm(page, false);
      break;
    }
    case 2:
      editor.activateEditFormAt(random() % n, false);
      editor.deleteCurrentEditForm();
      break;
    case 3: {
      editor.bBulkSelection = true;
      editor.lvAnnotations->ClearSelection();
      for (int i = 0; i < n; ++i)
        editor.lvAnnotations->SetItemSelected(i, random() % 3 == 0);
      editor.bBulkSelection = false;
      editor.deleteSelectedEditForms();
      break;
    }
    case 4:
      editor.moveEditForm(random() % n, random() % n);
      break;
    case 5:
      editor.activateEditFormAt(random() % n, false);
      editor.deleteAllEditFormsExcept(editor.indexOfEditForm(editor.getCurrentEditForm()));
      break;
    default:
      if (random() % 4 == 0) editor.closeAllEditForms();
      break;
    }
    expectInStep("after a step");
    if (HasFailure()) return;
  }
}

TEST_F(MainEditor, NamesAreMadeUniqueAndLongNamesAreCutInTheList) {
  addPage(QStringLiteral("Report"), qRgb(255, 0, 0));
  addPage(QStringLiteral("Report"), qRgb(0, 255, 0));
  addPage(QStringLiteral("Report"), qRgb(0, 0, 255));
  addPage(QStringLiteral("report"), qRgb(9, 9, 9));
  EXPECT_EQ(editor.getCaptureName(0), QStringLiteral("Report"));
  EXPECT_EQ(editor.getCaptureName(1), QStringLiteral("Report_1"));
  EXPECT_EQ(editor.getCaptureName(2), QStringLiteral("Report_2"));
  EXPECT_EQ(editor.getCaptureName(3), QStringLiteral("report")) << "case counts";
  // Its own name does not count against it.
  editor.setCaptureName(1, QStringLiteral("Report"));
  EXPECT_EQ(editor.getCaptureName(1), QStringLiteral("Report_1"));

  struct Case {
    int length;
    bool cut;
  };
  for (const Case c : {Case{45, false}, Case{46, true}, Case{80, true}}) {
    const QString name(c.length, QLatin1Char('n'));
    editor.setCaptureName(0, name);
    EXPECT_EQ(editor.getCaptureName(0), name);
    EXPECT_EQ(editor.lvAnnotations->ItemCaption(0), c.cut ? QString(45, QLatin1Char('n')) + QStringLiteral("...") : name);
  }
  // The window caption is the current page's full name.
  editor.activateEditFormAt(0, false);
  EXPECT_EQ(editor.Caption(), QString(80, QLatin1Char('n')));
  EXPECT_EQ(editor.getEditFormName(editor.vectEditForms[2]), QStringLiteral("Report_2"));
  EXPECT_EQ(editor.getCaptureName(9), QString());
}

TEST_F(MainEditor, EveryNameAPageIsGivenIsCleanedAsTheRenameBoxCleansIt) {
  // Names reach a page from a capture's title, a file, a project or the
  // save dialog, none of them typed into the rename box: control characters
  // and the characters a file name cannot hold come out as "_", whichever
  // way the name was given.
  const struct {
    const char* how;
    QString given;
    QString kept;
  } cases[] = {
      {"an escape sequence", QStringLiteral("esc\x1b[31mred"), QStringLiteral("esc_[31mred")},
      {"a bell and a tab", QStringLiteral("bell\a\tx"), QStringLiteral("bell__x")},
      {"a line break", QStringLiteral("two\r\nlines"), QStringLiteral("two__lines")},
      {"C1 controls", QStringLiteral("nel") + QChar(0x85) + QStringLiteral("csi") + QChar(0x9B),
       QStringLiteral("nel_csi_")},
      {"a line separator", QString::fromUtf16(u"ls\u2028x"), QStringLiteral("ls_x")},
      {"a path", QStringLiteral("a/b:c*d?"), QStringLiteral("a_b_c_d_")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // As a capture names its new page, then as a save or a project renames it.
    addPage(c.given, qRgb(90, 90, 90));
    const int index = editor.getEditFormCount() - 1;
    EXPECT_EQ(editor.getCaptureName(index), c.kept) << "named when added";
    editor.setCaptureName(index, QStringLiteral("plain"));
    editor.setCaptureName(index, c.given);
    EXPECT_EQ(editor.getCaptureName(index), c.kept) << "renamed";
    EXPECT_EQ(editor.lvAnnotations->ItemCaption(index), c.kept) << "the list";
    editor.activateEditFormAt(index, false);
    EXPECT_EQ(editor.windowTitle(), c.kept) << "the title";
  }
}

TEST_F(MainEditor, AReversingNameShowsInItsStoredOrderInTheListAndTheCaption) {
  // Shown as is, U+202E would make this read "exe.png".
  const QString reversing = QString::fromUtf16(u"\u202Egnp.exe");
  addPage(reversing, qRgb(200, 40, 40));
  addPage(reversing, qRgb(40, 200, 40));
  addPage(QString::fromUtf16(u"Quarterly \u2067report\u2069 \u202Bfinal\u202C"), qRgb(40, 40, 200));
  struct Case {
    int index;
    QString name;
  };
  const Case cases[] = {{0, QStringLiteral("_gnp.exe")},
                        {1, QStringLiteral("_gnp.exe_1")},
                        {2, QStringLiteral("Quarterly _report_ _final_")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(editor.getCaptureName(c.index), c.name);
    EXPECT_EQ(editor.lvAnnotations->ItemCaption(c.index), c.name);
    editor.activateEditFormAt(c.index, false);
    EXPECT_EQ(editor.Caption(), c.name);
    EXPECT_EQ(editor.windowTitle(), c.name);
  }
  editor.activateEditFormAt(0, false);
  editor.resize(900, 600);
  editor.show();
  saveShot(editor.lvAnnotations, QStringLiteral("page-list-bidi-names"));
}

TEST_F(MainEditor, DeletingMakesTheNeighbourCurrentAndKeysWalkThePages) {
  for (int i = 0; i < 4; ++i)
    addPage(QStringLiteral("p%1").arg(i), qRgb(i * 50, 0, 0));
  std::vector<TEditForm*> pages = editor.vectEditForms;
  auto currentIndex = [&] { return editor.indexOfEditForm(editor.getCurrentEditForm()); };

  editor.activateEditFormAt(3, false);
  editor.deleteCurrentEditForm();
  EXPECT_EQ(editor.getCurrentEditForm(), pages[2]) << "the last page's predecessor";
  editor.activateEditFormAt(1, false);
  editor.deleteCurrentEditForm();
  EXPECT_EQ(editor.getCurrentEditForm(), pages[2]) << "the page that takes its position";
  EXPECT_EQ(editor.pCurrentEditForm, pages[2]);

  // Keys of the list: Ctrl+PgUp wraps to the last page, Ctrl+PgDn to the first.
  editor.activateEditFormAt(0, false);
  QTest::keyClick(editor.lvAnnotations, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(currentIndex(), 1);
  QTest::keyClick(editor.lvAnnotations, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(currentIndex(), 0);
  QTest::keyClick(editor.lvAnnotations, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(currentIndex(), 1) << "Ctrl+Tab goes back to the page before";

  // Enter on a selected item that is not current makes it current.
  editor.bBulkSelection = true;
  editor.lvAnnotations->ClearSelection();
  editor.lvAnnotations->SetItemSelected(0, true);
  editor.bBulkSelection = false;
  QTest::keyClick(editor.lvAnnotations, Qt::Key_Return);
  EXPECT_EQ(currentIndex(), 0);

  // Deleting the selection with the current page in it: the focused item's
  // position becomes current.
  addPage(QStringLiteral("p4"), qRgb(1, 2, 3));
  editor.activateEditFormAt(0, false);
  editor.bBulkSelection = true;
  editor.lvAnnotations->ClearSelection();
  editor.lvAnnotations->SetItemSelected(0, true);
  editor.lvAnnotations->SetItemSelected(1, true);
  editor.lvAnnotations->SetItemFocused(1);
  editor.bBulkSelection = false;
  TEditForm* survivor = editor.vectEditForms[2];
  editor.deleteSelectedEditForms();
  EXPECT_EQ(editor.getEditFormCount(), 1);
  EXPECT_EQ(editor.getCurrentEditForm(), survivor);
  expectInStep("after the deletions");
}

TEST_F(MainEditor, DeletingTheLastPageForgetsTheCurrentPageAndTheProjectName) {
  TEditForm* only = addPage(QStringLiteral("one"), qRgb(1, 1, 1));
  editor.activateEditFormAt(0, false);
  EXPECT_EQ(editor.pCurrentEditForm, only);
  editor.strProjectFileName = QStringLiteral("/tmp/old.qlp");
  editor.deleteCurrentEditForm();
  EXPECT_EQ(editor.pCurrentEditForm, nullptr);
  EXPECT_EQ(editor.getCurrentEditForm(), nullptr);
  EXPECT_TRUE(editor.strProjectFileName.isEmpty()) << "the next project Save must ask for a name";
}

TEST_F(MainEditor, MovingAPageShiftsThePagesBetweenWithTheirThumbnails) {
  for (int i = 0; i < 4; ++i) {
    TEditForm* p = addPage(QStringLiteral("m%1").arg(i), qRgb(i * 60, 255 - i * 60, 0));
    names[p] = QStringLiteral("m%1").arg(i);
  }
  std::vector<TEditForm*> before = editor.vectEditForms;
  editor.moveEditForm(0, 2);
  EXPECT_EQ(editor.vectEditForms, (std::vector<TEditForm*>{before[1], before[2], before[0], before[3]}));
  expectInStep("moved forward");
  editor.moveEditForm(3, 0);
  EXPECT_EQ(editor.vectEditForms, (std::vector<TEditForm*>{before[3], before[1], before[2], before[0]}));
  expectInStep("moved back");
}

// ---------------------------------------------------------------- thumbnails

TEST_F(MainEditor, AWaitingThumbnailIsBlankUntilItsPageIsPaintedAndFollowsAMove) {
  addPage(QStringLiteral("a"), qRgb(255, 0, 0));
  TEditForm* waiting = addPage(QStringLiteral("b"), qRgb(0, 0, 255), 40, 30, true);
  TEditForm* gone = addPage(QStringLiteral("c"), qRgb(0, 255, 0), 40, 30, true);
  EXPECT_EQ(thumbColour(1), qRgb(255, 255, 255));
  EXPECT_EQ(thumbColour(2), qRgb(255, 255, 255));
  editor.moveEditForm(1, 0);
  editor.removeEditForm(gone);
  colours.erase(gone);
  names.erase(gone);
  editor.activateEditForm(waiting, false);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_TRUE(editor.vThumbCreators.empty()) << "the collecting timer leaves a waiting picture to the paint";
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  waiting->pbScreen->repaint();
  QTest::qWait(20);
  EXPECT_EQ(thumbColour(0), qRgb(0, 0, 255)) << "made once the page was painted, at its item after the move";
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_TRUE(editor.vThumbCreators.empty()) << "that picture took in the page as it is";
  expectInStep("after the waiting thumbnail");
}

TEST(Thumbnails, TheFitKeepsTheAspectAndCentres) {
  struct Case {
    int w, h;
    QRect expected;
  };
  const Case cases[] = {
      {800, 3000, QRect(56, 0, 28, 105)}, {3000, 800, QRect(0, 34, 140, 37)}, {500, 500, QRect(17, 0, 105, 105)},
      {0, 100, QRect(0, 0, 140, 105)},    {-5, -5, QRect(0, 0, 140, 105)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(fitThumbnail(140, 105, c.w, c.h), c.expected);
  }
}

namespace {
// Holds every job body until released; going, it lets them all run.
struct Latch {
  Latch() {
    TThumbCreator::bodyHook = [this] { wait(); };
  }
  ~Latch() {
    release();
    TThumbCreator::bodyHook = nullptr;
  }
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

void waitForJobs(TMainEditor& editor) {
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    for (const auto& job : editor.vThumbCreators)
      all = all && job->finished();
    if (all) return;
    QTest::qWait(5);
  }
}
} // namespace

TEST_F(MainEditor, AThumbnailFollowsItsPageAndADeletedPageGetsNone) {
  editor.tmrUpdateThumbnails->SetEnabled(false); // ticks by hand
  TEditForm* red = addPage(QStringLiteral("red"), qRgb(255, 0, 0), 60, 40);
  TEditForm* green = addPage(QStringLiteral("green"), qRgb(0, 255, 0), 60, 40);
  TEditForm* blue = addPage(QStringLiteral("blue"), qRgb(0, 0, 255), 60, 40);
  editor.activateEditForm(red, false);
  editor.activateEditForm(green, false);
  editor.activateEditForm(blue, false);
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  ASSERT_TRUE(editor.vThumbCreators.empty());
  // Each page changes while shown; its job runs behind a latch.
  Latch latch;
  // A change of the picture, rendered as every change is.
  auto paint = [](TEditForm* page, QRgb colour) {
    page->pImageBmp->Image().fill(colour);
    page->rebuildImage();
    page->redraw();
  };
  editor.activateEditForm(red, false);
  paint(red, qRgb(200, 200, 0));
  editor.activateEditForm(green, false); // queues red's job
  paint(green, qRgb(0, 200, 200));
  editor.activateEditForm(blue, false); // queues green's job
  ASSERT_EQ(editor.vThumbCreators.size(), 2u);
  // Green goes while its job runs; red moves to the end.
  editor.removeEditForm(green);
  editor.moveEditForm(0, 1);
  latch.release();
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_TRUE(editor.vThumbCreators.empty());
  EXPECT_EQ(editor.vectEditForms, (std::vector<TEditForm*>{blue, red}));
  EXPECT_EQ(thumbColour(1), qRgb(200, 200, 0)) << "red's result lands at its new place";
  EXPECT_EQ(thumbColour(0), qRgb(0, 0, 255)) << "blue keeps its own";
  // The fitted picture is centred on white, framed in silver.
  const QImage thumb = editor.ilstThumbnails->Image(1);
  EXPECT_EQ(thumb.pixel(0, 0) | 0xFF000000u, qRgb(192, 192, 192));
  EXPECT_EQ(thumb.pixel(70, 3) | 0xFF000000u, qRgb(255, 255, 255)) << "above a 3:2 picture lies white";
}

TEST_F(MainEditor, ANewPageAtADeletedPagesAddressKeepsItsOwnThumbnail) {
  editor.tmrUpdateThumbnails->SetEnabled(false); // ticks by hand
  TEditForm* stays = addPage(QStringLiteral("stays"), qRgb(9, 9, 9));
  Latch latch;
  // A page changes, its job starts, and the page goes while the job runs;
  // the next page is made at its address.
  TEditForm* old = addPage<PageInTheSlot>(QStringLiteral("old"), qRgb(255, 0, 0), 60, 40);
  editor.activateEditForm(old, false);
  old->pImageBmp->Image().fill(qRgb(250, 250, 0));
  old->rebuildImage();
  old->redraw();
  editor.queueThumbnail(old);
  editor.activateEditForm(stays, false);
  editor.removeEditForm(old);
  TEditForm* fresh = addPage<PageInTheSlot>(QStringLiteral("new"), qRgb(0, 0, 255), 60, 40);
  ASSERT_EQ(fresh, old);
  latch.release();
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  const int i = editor.indexOfEditForm(fresh);
  ASSERT_GE(i, 0);
  EXPECT_EQ(thumbColour(i), qRgb(0, 0, 255)) << "not the deleted page's picture";
}

TEST_F(MainEditor, TheTimerQueuesOneJobAtATimeForTheCurrentPage) {
  editor.tmrUpdateThumbnails->SetEnabled(false); // ticks by hand
  TEditForm* page = addPage(QStringLiteral("only"), qRgb(10, 10, 10));
  editor.activateEditForm(page, false);
  Latch latch;
  page->bThumbnailStale = true;
  editor.tmrUpdateThumbnailsTimer(nullptr);
  ASSERT_EQ(editor.vThumbCreators.size(), 1u);
  page->bThumbnailStale = true;
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_EQ(editor.vThumbCreators.size(), 1u) << "no second job while one is pending";
  latch.release();
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_EQ(editor.vThumbCreators.size(), 1u) << "collected, and the next change queued";
  waitForJobs(editor);
  editor.tmrUpdateThumbnailsTimer(nullptr);
  EXPECT_TRUE(editor.vThumbCreators.empty());
}

// ---------------------------------------------------------------- the rename dialog

namespace {
class CountingBeeps final : public ol::sound::SoundPlayer {
public:
  CountingBeeps() { ol::sound::installPlayer(this); }
  ~CountingBeeps() override { ol::sound::installPlayer(nullptr); }
  bool playFile(const QString&) override { return true; }
  void beep() override { ++beeps; }
  int beeps = 0;
};
} // namespace

TEST(NameInput, ForbiddenCharactersBeepAndAreReplacedOnClose) {
  CountingBeeps sound;
  TNameInput dialog;
  dialog.memName->SetText(QStringLiteral("ab"));
  QTest::keyClicks(dialog.memName, QStringLiteral(":"));
  EXPECT_EQ(dialog.memName->Text(), QStringLiteral("ab"));
  EXPECT_EQ(sound.beeps, 1);
  QTest::keyClicks(dialog.memName, QStringLiteral("x"));
  EXPECT_EQ(dialog.memName->Text(), QStringLiteral("xab"));

  struct Case {
    const char* text;
    const char* cleaned;
  };
  const Case cases[] = {{"a:b*c", "a_b_c"},
                        {"a\r\nb", "a__b"},
                        {"\xd0\x96\xc5\xbe", "\xd0\x96\xc5\xbe"},
                        {"q\"<>|?\\/", "q_______"},
                        {"", ""}};
  for (const Case& c : cases) {
    dialog.memName->setPlainText(QString::fromUtf8(c.text));
    dialog.FormClose();
    EXPECT_EQ(dialog.memName->toPlainText(), QString::fromUtf8(c.cleaned));
  }
  EXPECT_EQ(dialog.Label28->Caption(), QStringLiteral("Note: a file name cannot contain any of the following \r\n"
                                                      "characters:  \\ / : * ? \" < > |"));
}

TEST_F(MainEditor, RenamingThroughTheDialogAppliesTheCleanedName) {
  addPage(QStringLiteral("first"), qRgb(1, 2, 3));
  addPage(QStringLiteral("second"), qRgb(4, 5, 6));
  struct Case {
    Qt::Key key;
    const char* typed;
    const char* result;
  };
  const Case cases[] = {{Qt::Key_Return, "a:b*c", "a_b_c"},
                        {Qt::Key_Escape, "ignored", "a_b_c"},
                        {Qt::Key_Return, "first", "first_1"},
                        {Qt::Key_Return, "\xe2\x80\xaegnp.exe", "_gnp.exe"}};
  for (const Case& c : cases) {
    ui().onModal(QStringLiteral("NameInput"), [&](QWidget* form) {
      auto* dialog = static_cast<TNameInput*>(form);
      EXPECT_EQ(dialog->memName->Text(), editor.getCaptureName(1));
      dialog->memName->setPlainText(QString::fromUtf8(c.typed));
      QTest::keyClick(dialog->memName, c.key);
      return dialog->ModalResult();
    });
    editor.lvAnnotations->EditCaption(1);
    EXPECT_EQ(editor.getCaptureName(1), QString::fromUtf8(c.result));
  }
}

// ---------------------------------------------------------------- busy flag

TEST_F(MainEditor, TheBusyFlagRefusesANestedOutputAndSurvivesAnException) {
  addPage(QStringLiteral("up"), qRgb(1, 2, 3));
  editor.activateEditFormAt(0, false);
  int uploads = 0;
  ui().onModal(QStringLiteral("UploadForm"), [&](QWidget*) {
    ++uploads;
    EXPECT_TRUE(editor.bBusy);
    // A second output inside the first one's loop does nothing.
    editor.btnUpload->Click();
    return mrCancel;
  });
  editor.btnUpload->Click();
  EXPECT_EQ(uploads, 1);
  EXPECT_FALSE(editor.bBusy);
  EXPECT_TRUE(editor.lvAnnotations->ItemSelected(0)) << "nothing selected: the current page is";

  ui().onModal(QStringLiteral("UploadForm"),
               [&](QWidget*) -> int { throw Exception(QStringLiteral("upload failed")); });
  EXPECT_THROW(editor.btnCopyClick(editor.btnUpload), Exception);
  EXPECT_FALSE(editor.bBusy) << "an error does not leave every output disabled";

  // A command nested in another's loop leaves the outer one's flag alone.
  ui().onModal(QStringLiteral("UploadForm"), [&](QWidget*) {
    editor.btnLoadProjectClick(nullptr);
    EXPECT_TRUE(editor.bBusy);
    return mrCancel;
  });
  editor.btnUpload->Click();
  EXPECT_FALSE(editor.bBusy);
}

// ---------------------------------------------------------------- keys and tools

TEST_F(MainEditor, TheKeyTableSelectsToolsAndClicksButtons) {
  TEditForm* page = addPage(QStringLiteral("keys"), qRgb(1, 2, 3));
  editor.activateEditForm(page, false);
  editor.setupToolbar();
  editor.bListFocused = false;
  struct Case {
    Qt::Key key;
    TToolButton* TMainEditor::*tool;
  };
  const Case cases[] = {{Qt::Key_5, &TMainEditor::btnText},
                        {Qt::Key_6, &TMainEditor::btnTextLine},
                        {Qt::Key_3, &TMainEditor::btnTextShape},
                        {Qt::Key_1, &TMainEditor::btnPointer}};
  for (const Case& c : cases) {
    QTest::keyClick(editor.lvAnnotations, c.key, Qt::AltModifier);
    EXPECT_TRUE((editor.*c.tool)->Down()) << c.key;
    for (TToolButton* other : {editor.btnPointer, editor.btnTextShape, editor.btnTextLine, editor.btnText})
      if (other != editor.*c.tool) {
        EXPECT_FALSE(other->Down()) << c.key;
      }
  }

  // With the freehand tool down the window takes no key at all.
  editor.btnTextPen->SetDown(true);
  int uploads = 0;
  ui().onModal(QStringLiteral("UploadForm"), [&](QWidget*) {
    ++uploads;
    return mrCancel;
  });
  QTest::keyClick(editor.lvAnnotations, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(uploads, 0);
  editor.btnPointer->Click();
  QTest::keyClick(editor.lvAnnotations, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(uploads, 1) << "Ctrl+F1 uploads";
}

TEST_F(MainEditor, ThePointersShapeMenuSetsTheSelectionShape) {
  editor.btnTextShape->Click();
  editor.mnuEllipse->Click();
  EXPECT_EQ(editor.nSelectionShape, 1);
  EXPECT_TRUE(editor.mnuEllipse->Checked());
  EXPECT_FALSE(editor.mnuRectangle->Checked());
  EXPECT_TRUE(editor.btnPointer->Down()) << "choosing a shape picks the selection tool";
  EXPECT_FALSE(editor.btnTextShape->Down());
  editor.mnuRectangle->Click();
  EXPECT_EQ(editor.nSelectionShape, 0);
}

TEST_F(MainEditor, TheToolbarIsSetUpForTheHost) {
  editor.setupToolbar();
  EXPECT_FALSE(editor.btnWndSelector->isHidden()) << "standalone: the window tool";
  for (TToolButton* b : {editor.btnRectHightlight, editor.btnLine, editor.btnFirefox, editor.ToolButton4})
    EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
  EXPECT_FALSE(editor.tbtnAbout->isHidden());
  EXPECT_EQ(editor.btnCopy->toolTip(), QStringLiteral("Copy Screenshot to Clipboard\nHotkey: Ctrl + F3"));
  EXPECT_EQ(
      editor.btnUpload->toolTip(),
      QStringLiteral("Upload Screenshot to web server and get links on it for blogs, forums, etc.\nHotkey: Ctrl + F1"));
  selectSettingsFile(hmFirefox);
  editor.setupToolbar();
  EXPECT_TRUE(editor.btnWndSelector->isHidden()) << "a browser host has no window tool";
}

// ---------------------------------------------------------------- the capture pane and the placement

TEST_F(MainEditor, ThePaneCollapsesAndComesBackAtItsWidth) {
  editor.resize(900, 600);
  editor.pnlLeft->setFixedWidth(210);
  editor.showLeftPane(false);
  EXPECT_EQ(editor.pnlLeft->width(), 0);
  editor.showLeftPane(true);
  EXPECT_EQ(editor.pnlLeft->width(), 210);
  // Narrower than 3 collapses.
  editor.pnlLeft->setFixedWidth(2);
  editor.pnlLeftResize();
  EXPECT_EQ(editor.pnlLeft->width(), 0);
  editor.nLeftPanelWidth = 0;
  editor.showLeftPane(true);
  EXPECT_EQ(editor.pnlLeft->width(), 165);
}

TEST_F(MainEditor, ThePlacementIsStoredUnderTheFormsClassNameAndRestored) {
  EXPECT_EQ(editor.WindowState(), wsMaximized) << "nothing stored: maximised";
  EXPECT_EQ(editor.normalGeometry().size(), QSize(1024, 768));
  {
    TMainEditor second;
    second.SetWindowState(wsNormal);
    second.setGeometry(50, 60, 300, 200);
  }
  TRegistryBased stored(settingsRoot() + QStringLiteral("\\Wndws\\TMainEditor"));
  const int width = stored.readInteger(QStringLiteral("Width"), -1);
  EXPECT_GE(width, 300) << "the outer width, frame included";
  EXPECT_LT(width, 320);
  EXPECT_EQ(stored.readInteger(QStringLiteral("isMaximized"), -1), 0);
  TMainEditor third;
  EXPECT_EQ(third.WindowState(), wsNormal);
  EXPECT_EQ(third.Width(), width);
  EXPECT_EQ(third.Height(), stored.readInteger(QStringLiteral("Height"), -1));
}

// ---------------------------------------------------------------- hand-off to the page

TEST_F(MainEditorInput, ADragOfTheCanvasGoesOnOverTheWindowsOtherControls) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  // A selection frame drawn with the selection tool.
  press(*page, TPoint(50, 40));
  moveTo(*page, TPoint(90, 70));
  ASSERT_TRUE(page->pbScreen->Dragging());
  const TRect started = page->overlay.r;
  ASSERT_EQ(page->overlay.nKind, TEditForm::okRect);
  // Over the capture list, the toolbar and the links the frame follows the
  // mouse as over the canvas.
  for (QWidget* over : std::initializer_list<QWidget*>{editor.lvAnnotations, editor.btnCopy, editor.pnlActions}) {
    SCOPED_TRACE(over->objectName().toStdString());
    dragsGoTo(over);
    const QPoint global = centreOf(over);
    ol::vcl::ControlDrag::instance().moveTo(global);
    const QPoint canvas = page->pbScreen->mapFromGlobal(global);
    EXPECT_EQ(page->overlay.r, TRect(started.Left, started.Top, canvas.x(), canvas.y()));
  }
  // A drag that is not the canvas's is taken nowhere but where it belongs.
  bool accept = true;
  editor.dragOverStub(editor.pnlActions, editor.lvAnnotations, 5, 5, dsDragMove, accept);
  EXPECT_FALSE(accept);
  dragsGoTo(page->pbScreen);
  release(*page, TPoint(90, 70));
  EXPECT_FALSE(page->pbScreen->Dragging());
}

TEST_F(MainEditorInput, APanelPutAwayWithTheKeysInItLeavesThemOnTheCanvas) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  ASSERT_TRUE(activeWindow());
  TQKShape* box = addBox(*page, TRect(100, 100, 160, 140));
  // A selection frame, then the annotation selected beside it: the panel
  // shows the annotation's properties.
  drag(*page, TPoint(250, 200), TPoint(300, 250));
  ASSERT_NE(page->pSelection, nullptr);
  // A right click on it selects it (its menu closed unchosen) and leaves
  // the frame.
  ui().onPopupMenu(nullptr);
  pointAt(*page, TPoint(130, 120));
  QTest::mouseClick(page->pbScreen, Qt::RightButton, {}, at(*page, TPoint(130, 120)));
  ASSERT_EQ(page->pSelectedShape, box);
  ASSERT_NE(page->pSelection, nullptr);
  ASSERT_TRUE(page->pnlMain->isVisible());
  QTest::keyClick(keysGoTo(*page), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), page->chkShowShape);
  // Ctrl+Up typed there moves the annotation, and the panel gives way to
  // the frame's: the keys stay with the page, away from the list.
  holdKeys(Qt::ControlModifier);
  QTest::keyClick(page->chkShowShape, Qt::Key_Up, Qt::ControlModifier);
  holdKeys({});
  EXPECT_EQ(box->getShapeObject()->getRect().Top, 99);
  EXPECT_FALSE(page->pnlMain->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), page->scrollBox);
  QTest::keyClick(keysGoTo(*page), Qt::Key_Delete);
  EXPECT_EQ(editor.getEditFormCount(), 1) << "Delete took no page";
}

TEST_F(MainEditorInput, KeyUpInTheListReachesThePage) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  selectedBox(*page, TRect(100, 100, 160, 140));
  press(*page, TPoint(120, 120));
  moveTo(*page, TPoint(130, 125), Qt::ControlModifier);
  ASSERT_NE(page->pDraggedShape, nullptr);
  EXPECT_TRUE(page->pDraggedShape->isVisible()) << "Ctrl held: the copy at the old place shows";
  // Ctrl goes up while the list has the keys: the page hides the copy.
  holdKeys({});
  QTest::keyRelease(editor.lvAnnotations, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_FALSE(page->pDraggedShape->isVisible());
  release(*page, TPoint(130, 125));
}

TEST_F(MainEditorInput, OneCtrlVPastesOnceAndNothingWhileTheListHasTheKeys) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.bListFocused = false;
  for (int i = 0; i < 3; ++i)
    addBox(*page, TRect(20 + 30 * i, 20, 40 + 30 * i, 40));
  const size_t shapes = page->vShapes.size();
  page->selectShape(page->vShapes.front().pShape.get());
  QTest::keyClick(page->pbScreen, Qt::Key_C, Qt::ControlModifier);
  // The list has the keys: a paste there adds nothing to the page.
  editor.bListFocused = true;
  QTest::keyClick(editor.lvAnnotations, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), shapes);
  // Typed on a control of the window that no control takes, the key passes
  // every parent on its way up: still one paste.
  editor.bListFocused = false;
  QTest::keyClick(editor.btnCopy, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), shapes + 1) << "one paste for one Ctrl+V";
  QTest::keyClick(page->pbScreen, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page->vShapes.size(), shapes + 2);
}

TEST_F(MainEditorInput, TheWheelOverTheWindowGoesToThePagesMagnifierFirst) {
  auto wheel = [&](QWidget* at, int delta) {
    const QPointF local = at->rect().center();
    QWheelEvent event(local, at->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(at, &event);
    return event.isAccepted();
  };
  // Without a page the wheel is the list's own.
  wheel(editor.lvAnnotations->viewport(), 120);
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  page->showMagnifier(40, 30, 11, 6);
  ASSERT_TRUE(page->pZoomWnd && page->pZoomWnd->isVisible());
  const int width = page->pZoomWnd->zoomBitmap()->Width();
  EXPECT_TRUE(wheel(editor.lvAnnotations->viewport(), 120));
  EXPECT_NE(page->pZoomWnd->zoomBitmap()->Width(), width) << "the magnifier zooms";
  const int zoomed = page->pZoomWnd->zoomBitmap()->Width();
  page->pZoomWnd->hide();
  wheel(editor.MainToolbar, 120);
  EXPECT_EQ(page->pZoomWnd->zoomBitmap()->Width(), zoomed) << "a hidden magnifier takes no wheel";
}

TEST_F(MainEditorInput, TheWindowDrawsEveryPartOfThePageArea) {
  TEditForm* page = dockedPage();
  ASSERT_TRUE(exposed);
  editor.setupToolbar();
  const QImage shot = editor.grab().toImage();
  saveShot(shot, QStringLiteral("main-editor-offscreen"));
  // The page's tool column holds no panel while nothing is selected: it
  // shows the window's face.
  ASSERT_FALSE(page->pnlTools->isHidden());
  const QPoint column = page->pnlTools->mapTo(&editor, page->pnlTools->rect().center());
  EXPECT_EQ(QColor(shot.pixel(column)), editor.palette().color(QPalette::Window));
  // The picture shows at the page's top left; the tips bar lies below it.
  const QPoint corner = page->pbScreen->mapTo(&editor, QPoint(page->getCanvasOffset().x, page->getCanvasOffset().y));
  EXPECT_EQ(shot.pixel(corner + QPoint(3, 5)) | 0xFF000000u, page->pImageBmp->Image().pixel(3, 5) | 0xFF000000u);
  if (!editor.pnlHints->isHidden()) {
    EXPECT_LE(page->scrollBox->geometry().bottom(), editor.pnlHints->geometry().top());
  }
}

// ---------------------------------------------------------------- the toolbar on a narrow window

namespace {

// Whether the whole of the widget shows inside its window.
bool wholeInWindow(QWidget* w) {
  if (!w->isVisible()) return false;
  QRect r = w->rect();
  for (QWidget* at = w; !at->isWindow(); at = at->parentWidget()) {
    r.translate(at->pos());
    if (!at->parentWidget()->rect().contains(r)) return false;
  }
  return true;
}

} // namespace

TEST_F(MainEditorInput, OnANarrowWindowEveryToolbarCommandIsReachedWithTheMouse) {
  dockedPage();
  ASSERT_TRUE(exposed);
  editor.setupToolbar();
  std::vector<TToolButton*> commands;
  for (int i = 0; i < editor.MainToolbar->ButtonCount(); ++i) {
    TToolButton* b = editor.MainToolbar->Buttons(i);
    if (!b->isHidden() && b->Style() != tbsSeparator) commands.push_back(b);
  }
  ASSERT_GE(commands.size(), 19u);
  // Lives as long as the handlers below that record into it: the clicks after
  // the loop still run them.
  std::vector<QString> ran;
  // The editor outlives this body, and its page, hiding as it goes, clicks
  // the pointer tool when a window pick was left on: the handlers go first.
  const auto forget = qScopeGuard([&commands] {
    for (TToolButton* b : commands)
      b->OnClick = nullptr;
  });
  for (const int width : {800, 560}) {
    SCOPED_TRACE(width);
    ran.clear();
    editor.resize(width, 600);
    QApplication::processEvents();
    ASSERT_EQ(editor.width(), width);
    saveShot(&editor, QStringLiteral("editor-toolbar-%1").arg(width));
    QToolButton* more = editor.MainToolbar->OverflowButton();
    ASSERT_TRUE(more);
    EXPECT_TRUE(wholeInWindow(more)) << "the overflow button shows";
    for (TToolButton* b : commands) {
      b->SetEnabled(true);
      b->OnClick = [&ran, b](TObject* sender) {
        EXPECT_EQ(sender, b);
        ran.push_back(b->objectName());
      };
    }
    int behind = 0;
    for (TToolButton* b : commands) {
      SCOPED_TRACE(b->objectName().toStdString());
      if (wholeInWindow(b)) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
      } else {
        // Behind the overflow button, under its caption.
        ++behind;
        ui().choosePopupItem(b->Caption());
        QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
        ASSERT_EQ(ui().calls().back().kind, UiCall::PopupMenu);
        EXPECT_EQ(ui().calls().back().at, more->mapToGlobal(QPoint(0, more->height())));
      }
      ASSERT_FALSE(ran.empty()) << "the click ran nothing";
      EXPECT_EQ(ran.back(), b->objectName());
    }
    EXPECT_EQ(ran.size(), commands.size());
    EXPECT_GE(behind, width == 800 ? 5 : 8);
    // A disabled command shows greyed in the menu and runs nothing.
    editor.tbtnAbout->SetEnabled(false);
    ui().choosePopupItem(QStringLiteral("About"));
    QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
    EXPECT_TRUE(ui().calls().back().items.contains(QStringLiteral("About (off)")));
    EXPECT_EQ(ran.size(), commands.size());
  }
  // The selection tool's shapes behind the overflow button: its sub-menu.
  ui().onPopupMenu([](QMenu* menu) {
    menu->ensurePolished();
    menu->adjustSize();
    saveShot(menu, QStringLiteral("editor-toolbar-overflow-menu"));
    return nullptr;
  });
  QTest::mouseClick(editor.MainToolbar->OverflowButton(), Qt::LeftButton);
  ASSERT_FALSE(wholeInWindow(editor.btnPointer));
  ui().choosePopupItem(QStringLiteral("Select/Ellipse"));
  QTest::mouseClick(editor.MainToolbar->OverflowButton(), Qt::LeftButton);
  EXPECT_EQ(editor.nSelectionShape, 1);
  // Wide enough, nothing hides.
  editor.resize(1400, 600);
  QApplication::processEvents();
  EXPECT_FALSE(editor.MainToolbar->OverflowButton()->isVisible());
  for (TToolButton* b : commands)
    EXPECT_TRUE(wholeInWindow(b)) << b->objectName().toStdString();
}
