// What the user makes comes back whole, taken out of the running program and
// back in as the user does it: pages saved with the page list's "Save as..."
// and the project button, and opened again by dropping the files on the
// editor window. The drawing order the user set (Send to Back, a note moved
// in the note list), many annotations (the benchmark's page), names longer
// than a file name and names a project brings, and what an elliptic capture
// or crop cut away, which no chunk of the file may hold.
#include "annotation/uAnnotationCtrl.h"
#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "app/uDLLMain.h"
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "base/uPromptDialog.h"
#include "bench/support/ScreenContent.h"
#include "editor/uAnnotation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "editor/uNameInput.h"
#include "output/uSaveWizardMini.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Ipc.h"
#include "platform/win32/Regions.h"
#include "tests/app/CoreFixture.h"
#include "tests/app/ProgramFiles.h"
#include "tests/support/ControlDrags.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/FakeTray.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/FileDrop.h"
#include "tests/support/PngChunks.h"
#include "tests/support/PyServer.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uNewUploader.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class RoundTrip : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ws.screen = {1600, 1000};
    ticks.nNow = 100000;
    ticks.nStepPerRead = 20;
    form = std::make_unique<TMForm>();
    ASSERT_NE(_pMainEditor, nullptr);
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    ol::vcl::ControlDrag::instance().findTarget = nullptr;
    form.reset();
    QuietStandaloneTest::TearDown();
  }

  static TMainEditor& editor() { return *_pMainEditor; }
  static int pageCount() { return editor().getEditFormCount(); }
  static TEditForm* page(int i) { return editor().vectEditForms[size_t(i)]; }

  // The editor window up, as after a capture.
  static void showEditor() {
    TMainEditor& e = editor();
    e.SetWindowState(wsNormal);
    e.setGeometry(0, 0, 1200, 900);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  }
  // A page of the picture, current, its canvas taking the user's input.
  static TEditForm* addPage(const QString& name, const QImage& picture) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(picture);
    TEditForm* made = _pProgram->captureToEditor(name, nullptr, std::move(bitmap), QString(), QString(), false);
    if (!made) return nullptr;
    editor().activateEditForm(made, false);
    QApplication::processEvents();
    return made;
  }
  static QImage filled(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  static void deleteAllPages() {
    while (pageCount() > 0)
      editor().deleteEditForm(0);
  }

  // The user's mouse on a page's canvas, at image points.
  static QPoint at(TEditForm& p, TPoint image) {
    const TPoint o = p.getCanvasOffset();
    return QPoint(image.x + o.x, image.y + o.y);
  }
  static void drag(TEditForm& p, TPoint from, TPoint to) {
    ui().setCursor(p.pbScreen->mapToGlobal(at(p, from)));
    QTest::mousePress(p.pbScreen, Qt::LeftButton, {}, at(p, from));
    for (const TPoint q : {TPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to}) {
      ui().setCursor(p.pbScreen->mapToGlobal(at(p, q)));
      QTest::mouseMove(p.pbScreen, at(p, q));
    }
    QTest::mouseRelease(p.pbScreen, Qt::LeftButton, {}, at(p, to));
  }
  static void click(TEditForm& p, TPoint where) {
    ui().setCursor(p.pbScreen->mapToGlobal(at(p, where)));
    QTest::mouseClick(p.pbScreen, Qt::LeftButton, {}, at(p, where));
  }

  // The page list's menu on page i: "Save as..." into `path`.
  static void saveAs(int i, const QString& path) {
    TMainEditor& e = editor();
    // No folder opened, and the editor stays.
    for (const char* prompt : {"Saved successfully", "Created successfully"})
      ui().onModal(QStringLiteral("TPromptDialog"), [prompt](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QLatin1String(prompt));
        return int(mrNo);
      });
    ui().choosePopupItem(QStringLiteral("Save as..."));
    ui().answerFileDialog(ol::ui::FileDialogResult{true, {path}, 1});
    const QRect item = e.lvAnnotations->visualRect(e.lvAnnotations->model()->index(i, 0));
    QTest::mouseClick(e.lvAnnotations->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseClick(e.lvAnnotations->viewport(), Qt::RightButton, {}, item.center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, item.center(), e.lvAnnotations->viewport()->mapToGlobal(item.center()));
    QApplication::sendEvent(e.lvAnnotations->viewport(), &menu);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
  }
  // The editor's Save button on page i: the save dialog, one file by one,
  // Save clicked, the file dialog answered with `path`.
  static void saveWithSaveButton(int i, const QString& path) {
    TMainEditor& e = editor();
    ui().onModal(QStringLiteral("TSaveWizardMini"), [](QWidget* w) {
      auto* d = static_cast<TSaveWizardMini*>(w);
      d->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      const auto clickBox = [](QAbstractButton* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      };
      clickBox(d->radSaveIndividually);
      EXPECT_TRUE(d->radSaveIndividually->isChecked());
      // No folder opened after the save.
      if (d->chkOpenFolder->isChecked()) clickBox(d->chkOpenFolder);
      EXPECT_FALSE(d->chkOpenFolder->isChecked());
      QTest::mouseClick(d->btnSave, Qt::LeftButton);
      d->hide();
      return d->ModalResult();
    });
    ui().answerFileDialog(ol::ui::FileDialogResult{true, {path}, 1});
    // The editor stays.
    ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), QLatin1String("Created successfully"));
      return int(mrNo);
    });
    const QRect item = e.lvAnnotations->visualRect(e.lvAnnotations->model()->index(i, 0));
    QTest::mouseClick(e.lvAnnotations->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseClick(e.btnPublish, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
  }
  // The project button, into `path`.
  static void saveProject(const QString& path) {
    ui().answerFileDialog(ol::ui::FileDialogResult{true, {path}, 1});
    QTest::mouseClick(editor().btnSaveProjectAs, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
  }
  // The file dropped on the editor window; the pages it made.
  static std::vector<TEditForm*> dropOpen(const QString& path) {
    const int before = pageCount();
    const FileDropResult dropped = dropFiles(_pMainEditor, _pMainEditor->rect().center(), {path});
    EXPECT_TRUE(dropped.accepted);
    // The files of a drop are opened once the drop has been answered.
    EXPECT_TRUE(waitUntil([before] { return pageCount() > before; }, 20000)) << "the dropped file's pages";
    QApplication::processEvents();
    std::vector<TEditForm*> made;
    for (int i = before; i < pageCount(); ++i)
      made.push_back(page(i));
    return made;
  }
  static QStringList boxTexts() {
    QStringList texts;
    for (const UiCall& call : ui().messageBoxes())
      texts << call.text;
    return texts;
  }

  FakeWindowSystem ws;
  FakeTray tray;
  FakeTimers clock;
  // The renders' pacing waits cost nothing; time still moves as it is read.
  FakeClock ticks;
  std::unique_ptr<TMForm> form;
  QTemporaryDir dir;
};

// The shape rectangles of a page's annotations in its note list's order.
std::vector<TRect> rectsOf(const TEditForm& p) {
  std::vector<TRect> rects;
  for (const TShapeDescriptor& d : p.vShapes)
    rects.push_back(d.pShape->getShapeObject()->getRect());
  return rects;
}
// The same, back to front.
std::vector<TRect> drawingOrderOf(const TEditForm& p) {
  std::vector<TRect> rects;
  for (const TQKShape* shape : p.vDrawingOrder)
    rects.push_back(shape->getShapeObject()->getRect());
  return rects;
}

// How many pixels of two pictures differ; -1 when their sizes do.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      n += (x.pixel(col, row) & 0xFFFFFF) != (y.pixel(col, row) & 0xFFFFFF);
  return n;
}

// The flattened page of an annotated file, as any viewer shows it.
QImage flattenedOf(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The plain picture an annotated file keeps, read from its chunks as any
// chunk walker may: the first "qKPn" XOR the flattened picture at the
// picture rectangle's offset.
QImage plainPictureOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  TRect r;
  QImage difference;
  for (const png::RawChunk& chunk : png::walk(bytes)) {
    if (chunk.type == "qKIn" && !chunk.data.isEmpty() && chunk.data[0] == char(ckCropInfo) && chunk.data.size() >= 17) {
      int32_t v[4];
      std::memcpy(v, chunk.data.constData() + 1, 16);
      r = TRect(v[0], v[1], v[2], v[3]);
    } else if (chunk.type == "qKPn" && difference.isNull()) {
      difference = QImage::fromData(chunk.data, "PNG").convertToFormat(QImage::Format_RGB32);
    }
  }
  const QImage flat = flattenedOf(path);
  QImage plain = difference;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      const int fx = x - r.Left, fy = y - r.Top;
      const QRgb f = (fx >= 0 && fy >= 0 && fx < flat.width() && fy < flat.height()) ? flat.pixel(fx, fy) : 0;
      plain.setPixel(x, y, ((difference.pixel(x, y) ^ f) & 0xFFFFFF) | 0xFF000000u);
    }
  return plain;
}

} // namespace

// ---------------------------------------------------------------- the drawing order

TEST_F(RoundTrip, TheDrawingOrderTheUserSetComesBackAndTheCanvasIsTheFilesOwnPicture) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  struct Way {
    const char* name;
    // Given the page, its picture annotation (added first) and the box
    // drawn over it, changes which is drawn over which.
    std::function<void(TEditForm&, TQKShape* picture, TQKShape* box)> reorder;
  };
  const Way ways[] = {
      {"the box sent to the back with Ctrl+Alt+Down",
       [](TEditForm& p, TQKShape*, TQKShape*) {
         click(p, TPoint(250, 170)); // on the box, away from the picture
         ASSERT_NE(p.pSelectedShape, nullptr);
         QTest::keyClick(p.pbScreen, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
       }},
      {"the box's note moved before the picture's in the note list",
       [&](TEditForm& p, TQKShape* picture, TQKShape* box) {
         TAnnotationsForm& list = *p.pAnnotationsForm;
         QTest::keyClick(p.pbScreen, Qt::Key_Backspace, Qt::AltModifier); // Renumber...
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
         list.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
         list.relayoutEdits();
         dragsFindControlsIn(&list);
         TAnnotationCtrl* moved = p.getAnnotationCtrl(box);
         TAnnotationCtrl* onto = p.getAnnotationCtrl(picture);
         QTest::mousePress(moved->dragHandle(), Qt::LeftButton, {}, QPoint(10, 10));
         ol::vcl::ControlDrag::instance().moveTo(onto->dragHandle()->mapToGlobal(QPoint(10, 10)));
         ol::vcl::ControlDrag::instance().release(onto->dragHandle()->mapToGlobal(QPoint(10, 10)));
         ol::vcl::ControlDrag::instance().findTarget = nullptr;
         list.hide();
         e.activateWindow();
         ASSERT_EQ(p.vShapes.front().pShape.get(), box) << "the box's note is the first now";
       }},
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ui().reset();
    deleteAllPages();
    TEditForm* p = addPage(QStringLiteral("drawing-order"), filled(400, 300, qRgb(200, 200, 200)));
    ASSERT_NE(p, nullptr);
    // Where it was put at first: the last round's dialogs may have moved it.
    ASSERT_NO_FATAL_FAILURE(showEditor());
    // An opaque picture pasted, then a box drawn half over it.
    QImage blue = filled(120, 90, qRgb(20, 40, 220));
    auto* data = new QMimeData;
    data->setImageData(blue);
    QGuiApplication::clipboard()->setMimeData(data);
    ui().onModal(QStringLiteral("TImageSettingsForm"), [](QWidget*) { return int(mrOk); });
    click(*p, TPoint(60, 60));
    QTest::keyClick(p->pbScreen, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(p->vShapes.size(), 1u);
    TQKShape* picture = p->vShapes[0].pShape.get();
    // A click away lets the pasted picture go, and its panel with it.
    click(*p, TPoint(390, 290));
    ASSERT_EQ(p->pSelectedShape, nullptr);
    QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
    // Begun beside the picture; its note typed in place, then a click away.
    drag(*p, TPoint(300, 220), TPoint(120, 100));
    if (p->isTextEditorShown()) QTest::keyClicks(p->edtAnnotationEdit, QStringLiteral("Box"));
    click(*p, TPoint(390, 290));

    ASSERT_EQ(p->vShapes.size(), 2u);
    TQKShape* box = p->vShapes[1].pShape.get();
    QTest::mouseClick(e.btnPointer, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(way.reorder(*p, picture, box));
    const std::vector<TRect> drawingOrder = drawingOrderOf(*p);
    ASSERT_NE(drawingOrder, rectsOf(*p)) << "drawn in another order than the notes";

    const QString path = dir.filePath(QStringLiteral("drawing-order%1.png").arg(n++));
    ASSERT_NO_FATAL_FAILURE(saveAs(0, path));
    const QImage saved = flattenedOf(path);
    const std::vector<TEditForm*> opened = dropOpen(path);
    ASSERT_EQ(opened.size(), 1u);
    TEditForm& back = *opened[0];
    EXPECT_EQ(rectsOf(back), rectsOf(*p)) << "the records keep the note list's order";
    EXPECT_EQ(drawingOrderOf(back), drawingOrder);
    const std::unique_ptr<TBitmap> again = back.renderToBitmap();
    ASSERT_TRUE(again);
    EXPECT_EQ(differingPixels(again->Image(), saved), 0) << "the reopened page is the file's own picture";
    // Saved once more, the file shows the same picture.
    const QString second = dir.filePath(QStringLiteral("again%1.png").arg(n));
    ASSERT_NO_FATAL_FAILURE(saveAs(e.indexOfEditForm(&back), second));
    EXPECT_EQ(differingPixels(flattenedOf(second), saved), 0);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
    if (n == 1) saveShot(&e, QStringLiteral("round-trip-drawing-order"));
  }
}

// ---------------------------------------------------------------- many annotations

TEST_F(RoundTrip, TheBenchmarksPageOfTwoThousandAnnotationsComesBackWholeAsAFileAndInAProject) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  // The benchmark's page: a 1920x1080 desktop, 2000 annotations of every
  // tool in rows down the picture, made as the tools make them (and one
  // drawn with the mouse).
  TEditForm* p = addPage(QStringLiteral("bench"), ol::bench::makeDesktopImage(1920, 1080));
  ASSERT_NE(p, nullptr);
  // One drawn by the user first, where the rows will cover it.
  QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
  drag(*p, TPoint(700, 500), TPoint(800, 560));
  if (p->isTextEditorShown()) QTest::keyClicks(p->edtAnnotationEdit, QStringLiteral("first"));
  click(*p, TPoint(10, 10));
  ASSERT_EQ(p->vShapes.size(), 1u);
  using Tool = TToolButton* TMainEditor::*;
  const Tool tools[] = {&TMainEditor::btnTextShape, &TMainEditor::btnTextLine, &TMainEditor::btnText,
                        &TMainEditor::btnRectHightlight, &TMainEditor::btnLine};
  const int count = 2000, columns = 40, rowStep = 1000 / ((count + columns - 1) / columns);
  for (int i = 0; i < count; ++i) {
    e.selectToolButton(e.*tools[i % 5]);
    const int x = 20 + (i % columns) * 47, y = 20 + (i / columns) * rowStep;
    ASSERT_TRUE(p->createAnnotationFromTool(TRect(x, y, x + 60, y + 40), false));
  }
  e.selectToolButton(e.btnPointer);
  ASSERT_EQ(p->vShapes.size(), size_t(count + 1));
  const std::vector<TRect> made = rectsOf(*p);

  const QString file = dir.filePath(QStringLiteral("bench.png")), project = dir.filePath(QStringLiteral("bench.qlp"));
  ASSERT_NO_FATAL_FAILURE(saveAs(0, file));
  ASSERT_NO_FATAL_FAILURE(saveProject(project));
  deleteAllPages();
  ui().reset();
  for (const QString& path : {file, project}) {
    SCOPED_TRACE(path.toStdString());
    const std::vector<TEditForm*> opened = dropOpen(path);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(rectsOf(*opened[0]), made);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  }
}

TEST_F(RoundTrip, WhatAPageOfAProjectHoldsBeyondAPageIsToldWithThePagesName) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  // A page no editor made: three freehand drawings crossed by the widest
  // pen a file may hold, of which a page takes two.
  std::vector<std::unique_ptr<TQKShape>> owned;
  std::vector<TQKShape*> drawings;
  for (int i = 0; i < 3; ++i) {
    TAnnotationSettings s;
    s.bVisible = s.shape.bVisible = true;
    s.text.bVisible = s.line.bVisible = s.number.bVisible = false;
    s.shape.nShapeType = 3;
    s.shape.rect = s.shape.drawing.rect = TRect(0, 0, 2048, 2048);
    TInk busy{clRed, 255, 0, {}};
    for (int k = 0; k < 170; ++k)
      busy.vPoints.push_back({static_cast<int16_t>(k % 2 ? 2047 : 0), static_cast<int16_t>(k * 12)});
    s.shape.drawing.vInks = {busy};
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(s);
    drawings.push_back(owned.back().get());
  }
  TPngImage png;
  png.AssignImage(filled(700, 700, qRgb(90, 90, 90)));
  TBitmap difference;
  difference.AssignImage(filled(700, 700, qRgb(0, 0, 0)));
  ASSERT_TRUE(addAnnotationChunks(png, TRect(0, 0, 700, 700), drawings, difference));
  TMemoryStream page;
  png.SaveToStream(page);
  const QString path = dir.filePath(QStringLiteral("drawings.qlp"));
  {
    std::unique_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(path, 0x1011, 0, storage)));
    for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("0"), page.data()},
                                      std::pair<QString, QByteArray>{QStringLiteral("Editor Names.dat"), "sketches\r\n"}}) {
      std::unique_ptr<IStream> stream;
      ASSERT_TRUE(SUCCEEDED(storage->CreateStream(name, 0x1011, 0, 0, stream)));
      ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), ULONG(bytes.size()), nullptr)));
    }
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
  }
  const QString said = QStringLiteral("The freehand drawings in pages of the project %1 take more memory than a page "
                                      "gives its drawings; these pages open without some of them: \"sketches\".")
                           .arg(path);
  ui().answerMessageBox(IDOK, said);
  const std::vector<TEditForm*> opened = dropOpen(path);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->vShapes.size(), 2u);
  EXPECT_EQ(boxTexts(), QStringList{said});
  EXPECT_EQ(editor().getCaptureName(0), QStringLiteral("sketches"));
}

// Forty pages of two annotations each, saved with the project button; in
// the file, each page's first annotation record is then damaged (a version
// no reader knows, its chunk's CRC made right). Dropped on the editor, the
// project opens all forty, each with the annotation it could read, and says
// once, naming the pages, what they opened without.
TEST_F(RoundTrip, AnnotationsAProjectsPagesCouldNotReadAreToldOnceNamingThePages) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  constexpr int kPages = 40;
  for (int i = 0; i < kPages; ++i) {
    TEditForm* p = addPage(QStringLiteral("page%1").arg(i), filled(200, 150, qRgb(5 * i, 90, 140)));
    ASSERT_NE(p, nullptr);
    e.selectToolButton(e.btnTextShape);
    ASSERT_TRUE(p->createAnnotationFromTool(TRect(10, 10, 80, 50), false));
    ASSERT_TRUE(p->createAnnotationFromTool(TRect(100, 60, 180, 120), false));
    e.selectToolButton(e.btnPointer);
  }
  const QString project = dir.filePath(QStringLiteral("forty.qlp"));
  ASSERT_NO_FATAL_FAILURE(saveProject(project));
  deleteAllPages();

  std::vector<std::pair<QString, QByteArray>> streams;
  {
    std::unique_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(project, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage)));
    std::unique_ptr<IEnumSTATSTG> elements;
    ASSERT_TRUE(SUCCEEDED(storage->EnumElements(0, nullptr, 0, elements)));
    STATSTG element;
    ULONG fetched = 0;
    while (elements->Next(1, &element, &fetched) == S_OK && fetched == 1) {
      std::unique_ptr<IStream> stream;
      ASSERT_TRUE(
          SUCCEEDED(storage->OpenStream(element.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream)));
      QByteArray bytes(qsizetype(element.cbSize), '\0');
      ULONG read = 0;
      ASSERT_TRUE(SUCCEEDED(stream->Read(bytes.data(), ULONG(bytes.size()), &read)));
      ASSERT_EQ(read, ULONG(bytes.size()));
      streams.emplace_back(element.pwcsName, bytes);
    }
  }
  ASSERT_EQ(streams.size(), size_t(kPages + 1));
  int damaged = 0;
  for (auto& [name, bytes] : streams) {
    if (name == QLatin1String("Editor Names.dat")) continue;
    QByteArray file = png::kSignature;
    bool done = false;
    for (const png::RawChunk& c : png::walk(bytes)) {
      QByteArray data = c.data;
      if (!done && c.type == "qKIn" && data.size() > 5 && data[0] == char(ckAnnotation)) {
        data[1] = 7; // the record's version, a little-endian 32-bit number
        done = true;
      }
      file += png::chunk(c.type, data);
    }
    ASSERT_TRUE(done) << name.toStdString();
    bytes = file;
    ++damaged;
  }
  ASSERT_EQ(damaged, kPages);
  ASSERT_TRUE(writeProject(project, streams));

  ui().reset();
  ui().answerMessageBox(IDOK, QStringLiteral("could not be read"));
  const std::vector<TEditForm*> opened = dropOpen(project);
  ASSERT_EQ(opened.size(), size_t(kPages));
  for (const TEditForm* p : opened)
    EXPECT_EQ(p->vShapes.size(), 1u);
  EXPECT_EQ(e.getCaptureName(kPages - 1), QStringLiteral("page%1").arg(kPages - 1));
  const std::vector<UiCall> boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("Some annotations in the project %1 could not be read; these pages open "
                                          "without them: \"page0\", \"page1\", \"page2\", \"page3\", \"page4\", "
                                          "\"page5\", \"page6\", \"page7\", \"page8\", \"page9\" and 30 more.")
                               .arg(project));
  saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags,
                     QStringLiteral("round-trip-project-annotations-not-read"));
}

// ---------------------------------------------------------------- names

TEST_F(RoundTrip, ANameGivenInTheRenameBoxComesBackFromAProjectAsGiven) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  // Two names longer than a file name that share their first 260
  // characters, and one longer than a page keeps, typed into the box.
  const QString first = QString(260, QLatin1Char('a')) + QString(40, QLatin1Char('b'));
  const QString second = QString(260, QLatin1Char('a')) + QString(40, QLatin1Char('c'));
  const QString tooLong = QString(kMaxCaptureNameChars + 30, QLatin1Char('d'));
  const QString kept = QString(kMaxCaptureNameChars, QLatin1Char('d'));
  const QString said = QStringLiteral("A capture name can have at most %1 characters; the rest of the name was left out.")
                           .arg(kMaxCaptureNameChars);
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(addPage(QStringLiteral("page%1").arg(i), filled(60, 40, qRgb(40 * i, 80, 120))), nullptr);
  const QString typed[] = {first, second, tooLong};
  for (int i = 0; i < 3; ++i) {
    ui().reset();
    if (i == 2) ui().answerMessageBox(IDOK, said);
    ui().onModal(QStringLiteral("NameInput"), [&typed, i](QWidget* w) {
      auto* dialog = static_cast<TNameInput*>(w);
      QTest::keyClick(dialog->memName, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(dialog->memName, typed[i]);
      QTest::keyClick(dialog->memName, Qt::Key_Return);
      return dialog->ModalResult();
    });
    const QRect item = e.lvAnnotations->visualRect(e.lvAnnotations->model()->index(i, 0));
    QTest::mouseClick(e.lvAnnotations->viewport(), Qt::LeftButton, {}, item.center());
    QTest::keyClick(e.lvAnnotations, Qt::Key_F2);
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    EXPECT_EQ(boxTexts(), i == 2 ? QStringList{said} : QStringList());
  }
  ASSERT_EQ(e.getCaptureName(0), first);
  ASSERT_EQ(e.getCaptureName(1), second);
  ASSERT_EQ(e.getCaptureName(2), kept) << "the box holds a name to what a page keeps";

  const QString project = dir.filePath(QStringLiteral("names.qlp"));
  ASSERT_NO_FATAL_FAILURE(saveProject(project));
  deleteAllPages();
  ui().reset();
  ASSERT_EQ(dropOpen(project).size(), 3u);
  EXPECT_EQ(e.getCaptureName(0), first);
  EXPECT_EQ(e.getCaptureName(1), second);
  EXPECT_EQ(e.getCaptureName(2), kept);
  e.activateEditFormAt(1, false);
  EXPECT_EQ(e.windowTitle(), second);
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(RoundTrip, NamesAProjectBringsAreCleanedAsTheRenameBoxCleansThem) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  // A project written by another hand: an escape sequence, a tab, a bell,
  // C1 controls, a line separator and the characters a file name cannot
  // hold in its names.
  const auto pagePng = [](QRgb colour) {
    TPngImage png;
    png.AssignImage(filled(8, 6, colour));
    TMemoryStream bytes;
    png.SaveToStream(bytes);
    return bytes.data();
  };
  const QString path = dir.filePath(QStringLiteral("foreign.qlp"));
  {
    std::unique_ptr<IStorage> storage;
    ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(path, 0x1011, 0, storage)));
    const std::pair<QString, QByteArray> streams[] = {
        {QStringLiteral("0"), pagePng(0xFF112233)},
        {QStringLiteral("1"), pagePng(0xFF445566)},
        {QStringLiteral("2"), pagePng(0xFF778899)},
        // The third in UTF-8: U+0085, the 8-bit CSI U+009B, U+2028.
        {QStringLiteral("Editor Names.dat"), QByteArray("e\x1b[31m\r\ntab\there\x07\r\nc1\xC2\x85x\xC2\x9B"
                                                        "1m\xE2\x80\xA8y\r\na/b:c*d?\r\n")},
    };
    for (const auto& [name, bytes] : streams) {
      std::unique_ptr<IStream> stream;
      ASSERT_TRUE(SUCCEEDED(storage->CreateStream(name, 0x1011, 0, 0, stream)));
      ASSERT_TRUE(SUCCEEDED(stream->Write(bytes.constData(), ULONG(bytes.size()), nullptr)));
    }
    ASSERT_TRUE(SUCCEEDED(storage->Commit(STGC_DEFAULT)));
  }
  ASSERT_EQ(dropOpen(path).size(), 3u);
  EXPECT_EQ(e.getCaptureName(0), QStringLiteral("e_[31m"));
  EXPECT_EQ(e.getCaptureName(1), QStringLiteral("tab_here_"));
  EXPECT_EQ(e.getCaptureName(2), QStringLiteral("c1_x_1m_y"));
  e.activateEditFormAt(0, false);
  EXPECT_EQ(e.windowTitle(), QStringLiteral("e_[31m"));
}

// A name the save dialog gives a page is held to the rename box's rules: the
// list, the title and a project give back the same name, whether the file
// was saved with the Save button or the page list's "Save as...". A file
// named only by its extension leaves the page its name.
TEST_F(RoundTrip, ANameTheSaveDialogGivesAPageIsTheNameAProjectGivesBack) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  const struct {
    const char* how;
    QString file; // the name typed into the file dialog
    QString name; // the page's name after the save ("" keeps the one it had)
  } cases[] = {
      {"a question mark", QStringLiteral("q?.png"), QStringLiteral("q_")},
      {"an asterisk alone", QStringLiteral("*.png"), QStringLiteral("_")},
      {"the extension alone", QStringLiteral(".png"), QString()},
      {"a bell", QStringLiteral("bell\a.png"), QStringLiteral("bell_")},
      {"an escape sequence", QStringLiteral("esc\x1b[31mred.png"), QStringLiteral("esc_[31mred")},
      {"DEL", QStringLiteral("del\x7f.png"), QStringLiteral("del_")},
      {"a tab", QStringLiteral("tab\there.png"), QStringLiteral("tab_here")},
      {"U+0085", QStringLiteral("nel") + QChar(0x85) + QStringLiteral("x.png"), QStringLiteral("nel_x")},
      {"U+2028", QString::fromUtf16(u"ls\u2028x.png"), QStringLiteral("ls_x")},
      {"U+009B (8-bit CSI)", QStringLiteral("csi") + QChar(0x9B) + QStringLiteral("1m.png"), QStringLiteral("csi_1m")},
      {"a right-to-left override", QString::fromUtf16(u"rlo\u202Egnp.png"), QStringLiteral("rlo_gnp")},
  };
  const int count = int(std::size(cases));
  for (int i = 0; i < count; ++i)
    ASSERT_NE(addPage(QStringLiteral("page%1").arg(i), filled(60, 40, qRgb(20 * i, 90, 140))), nullptr);
  QStringList names;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].how);
    ui().reset();
    const QString path = dir.filePath(cases[i].file);
    // The page's item scrolled into the list's view first, as the user
    // does before clicking it. Every other file through the Save button,
    // the rest through the page list's menu.
    e.lvAnnotations->scrollTo(e.lvAnnotations->model()->index(i, 0));
    if (i % 2 == 0)
      ASSERT_NO_FATAL_FAILURE(saveWithSaveButton(i, path));
    else
      ASSERT_NO_FATAL_FAILURE(saveAs(i, path));
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
    const QString want = cases[i].name.isEmpty() ? QStringLiteral("page%1").arg(i) : cases[i].name;
    EXPECT_EQ(e.getCaptureName(i), want);
    EXPECT_EQ(e.lvAnnotations->ItemCaption(i), want) << "the list";
    e.activateEditFormAt(i, false);
    EXPECT_EQ(e.windowTitle(), want) << "the title";
    names << e.getCaptureName(i);
  }
  saveShot(&e, QStringLiteral("round-trip-names-from-the-save-dialog"));

  const QString project = dir.filePath(QStringLiteral("saved names.qlp"));
  ui().reset();
  ASSERT_NO_FATAL_FAILURE(saveProject(project));
  deleteAllPages();
  ui().reset();
  ASSERT_EQ(dropOpen(project).size(), size_t(count));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(e.getCaptureName(i), names[i]) << cases[i].how;
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
}

// Pictures whose names hold control characters or characters that show
// nothing, opened by dropping them on the editor window: each page is named
// as the rename box would name it, in the list, the title and the uploads,
// and an FTP upload sends every page.
TEST_F(RoundTrip, ControlCharactersInAPicturesNameReachNeitherThePageNorAnUpload) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  const struct {
    const char* how;
    QString file; // the picture's name without its extension
    QString name; // the page's
  } cases[] = {
      {"a bell", QStringLiteral("bell\a"), QStringLiteral("bell_")},
      {"an escape sequence", QStringLiteral("esc\x1b[1mred"), QStringLiteral("esc_[1mred")},
      {"DEL", QStringLiteral("del\x7f"), QStringLiteral("del_")},
      {"a tab", QStringLiteral("tab\there"), QStringLiteral("tab_here")},
      {"U+0085", QStringLiteral("nel") + QChar(0x85) + QStringLiteral("x"), QStringLiteral("nel_x")},
      {"U+2028", QString::fromUtf16(u"ls\u2028x"), QStringLiteral("ls_x")},
      // Characters that show nothing: two names that look alike would differ by them.
      {"U+200B (zero width space)", QString::fromUtf16(u"zw\u200Bsp"), QStringLiteral("zw_sp")},
      {"U+2060 (word joiner)", QString::fromUtf16(u"wj\u2060x"), QStringLiteral("wj_x")},
      {"U+FEFF (zero width no-break space)", QString::fromUtf16(u"zw\uFEFFnb"), QStringLiteral("zw_nb")},
      // Some scripts spell with the zero width joiner and non-joiner: they stay.
      {"U+200D and U+200C", QString::fromUtf16(u"\u0915\u094D\u200D\u0937-\u0645\u200C\u06CC"),
       QString::fromUtf16(u"\u0915\u094D\u200D\u0937-\u0645\u200C\u06CC")},
  };
  const int count = int(std::size(cases));
  QStringList names;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].how);
    const QString path = dir.filePath(cases[i].file + QStringLiteral(".png"));
    ASSERT_TRUE(filled(40 + i, 30, qRgb(30 * i, 200, 90)).save(path, "PNG"));
    ASSERT_EQ(dropOpen(path).size(), 1u);
    EXPECT_EQ(e.getCaptureName(i), cases[i].name);
    EXPECT_EQ(e.lvAnnotations->ItemCaption(i), cases[i].name) << "the list";
    EXPECT_EQ(e.windowTitle(), cases[i].name) << "the title";
    names << cases[i].name;
  }
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();

  // All pages selected with Ctrl+A in the page list, then the editor's
  // Upload button.
  const auto selectAll = [&e, count] {
    e.lvAnnotations->setFocus();
    QTest::keyClick(e.lvAnnotations, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(e.getSelectedEditForms().size(), size_t(count));
  };
  // The upload dialog worked by `setUp`, sending PNG files; the links
  // dialog it leaves is closed.
  const auto upload = [&](const std::function<void(TUploadForm&)>& setUp) {
    ui().onModal(QStringLiteral("TUploadForm"), [&setUp](QWidget* w) {
      auto* form = static_cast<TUploadForm*>(w);
      form->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      form->pImageProperties->cmbImageType->SetItemIndex(1);
      setUp(*form);
      QTest::mouseClick(form->btnUpload, Qt::LeftButton);
      form->hide();
      return form->ModalResult();
    });
    ASSERT_NO_FATAL_FAILURE(selectAll());
    QTest::mouseClick(e.btnUpload, Qt::LeftButton);
    EXPECT_TRUE(ui().unusedAnswers().isEmpty()) << ui().unusedAnswers().join(QLatin1Char(';')).toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
  };

  // FTP: every page stored, under its page's name.
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pics")));
  PyServer ftp(QStringLiteral("ftp_server.py"),
               {QStringLiteral("--root"), root.path(), QStringLiteral("--password"), QStringLiteral("secret")}, 60);
  ASSERT_TRUE(ftp.started()) << ftp.errorText().toStdString();
  ui().reset();
  ASSERT_NO_FATAL_FAILURE(upload([&ftp](TUploadForm& form) {
    QTest::mouseClick(form.engineButton(engCustomFTP), Qt::LeftButton);
    form.edtFTPServer->SetText(QStringLiteral("127.0.0.1"));
    form.edtFTPPort->SetText(QString::number(ftp.port()));
    form.edtFTPUser->SetText(QStringLiteral("user"));
    form.edtFTPPassword->SetText(QStringLiteral("secret"));
    form.chkFTPRememberPassword->SetChecked(false);
    form.edtFTPPath->SetText(QStringLiteral("/pics"));
  }));
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  QStringList stored, wantStored;
  for (const QString& line : ftp.lines(1000, 300))
    if (line.startsWith(QStringLiteral("CMD STOR "))) stored << line.mid(9).trimmed();
  for (const QString& name : names)
    wantStored << QStringLiteral("/pics/") + name + QStringLiteral(".png");
  EXPECT_EQ(stored, wantStored);
  QStringList files = QDir(root.filePath(QStringLiteral("pics"))).entryList(QDir::Files, QDir::Name);
  QStringList wantFiles = wantStored;
  for (QString& f : wantFiles)
    f = f.mid(6);
  wantFiles.sort();
  EXPECT_EQ(files, wantFiles);

  // HTTP: each part's file name is its page's.
  QTemporaryDir replies;
  ASSERT_TRUE(writeFile(replies.filePath(QStringLiteral("link.txt")), "https://img.test/a.png"));
  PyServer http(QStringLiteral("http_record.py"), {QStringLiteral("--files"), replies.path()}, 60);
  ASSERT_TRUE(http.started()) << http.errorText().toStdString();
  ui().reset();
  ASSERT_NO_FATAL_FAILURE(upload([&http](TUploadForm& form) {
    QTest::mouseClick(form.engineButton(engCustomHTTP), Qt::LeftButton);
    form.edtHTTPURL->SetText(http.url(QStringLiteral("/file/link.txt")));
    form.edtHTTPUploadValueName->SetText(QStringLiteral("img"));
    form.radHTTPRawResponse->SetChecked(true);
  }));
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  const QStringList seen = http.lines(1);
  ASSERT_EQ(seen.size(), 1);
  const QJsonArray parts = QJsonDocument::fromJson(seen[0].toUtf8()).object().value(QStringLiteral("parts")).toArray();
  QStringList announced;
  for (const QJsonValue part : parts)
    announced << part.toObject().value(QStringLiteral("filename")).toString();
  EXPECT_EQ(announced, wantStored.replaceInStrings(QStringLiteral("/pics/"), QString()));
}

// ---------------------------------------------------------------- what was cut away

TEST_F(RoundTrip, NoPixelOutsideAnEllipseCaptureOrAnEllipticCropIsKeptInTheFile) {
  // The frozen screen: red text lines on a light desktop, the part the
  // ellipse leaves out as telling as the rest.
  QImage screen = filled(1600, 1000, qRgb(235, 235, 235));
  {
    QPainter p(&screen);
    for (int y = 0; y < 1000; y += 12)
      p.fillRect(QRect(0, y, 1600, 5), qRgb(220, 30, 30));
  }
  ws.screenImage = screen;
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  const QRect ellipse(300, 200, 300, 250);

  // Capture Region -> Capture Ellipse from the tray's menu, an ellipse
  // dragged over the frozen screen, Capture.
  ui().onModal(QStringLiteral("TEditForm"), [&](QWidget* w) {
    auto* picking = static_cast<TEditForm*>(w);
    picking->show();
    if (!QTest::qWaitForWindowExposed(picking)) return int(mrCancel);
    dragsFindControlsIn(picking);
    const auto to = [picking](QPoint p) {
      ui().setCursor(picking->pbScreen->mapToGlobal(p));
      return p;
    };
    QTest::mousePress(picking->pbScreen, Qt::LeftButton, {}, to(QPoint(300, 200)));
    QTest::mouseMove(picking->pbScreen, to(QPoint(450, 320)));
    QTest::mouseMove(picking->pbScreen, to(QPoint(600, 450)));
    QTest::mouseRelease(picking->pbScreen, Qt::LeftButton, {}, to(QPoint(600, 450)));
    ol::vcl::ControlDrag::instance().findTarget = nullptr;
    QTest::mouseClick(picking->tbtnCapture, Qt::LeftButton);
    picking->hide();
    return picking->ModalResult();
  });
  ui().choosePopupItem(QStringLiteral("Capture Region/Capture Ellipse"));
  tray.activate(kTrayIconId, ol::ui::TrayEvent::ContextMenu);
  ASSERT_EQ(pageCount(), 1);
  TEditForm* captured = page(0);
  TRect r;
  captured->getImageRect(r);
  ASSERT_NEAR(r.Width(), ellipse.width(), 3);
  ASSERT_NEAR(r.Height(), ellipse.height(), 3);
  // The part of the picture inside the ellipse, in the picture's coordinates.
  const QRegion inside = ol::gdi::regionOf(captured->hImageRgn).translated(-r.Left, -r.Top);
  ASSERT_NE(inside, QRegion(0, 0, r.Width(), r.Height())) << "an ellipse, not its box";

  // The list's picture shows the ellipse: no red in its corners.
  ASSERT_TRUE(waitUntil([&] { return !e.isThumbnailDeferred(captured); }, 5000)) << "the capture's list picture";
  const QImage listed = e.ilstThumbnails->Image(0).convertToFormat(QImage::Format_RGB32);
  saveShot(listed, QStringLiteral("round-trip-ellipse-list-picture"));
  // The capture fitted into the list's 140 x 105, centred.
  const int fittedWidth = 105 * r.Width() / r.Height();
  const QRect fitted((140 - fittedWidth) / 2, 0, fittedWidth, 105);
  int reddish = 0;
  for (const QPoint corner : {fitted.topLeft(), fitted.topRight(), fitted.bottomLeft(), fitted.bottomRight()})
    for (int dy = 1; dy < 14; ++dy)
      for (int dx = 1; dx < 14; ++dx) {
        const QRgb c = listed.pixel(corner.x() + (corner.x() < 70 ? dx : -dx), corner.y() + (corner.y() < 50 ? dy : -dy));
        reddish += qRed(c) - qGreen(c) > 40;
      }
  EXPECT_EQ(reddish, 0) << "the screen's red lines in the corners the ellipse cut away";

  // An ordinary page cropped by an elliptic selection of the editor's own.
  TEditForm* cropped = addPage(QStringLiteral("cropped"), screen.copy(0, 0, 500, 400));
  ASSERT_NE(cropped, nullptr);
  e.nSelectionShape = 1;
  QTest::mouseClick(e.btnPointer, Qt::LeftButton);
  drag(*cropped, TPoint(100, 80), TPoint(400, 330));
  ASSERT_TRUE(cropped->pSelection);
  ASSERT_TRUE(cropped->tbtnCrop->isVisible());
  QTest::mouseClick(cropped->tbtnCrop, Qt::LeftButton);
  TRect cr;
  cropped->getImageRect(cr);
  const QRegion croppedInside = ol::gdi::regionOf(cropped->hImageRgn).translated(-cr.Left, -cr.Top);
  ASSERT_NE(croppedInside, QRegion(0, 0, cr.Width(), cr.Height()));

  const struct {
    const char* name;
    int index;
    QRegion inside;
  } pages[] = {{"the ellipse capture", 0, inside}, {"the elliptic crop", 1, croppedInside}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("ellipse%1.png").arg(c.index));
    ASSERT_NO_FATAL_FAILURE(saveAs(c.index, path));
    const QImage plain = plainPictureOf(path);
    ASSERT_FALSE(plain.isNull());
    int outsideKept = 0, outsideWhite = 0, insideRed = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) {
        const QRgb px = plain.pixel(x, y) & 0xFFFFFF;
        if (c.inside.contains(QPoint(x, y)))
          insideRed += px == (qRgb(220, 30, 30) & 0xFFFFFF);
        else if (px == 0xFFFFFF)
          ++outsideWhite;
        else
          ++outsideKept;
      }
    EXPECT_EQ(outsideKept, 0) << "pixels of the screen outside the picture's region";
    EXPECT_GT(outsideWhite, 1000);
    EXPECT_GT(insideRed, 1000) << "the picture itself is kept";
    // Opened again, the page is what the file shows.
    const std::vector<TEditForm*> opened = dropOpen(path);
    ASSERT_EQ(opened.size(), 1u);
    const std::unique_ptr<TBitmap> again = opened[0]->renderToBitmap();
    ASSERT_TRUE(again);
    EXPECT_EQ(differingPixels(again->Image(), flattenedOf(path)), 0);
  }
}

// ---------------------------------------------------------------- a reopened project

namespace {
// Pixels of a list picture (inside its frame) unlike the page's own colour:
// what annotations put on a plain page.
int markedPixels(const QImage& listPicture, QRgb page) {
  const QImage image = listPicture.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 1; y < image.height() - 1; ++y)
    for (int x = 1; x < image.width() - 1; ++x) {
      const QRgb c = image.pixel(x, y);
      n += std::abs(qRed(c) - qRed(page)) + std::abs(qGreen(c) - qGreen(page)) + std::abs(qBlue(c) - qBlue(page)) > 60;
    }
  return n;
}
} // namespace

TEST_F(RoundTrip, EachListPictureOfAReopenedProjectShowsItsPageAsSaved) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  const QRgb pageColour = qRgb(200, 200, 200);
  constexpr int kPages = 3;
  for (int i = 0; i < kPages; ++i) {
    TEditForm* p = addPage(QStringLiteral("page%1").arg(i), filled(400, 300, pageColour));
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(showEditor());
    // A box with its note, drawn and typed by the user, each in its own place.
    QTest::mouseClick(e.btnTextShape, Qt::LeftButton);
    drag(*p, TPoint(40 + 60 * i, 40), TPoint(260 + 40 * i, 240));
    if (p->isTextEditorShown()) QTest::keyClicks(p->edtAnnotationEdit, QStringLiteral("Note %1").arg(i));
    click(*p, TPoint(390, 290));
    ASSERT_EQ(p->vShapes.size(), 1u);
  }
  QTest::mouseClick(e.btnPointer, Qt::LeftButton);
  // What each page's list picture shows of its annotations, as saved.
  std::vector<int> savedMarks;
  for (int i = 0; i < kPages; ++i) {
    const std::unique_ptr<TBitmap> flat = page(i)->renderToBitmap();
    ASSERT_TRUE(flat);
    savedMarks.push_back(markedPixels(createFittedBitmap(flat.get(), 140, 105)->Image(), pageColour));
    ASSERT_GT(savedMarks.back(), 500) << "the box shows in a picture of the saved page";
  }
  const QString project = dir.filePath(QStringLiteral("noted.qlp"));
  ASSERT_NO_FATAL_FAILURE(saveProject(project));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    deleteAllPages();
    ui().reset();
    const std::vector<TEditForm*> opened = dropOpen(project);
    ASSERT_EQ(opened.size(), size_t(kPages));
    ASSERT_TRUE(waitUntil(
        [&] { return std::none_of(opened.begin(), opened.end(), [&](TEditForm* p) { return e.isThumbnailDeferred(p); }); },
        10000));
    QApplication::processEvents();
    for (int i = 0; i < kPages; ++i) {
      SCOPED_TRACE(i);
      const QImage listed = e.ilstThumbnails->Image(e.lvAnnotations->ItemImageIndex(i));
      if (round == 0 && i == 0) saveShot(listed, QStringLiteral("round-trip-reopened-list-picture"));
      EXPECT_GT(markedPixels(listed, pageColour), savedMarks[size_t(i)] / 2) << "the page's box in its list picture";
    }
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  }
}

TEST_F(RoundTrip, SaveOfAProjectHowEverItWasOpenedWritesOverThatProject) {
  ASSERT_NO_FATAL_FAILURE(showEditor());
  TMainEditor& e = editor();
  const struct {
    const char* name;
    std::function<void(const QString&)> open;
  } ways[] = {
      {"dropped on the editor by a file manager", [](const QString& path) { ASSERT_EQ(dropOpen(path).size(), 2u); }},
      {"handed over by a second start of the program",
       [](const QString& path) {
         ASSERT_EQ(ol::ipc::broadcast(kRestoreMessage, handOverPayload(1, path)).delivered, 1);
         ASSERT_TRUE(waitUntil([] { return pageCount() == 2; }, 20000));
         QApplication::processEvents();
       }},
  };
  int n = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    deleteAllPages();
    ui().reset();
    for (int i = 0; i < 2; ++i)
      ASSERT_NE(addPage(QStringLiteral("kept%1").arg(i), filled(80, 60, qRgb(60 * i, 90, 160))), nullptr);
    const QString project = dir.filePath(QStringLiteral("opened%1.qlp").arg(n++));
    ASSERT_NO_FATAL_FAILURE(saveProject(project));
    deleteAllPages();
    ui().reset();
    ASSERT_NO_FATAL_FAILURE(way.open(project));
    ASSERT_NO_FATAL_FAILURE(showEditor());
    // A third page joins; the project button saves.
    ASSERT_NE(addPage(QStringLiteral("added"), filled(80, 60, qRgb(10, 200, 10))), nullptr);
    ASSERT_EQ(pageCount(), 3);
    QTest::mouseClick(e.btnSaveProject, Qt::LeftButton);
    for (const UiCall& call : ui().calls())
      EXPECT_NE(call.kind, UiCall::FileDialog) << "asked for a name: " << call.request.title.toStdString();
    // The project holds the three pages now.
    deleteAllPages();
    ui().reset();
    ASSERT_EQ(dropOpen(project).size(), 3u);
    EXPECT_EQ(e.getCaptureName(2), QStringLiteral("added"));
  }
}
