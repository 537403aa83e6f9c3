// Every form the program shows, built as the program builds it, in each
// host mode whose layout differs: each shown label, check box and radio
// button must be wide enough for its whole caption in the installed fonts,
// lie inside its parent and overlap no shown sibling (a picture under it is
// its backdrop); each item of a combo box must fit its field and each node
// of a tree the tree's width. Each form is also saved as a picture (every
// page of a page control) in the build's "test-output" folder for a person
// to look at.
//
// A new form is one more row of kForms.
#include "editor/uAnnotation.h"
#include "annotation/uFontPicker.h"
#include "annotation/uPalette.h"
#include "annotation/uSaveStyle.h"
#include "annotation/uStylePicker.h"
#include "editor/uImageSettingsForm.h"
#include "app/uAbout.h"
#include "app/uIECaptureOptions.h"
#include "app/uMainToolbar.h"
#include "app/uMessageHandler.h"
#include "base/uPromptDialog.h"
#include "base/uStatusWnd.h"
#include "base/uVornikapOptions.h"
#include "app/uWelcomeDialog.h"
#include "editor/uEditor.h"
#include "editor/uCaptureHint.h"
#include "editor/uMainEditor.h"
#include "editor/uZoomWnd.h"
#include "platform/ui/Seams.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uNewUploader.h"
#include "upload/uPreviewLinksForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ol::test;

namespace {

struct FormRow {
  const char* name;
  THostMode host;
  std::function<std::unique_ptr<QWidget>()> make;
};

std::unique_ptr<QWidget> promptDialog(const char* text, unsigned flags) {
  auto dialog = std::make_unique<TPromptDialog>(nullptr, false);
  dialog->prepare(QStringLiteral("Question"), QString::fromLatin1(text), flags, poScreenCenter, false);
  dialog->layoutDialog();
  return dialog;
}

// With the fields of a resize method shown.
std::unique_ptr<QWidget> captureOptions(int method) {
  auto dialog = std::make_unique<TIECaptureOptions>(nullptr);
  dialog->cmbResizeMethod->SetItemIndex(method);
  dialog->cmbResizeMethodChange(dialog->cmbResizeMethod);
  return dialog;
}

// The upload dialog on the page of a target.
std::unique_ptr<QWidget> uploadForm(int engine) {
  auto form = std::make_unique<TUploadForm>(nullptr);
  form->engineButton(engine)->Click();
  return form;
}

// The links dialog with every panel shown, on its first or second page.
std::unique_ptr<QWidget> linksDialog(int page) {
  auto form = std::make_unique<TPreviewLinksForm>(nullptr);
  for (int i = 1; i <= 2; ++i) {
    _TPreviewLinkStruct r;
    r.strPageLink = QStringLiteral("https://pictures.example/page/%1").arg(i);
    r.strImageLink = QStringLiteral("https://pictures.example/image/%1.png").arg(i);
    r.strThumbnailLink = QStringLiteral("https://pictures.example/thumb/%1.png").arg(i);
    form->addImage(r);
  }
  form->Show();
  form->tabPages->setCurrentIndex(page);
  return form;
}

const FormRow kForms[] = {
    {"Options-standalone", hmStandalone, [] { return std::make_unique<TVornikapOptions>(nullptr); }},
    {"Options-browser", hmFirefox, [] { return std::make_unique<TVornikapOptions>(nullptr); }},
    {"Options-mail", hmThunderbird, [] { return std::make_unique<TVornikapOptions>(nullptr); }},
    {"IECaptureOptions", hmIE, [] { return std::make_unique<TIECaptureOptions>(nullptr); }},
    {"IECaptureOptions-percent", hmIE, [] { return captureOptions(4); }},
    {"IECaptureOptions-width-and-height", hmIE, [] { return captureOptions(7); }},
    {"Prompt-ok", hmFirefox,
     [] {
       return promptDialog("You can drag and drop files directly onto Editor to open them.",
                           MB_OK | MB_ICONINFORMATION);
     }},
    {"Prompt-yes-no-cancel", hmFirefox,
     [] {
       return promptDialog("Do you want to save the changes?\r\nUnsaved captures are lost otherwise.",
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
     }},
    {"Status", hmFirefox, [] { return std::make_unique<TStatusForm>(nullptr); }},
    {"MessageHandler", hmFirefox,
     [] { return std::make_unique<TMessageHandlerForm>(nullptr, [](TMessage&) { return false; }); }},
    {"About-standalone", hmStandalone, [] { return std::make_unique<TAboutForm>(nullptr); }},
    {"About-browser", hmFirefox, [] { return std::make_unique<TAboutForm>(nullptr); }},
    {"Welcome", hmFirefox, [] { return std::make_unique<TWelcomeDlg>(nullptr); }},
    {"Palette", hmFirefox, [] { return std::make_unique<TPaletteForm>(nullptr); }},
    {"StylePicker", hmFirefox, [] { return std::make_unique<TStylePicker>(nullptr); }},
    {"FontPicker", hmFirefox, [] { return std::make_unique<TFontPicker>(nullptr); }},
    {"Palette-marked", hmFirefox,
     [] {
       auto palette = std::make_unique<TPaletteForm>(nullptr);
       palette->setColor(0xCC6633); // the cell 3366CC
       return palette;
     }},
    {"StylePicker-with-styles", hmFirefox,
     [] {
       for (const char* name : {"Red arrow", "blue note", "Highlight", "A rather long style name for the list"}) {
         TShapeStyle style{QString()};
         style.assignFrom(TAnnotationSettings());
         style.save(QString::fromLatin1(name));
       }
       auto picker = std::make_unique<TStylePicker>(nullptr);
       picker->fillStyleList();
       return picker;
     }},
    {"FontPicker-with-fonts", hmFirefox,
     [] {
       auto picker = std::make_unique<TFontPicker>(nullptr);
       picker->setItems({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("arial")});
       return picker;
     }},
    {"SaveStyle", hmFirefox,
     [] {
       auto dialog = std::make_unique<TSaveStyleForm>(nullptr);
       dialog->cmbStyles->SetItems({QStringLiteral("Blue note"), QStringLiteral("Red arrow")});
       dialog->cmbStyles->SetText(QStringLiteral("Blue note"));
       return dialog;
     }},
    {"ImageSettings", hmFirefox,
     [] {
       // A 520 x 130 picture whose white is transparent.
       static TBitmap picture;
       QImage image(520, 130, QImage::Format_RGB32);
       image.fill(Qt::white);
       for (int y = 20; y < 110; ++y)
         for (int x = 20 + (y % 40); x < 500; x += 40)
           for (int k = 0; k < 12 && x + k < 500; ++k)
             image.setPixel(x + k, y, qRgb(0x20, 0x60, 0xC0));
       picture.AssignImage(image);
       auto dialog = std::make_unique<TImageSettingsForm>(nullptr);
       dialog->setImage(&picture, true, 0xFFFFFF);
       return dialog;
     }},
    {"Toolbar", hmStandalone,
     [] {
       // The welcome was seen: the toolbar alone.
       TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
       return std::make_unique<TMForm>(nullptr);
     }},
    {"MainEditor", hmFirefox, [] { return std::make_unique<TMainEditor>(nullptr); }},
    {"EditorPage", hmFirefox, [] { return std::make_unique<TEditForm>(nullptr); }},
    {"AnnotationList", hmFirefox,
     [] {
       // The list belongs to a page, which goes with it.
       auto* page = new TEditForm(nullptr);
       auto list = std::make_unique<TAnnotationsForm>(page);
       QObject::connect(list.get(), &QObject::destroyed, [page] { delete page; });
       return list;
     }},
    {"CaptureHint", hmFirefox, [] { return std::make_unique<TCaptureHint>(nullptr); }},
    {"CaptureHint-area", hmStandalone,
     [] {
       auto hint = std::make_unique<TCaptureHint>(nullptr);
       hint->setMode(1);
       return hint;
     }},
    {"Magnifier", hmFirefox, [] { return std::make_unique<TZoomWnd>(nullptr); }},
    {"Magnifier-far-corner", hmFirefox,
     [] {
       // The last pixel of a 3840 x 2160 desktop, a drag over all of it.
       auto magnifier = std::make_unique<TZoomWnd>(nullptr);
       magnifier->showPixel(nullptr, 3839, 2159, 3840, 2160);
       return magnifier;
     }},
    {"Upload-Quillpix", hmFirefox, [] { return uploadForm(engQuillpix); }},
    {"Upload-Picasa", hmFirefox, [] { return uploadForm(engPicasa); }},
    {"Upload-ImageShack", hmFirefox, [] { return uploadForm(engImageShack); }},
    {"Upload-FTP", hmFirefox, [] { return uploadForm(engCustomFTP); }},
    {"Upload-HTTP", hmFirefox, [] { return uploadForm(engCustomHTTP); }},
    {"ImageProperties", hmFirefox, [] { return std::make_unique<TImagePropertiesForm>(nullptr); }},
    {"PreviewLinks", hmFirefox, [] { return linksDialog(0); }},
    {"PreviewLinks-all-uploads", hmFirefox, [] { return linksDialog(1); }},
    {"Toolbar-with-pages", hmStandalone,
     [] {
       TRegistryBased(settingsRoot()).writeString(QStringLiteral("cmbShowWelcomeMessage"), QStringLiteral("1"));
       auto toolbar = std::make_unique<TMForm>(nullptr);
       _pMainEditor->addEditForm(new TEditForm(nullptr, _pMainEditor), QStringLiteral("one"));
       toolbar->layoutToolbar();
       return toolbar;
     }},
};

// Shown as far as the form decides: hidden pages of a page control count
// as shown, since each page is shown in turn.
bool shownIn(const QWidget* w, const QWidget* form) {
  for (; w && w != form; w = w->parentWidget())
    if (w->isHidden() && !qobject_cast<const TTabSheet*>(w)) return false;
  return w == form;
}

// The width and height a control needs to show its whole caption; empty for
// controls without one.
QSize neededSize(const QWidget* w, QString& caption) {
  const QFontMetrics fm(w->font());
  const QStyle* style = w->style();
  const auto textSize = [&](const QString& text) {
    int width = 0, lines = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      width = std::max(width, fm.horizontalAdvance(line));
      ++lines;
    }
    return QSize(width, fm.height() + (lines - 1) * fm.lineSpacing());
  };
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    caption = label->text();
    if (caption.isEmpty()) return {};
    if (label->wordWrap()) return QSize(0, label->heightForWidth(label->width()));
    const QSize text = textSize(caption);
    const int frame = 2 * (label->frameWidth() + label->margin());
    return QSize(text.width() + frame, text.height() + frame);
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
    caption = box->text();
    if (caption.isEmpty()) return {};
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    const auto* vcl = dynamic_cast<const TCheckBox*>(box);
    if (vcl && vcl->WordWrap()) {
      // Lines break between words: the longest word must fit, and all lines
      // in the height.
      int word = 0;
      for (const QString& part : caption.split(QLatin1Char(' ')))
        word = std::max(word, fm.horizontalAdvance(part));
      const QRect lines = fm.boundingRect(QRect(0, 0, box->width() - indicator, 1 << 20), Qt::TextWordWrap, caption);
      return QSize(indicator + word, lines.height());
    }
    return QSize(indicator + fm.horizontalAdvance(caption), fm.height());
  }
  if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
    caption = radio->text();
    if (caption.isEmpty()) return {};
    const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                          style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    return QSize(indicator + fm.horizontalAdvance(caption), fm.height());
  }
  if (const auto* tool = qobject_cast<const TSpeedButton*>(w)) {
    // A speed button that shows its caption: glyph, text and the style's margins.
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
    caption = tool->text();
    if (caption.isEmpty()) return {};
    return tool->sizeHint();
  }
  return {};
}

bool isBackdrop(const QWidget* w) {
  const QLatin1String kind(w->metaObject()->className());
  return kind == QLatin1String("TImage") || kind == QLatin1String("TBevel");
}

QString describe(const QWidget* w, const QString& caption) {
  return QStringLiteral("%1 \"%2\" at (%3, %4) %5 x %6")
      .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName(), caption)
      .arg(w->x())
      .arg(w->y())
      .arg(w->width())
      .arg(w->height());
}

// What keeps a caption of the form from being read in full.
QStringList captionProblems(QWidget* form) {
  QStringList problems;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!shownIn(w, form)) continue;
    QString caption;
    const QSize needed = neededSize(w, caption);
    if (caption.isEmpty()) continue;
    if (w->width() < needed.width() || w->height() < needed.height())
      problems << describe(w, caption) + QStringLiteral(": needs %1 x %2").arg(needed.width()).arg(needed.height());
    // The part the caption covers, in the parent's coordinates.
    const QRect text(w->pos(), QSize(std::max(needed.width(), 1), w->height()));
    const QWidget* parent = w->parentWidget();
    if (!parent->rect().contains(text))
      problems << describe(w, caption) + QStringLiteral(": cut off by %1 (%2 x %3)")
                                             .arg(parent->objectName())
                                             .arg(parent->width())
                                             .arg(parent->height());
    const qsizetype own = parent->children().indexOf(w);
    for (QObject* o : parent->children()) {
      auto* sibling = qobject_cast<QWidget*>(o);
      if (!sibling || sibling == w || sibling->isWindow() || sibling->isHidden()) continue;
      // A picture or bevel under the caption is its backdrop (a banner).
      if (isBackdrop(sibling) && parent->children().indexOf(sibling) < own) continue;
      if (sibling->geometry().intersects(text))
        problems << describe(w, caption) + QStringLiteral(": overlaps %1").arg(describe(sibling, QString()));
    }
  }
  return problems;
}

// Items of shown combo boxes that the box's edit field cuts off.
QStringList comboProblems(QWidget* form) {
  QStringList problems;
  for (QComboBox* box : form->findChildren<QComboBox*>()) {
    if (!shownIn(box, form)) continue;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QFontMetrics fm(box->font());
    for (int i = 0; i < box->count(); ++i)
      if (fm.horizontalAdvance(box->itemText(i)) > field.width())
        problems << QStringLiteral("%1 item \"%2\" needs %3 of the box's %4 pixels")
                        .arg(box->objectName(), box->itemText(i))
                        .arg(fm.horizontalAdvance(box->itemText(i)))
                        .arg(field.width());
  }
  return problems;
}

// Tree nodes whose text the tree's width cuts off (all nodes expanded).
QStringList treeProblems(QWidget* form) {
  QStringList problems;
  for (QTreeWidget* tree : form->findChildren<QTreeWidget*>()) {
    if (!shownIn(tree, form)) continue;
    tree->expandAll();
    tree->doItemsLayout();
    const QFontMetrics fm(tree->font());
    // The item's text starts a focus margin into its cell and keeps one free
    // at the end.
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      const QRect cell = tree->visualItemRect(*it);
      const int needed = cell.left() + margins + fm.horizontalAdvance((*it)->text(0));
      if (needed > tree->viewport()->width())
        problems << QStringLiteral("%1 node \"%2\" needs %3 of the tree's %4 pixels")
                        .arg(tree->objectName(), (*it)->text(0))
                        .arg(needed)
                        .arg(tree->viewport()->width());
    }
  }
  return problems;
}

// The form, and each page of each page control in turn, as pictures.
void savePictures(QWidget* form, const QString& name) {
  form->ensurePolished();
  const auto pageControls = form->findChildren<TPageControl*>();
  if (pageControls.isEmpty()) {
    form->grab().save(testOutputPath(QStringLiteral("form-%1.png").arg(name)));
    return;
  }
  for (TPageControl* pages : pageControls) {
    const int active = pages->ActivePageIndex();
    for (int i = 0; i < pages->PageCount(); ++i) {
      pages->SetActivePageIndex(i);
      form->grab().save(testOutputPath(QStringLiteral("form-%1-%2.png").arg(name).arg(i, 2, 10, QLatin1Char('0'))));
    }
    pages->SetActivePageIndex(active);
  }
}

class FormCaptions : public CoreTest, public ::testing::WithParamInterface<FormRow> {};

} // namespace

TEST_P(FormCaptions, EveryCaptionShowsInFull) {
  const FormRow& row = GetParam();
  useHost(row.host);
  const std::unique_ptr<QWidget> form = row.make();
  ASSERT_NE(form, nullptr);
  savePictures(form.get(), QString::fromLatin1(row.name));
  const QStringList problems = captionProblems(form.get()) + comboProblems(form.get()) + treeProblems(form.get());
  EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllForms, FormCaptions, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormRow>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
