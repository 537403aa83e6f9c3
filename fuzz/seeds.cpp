// Writes the seed files of the harnesses into the folder given: annotated
// PNGs made by our own writer (every kind of annotation, pictures with and
// without transparency, a crop, an empty page) and the annotation records
// they hold, one file each; project files of those pages; settings files
// written by the settings store; replies of the kinds the hosting services
// send; update packages with library entries.
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsForm.h"

#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "base/uFormOptions.h"
#include "platform/storage/Storage.h"
#include "tests/support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

QImage pattern(int w, int h, bool alpha) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, alpha && x < w / 2 ? 0u : qRgb(x * 30, y * 30, (x ^ y) * 20));
  return image;
}

TAnnotationSettings settings(uint8_t type, TRect r) {
  TAnnotationSettings s;
  s.bVisible = true;
  s.strName = QStringLiteral("Note \u00e9");
  s.nNumberPosition = 1;
  s.number = {true, false, false, 0, TRect(r.Left - 42, r.Top - 42, r.Left - 10, r.Top - 10)};
  static_cast<__TBasicSettings&>(s.text) = {true, true, false, 0, TRect(r.Left, r.Bottom + 40, r.Right, r.Bottom + 70)};
  s.text.bFilled = true;
  s.text.nFontSize = 11;
  s.text.nSnapping = 5;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.strText = QStringLiteral("Text");
  s.text.backColor = 0xD1FFFF;
  static_cast<__TBasicSettings&>(s.line) = {true, false, false, clRed, TRect(r.Right, r.Bottom, r.Left, r.Top)};
  s.line.nPenWidth = 3;
  s.line.leftEnd = 2;
  static_cast<__TBasicSettings&>(s.shape) = {true, false, false, clGreen, r};
  s.shape.nShapeType = type;
  s.shape.nOpacity = 60;
  if (type == 3) {
    s.shape.drawing.rect = r;
    s.shape.drawing.vInks = {TInk{clBlue, 3, 0, {{1, 1}, {10, 12}, {20, 4}}}, TInk{0xFBFBFB, 5, 2, {{5, 5}, {8, 9}}}};
  }
  return s;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A project file of these streams, as the project save lays it out.
void writeProject(const QString& path, const std::vector<std::pair<QString, QByteArray>>& streams) {
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgCreateDocfile(path, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, storage))) return;
  for (const auto& [name, bytes] : streams) {
    std::unique_ptr<IStream> stream;
    if (SUCCEEDED(storage->CreateStream(name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream)))
      stream->Write(bytes.constData(), static_cast<ULONG>(bytes.size()), nullptr);
  }
  storage->Commit(STGC_DEFAULT);
}

void writeSettingsSeeds(const QDir& out) {
  TForm* form = ol::fuzz::settingsForm();
  form->findChild<TUpDown*>(QStringLiteral("spnCount"))->SetPosition(-12);
  form->findChild<TEdit*>(QStringLiteral("edtAddress"))->SetText(QStringLiteral("ftp://example.org/pub/"));
  form->findChild<TMemo*>(QStringLiteral("memDescription"))
      ->SetText(QStringLiteral("  two lines\nwith blanks and \x1b at the ends\t"));
  form->findChild<TComboBox*>(QStringLiteral("scbStyle"))->SetText(QStringLiteral("Set style..."));
  form->findChild<TCheckBox*>(QStringLiteral("chkRemember"))->SetChecked(true);
  form->findChild<TRadioButton*>(QStringLiteral("radFirst"))->SetChecked(true);
  form->findChild<TComboBox*>(QStringLiteral("cmbEngine"))->SetItemIndex(2);
  form->findChild<TColorBox*>(QStringLiteral("clrFrame"))->SetSelected(0x00FF8000);
  form->findChild<THotKey*>(QStringLiteral("hotCapture"))->SetHotKey(0x6053);
  TListView* fields = form->findChild<TListView*>(QStringLiteral("lvPostFields"));
  for (const auto& [name, value] : {std::pair{"user", "me"}, std::pair{"caf\u00e9", "\u4e2d,;="}}) {
    TListItem* item = fields->AddItem();
    item->SetCaption(QString::fromUtf8(name));
    item->AddSubItem(QString::fromUtf8(value));
  }
  const QString saved = out.filePath(QStringLiteral("settings_file/upload.cfg"));
  QFile::remove(saved);
  {
    TRegistryOptions store(form, ol::fuzz::settingsSection(), saved);
    store.save();
  }
  // A settings file of several sections, keys without a control among them.
  writeFile(out.filePath(QStringLiteral("settings_file/sections.ini")),
            "[\\Software\\Ordelune for Firefox\\General]\r\nfirstRun=1\r\n\r\n"
            "[\\Software\\Ordelune for Firefox\\Uploader]\r\nchkRemember=0\r\ncmbEngine=$1\r\n"
            "spnCount=0x7fff\r\nedtAddress=\x1bs\x1bn\x1b\x1b\x1bt\r\nlvPostFields=0061,0062;0063\r\n"
            "hotCapture=notanumber\r\nunknown=1\r\n\r\n[\\Software\\Ordelune for Firefox\\Styles]\r\n"
            "Default=1\r\n");
}

void writeReplySeeds(const QDir& out) {
  const char* replies[] = {
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><imginfo xmlns=\"http://ns.example/\" version=\"1.1\">"
      "<rating><ratings>0</ratings></rating><files server=\"1\" bucket=\"2\"><image size=\"4\" "
      "content-type=\"image/png\">a.png</image></files><links><image_link>http://img1.example/2/a.png</image_link>"
      "<thumb_link>http://img1.example/2/a.th.png</thumb_link><ad_link>http://example.org/i/a.png</ad_link>"
      "</links></imginfo>",
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><rsp stat=\"ok\"><photoid>1234567</photoid></rsp>",
      "<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\" /></rsp>",
      "<rsp stat=\"ok\"><auth><token>45-76598454353455</token><perms>write</perms>"
      "<user nsid=\"12037949754@N01\" username=\"Someone\" fullname=\"S. One\" /></auth></rsp>",
      "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
      "xmlns:media='http://search.yahoo.com/mrss/'><title type='text'>a.png</title><link rel='alternate' "
      "type='text/html' href='https://picasaweb.example/u/a#5'/><content type='image/png' "
      "src='https://lh3.example/a.png'/><media:group><media:thumbnail url='https://lh3.example/s72/a.png' "
      "height='72' width='72'/></media:group></entry>",
      "<response><status>OK</status><title>Uploaded</title><engine>qp</engine><image>https://q.example/abc.png"
      "</image><thumb>https://q.example/abc_t.png</thumb></response>",
      "<response><status>fail</status><message>The file is too large &amp; was refused</message></response>",
      "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
      "<a><password value=\"secret\"/><b>ftp://user:pass@host.example:21/dir/file.png</b>"
      "<c>http://[::1]:8080/x?y=z#w</c></a>",
  };
  int n = 0;
  for (const char* reply : replies)
    writeFile(out.filePath(QStringLiteral("xml_reply/%1.xml").arg(n++)), reply);
}

void writePackageSeeds(const QDir& out) {
  ol::test::writeZip(out.filePath(QStringLiteral("update_package/package.xpi")),
                     {{"library/", ""},
                      {"library/libVkAddin.so", QByteArray(3000, 'v')},
                      {"library/sub/libOlx.so", QByteArray("\x7f"
                                                           "ELF and some more bytes of a library")},
                      {"library/readme.txt", "read me"},
                      {"other/skipped.txt", "not unpacked"}});
  ol::test::writeZip(out.filePath(QStringLiteral("update_package/two.xpi")),
                     {{"library/a.so", "a"}, {"library/b.so", "b"}});
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  ol::fuzz::initWidgets();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (const char* harness :
       {"annotated_png", "annotation_record", "project_file", "settings_file", "xml_reply", "update_package"})
    out.mkpath(QString::fromLatin1(harness));

  std::vector<std::unique_ptr<TQKShape>> owned;
  for (uint8_t type = 0; type <= 5; ++type) {
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(settings(type, TRect(20 + 30 * type, 20, 40 + 30 * type, 45)));
  }
  TBitmap transparent;
  transparent.AssignImage(pattern(6, 4, true));
  transparent.SetTransparent(true);
  transparent.SetTransparentColor(clFuchsia);
  owned[4]->getShapeObject()->setPicture(&transparent);
  TBitmap cursor;
  cursor.AssignImage(pattern(4, 8, false));
  owned[5]->getShapeObject()->setFixedPicture(&cursor);

  struct Page {
    const char* name;
    size_t shapes;
    TRect rcImage;
  };
  const Page pages[] = {{"empty", 0, TRect(0, 0, 24, 16)},
                        {"one", 1, TRect(0, 0, 24, 16)},
                        {"every_kind", owned.size(), TRect(0, 0, 24, 16)},
                        {"cropped", 3, TRect(-8, -4, 16, 12)},
                        // Drawn in another order than the records': it keeps that drawing order.
                        {"drawing_order", owned.size(), TRect(0, 0, 24, 16)}};
  int records = 0;
  std::vector<std::pair<QString, QByteArray>> projectPages;
  for (const Page& page : pages) {
    std::vector<TQKShape*> shapes;
    for (size_t i = 0; i < page.shapes; ++i)
      shapes.push_back(owned[i].get());
    TPngImage png;
    png.AssignImage(pattern(32, 20, false));
    TBitmap difference;
    difference.AssignImage(pattern(page.rcImage.Width(), page.rcImage.Height(), false));
    std::vector<TQKShape*> drawingOrder(shapes.rbegin(), shapes.rend());
    if (std::string_view(page.name) != "drawing_order") drawingOrder = shapes;
    addAnnotationChunks(png, page.rcImage, shapes, difference, drawingOrder);
    TMemoryStream file;
    png.SaveToStream(file);
    writeFile(out.filePath(QStringLiteral("annotated_png/%1.png").arg(QString::fromLatin1(page.name))), file.data());
    projectPages.push_back({QString::number(2 * projectPages.size()), file.data()});
    for (const auto& chunk : png.Chunks())
      if (const auto* in = dynamic_cast<const TChunkqKIn*>(chunk.get()); in && in->getKind() == ckAnnotation)
        writeFile(out.filePath(QStringLiteral("annotation_record/%1").arg(records++)), in->getPayload().data());
  }
  // A version-2 record: with empty strings the layouts agree.
  TAnnotationStruct v2;
  v2.settings = settings(0, TRect(1, 2, 3, 4));
  v2.settings.strName.clear();
  v2.settings.text.strText.clear();
  v2.settings.text.strFontName.clear();
  QByteArray bytes = v2.toBytes();
  bytes[0] = 2;
  writeFile(out.filePath(QStringLiteral("annotation_record/v2")), bytes);

  // Projects: the pages with gaps in their numbers and their names; one
  // page with names in UTF-8; names without pages.
  std::vector<std::pair<QString, QByteArray>> project = projectPages;
  project.push_back({QStringLiteral("Editor Names.dat"), "empty page\r\none\r\nevery kind\r\ncropped\r\n"});
  writeProject(out.filePath(QStringLiteral("project_file/pages.qlp")), project);
  writeProject(out.filePath(QStringLiteral("project_file/one.qlp")),
               {{QStringLiteral("0"), projectPages[1].second},
                {QStringLiteral("Editor Names.dat"), "\xEF\xBB\xBF"
                                                     "Caf\xC3\xA9\r\n"}});
  writeProject(out.filePath(QStringLiteral("project_file/names.qlp")),
               {{QStringLiteral("Editor Names.dat"), "a\r\nb\r\n"}});

  writeSettingsSeeds(out);
  writeReplySeeds(out);
  writePackageSeeds(out);
  return 0;
}
