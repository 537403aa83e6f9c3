// The upload run against a recording client: the images prepared in each
// type and size, the descriptors the drivers fill, the error report, and
// how the links that came back are presented.
#include "annotation/uGraphUtils.h"
#include "net/uProxySettingsForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uPreviewLinksForm.h"

#include <QApplication>
#include <QPointer>

using namespace ol::test;

namespace {

class UploadRun : public UploadTest {
protected:
  ~UploadRun() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
  }
  static TPreviewLinksForm* linksDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) return links;
    return nullptr;
  }
  // Runs the upload of the chosen target as the Upload button does.
  void upload(TUploadForm& form, int engine) {
    form.engineButton(engine)->Click();
    form.btnUploadClick(form.btnUpload);
  }
};

TEST_F(UploadRun, EachImageTypeSendsThePagesInThatFormatAtTheSizeChosen) {
  addPage(QStringLiteral("Noisy"), 120, 80, true);
  addPage(QStringLiteral("Flat"), 300, 200, false);
  addPage(QStringLiteral("Wide"), 64, 16, true);
  struct Case {
    int typeItem; // item of the type list
    QStringList names;
    QList<QByteArray> formats;
  };
  // Autodetect keeps the PNG only when the JPEG is larger: the noisy pages
  // go as JPEG, the flat one as PNG.
  const Case cases[] = {
      {0,
       {QStringLiteral("Noisy.jpg"), QStringLiteral("Flat.png"), QStringLiteral("Wide.jpg")},
       {"jpeg", "png", "jpeg"}},
      {1, {QStringLiteral("Noisy.png"), QStringLiteral("Flat.png"), QStringLiteral("Wide.png")}, {"png", "png", "png"}},
      {2,
       {QStringLiteral("Noisy.jpg"), QStringLiteral("Flat.jpg"), QStringLiteral("Wide.jpg")},
       {"jpeg", "jpeg", "jpeg"}},
      {3, {QStringLiteral("Noisy.gif"), QStringLiteral("Flat.gif"), QStringLiteral("Wide.gif")}, {"gif", "gif", "gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeItem);
    clients.uploads.clear();
    auto form = makeDialog();
    form->pImageProperties->cmbImageType->SetItemIndex(c.typeItem);
    // 50% of each page's own size.
    form->pImageProperties->chkResizeImage->SetChecked(true);
    form->pImageProperties->cmbImageSize->SetItemIndex(2);
    upload(*form, engQuillpix);
    ASSERT_EQ(clients.uploads.size(), 1u);
    const TRecordedUpload& sent = clients.uploads[0];
    EXPECT_EQ(sent.vNames, c.names);
    ASSERT_EQ(sent.vBytes.size(), 3u);
    const QSize halves[] = {{60, 40}, {150, 100}, {32, 8}};
    for (int i = 0; i < 3; ++i) {
      QByteArray format;
      const QImage picture = decodePicture(sent.vBytes[static_cast<size_t>(i)], &format);
      EXPECT_EQ(format, c.formats[i]) << i;
      EXPECT_EQ(picture.size(), halves[i]) << i;
      EXPECT_EQ(sent.vPages[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(form->ModalResult(), mrOk);
  }
}


TEST_F(UploadRun, ATargetSizeEqualToThePageKeepsThePageUnresized) {
  addPage(QStringLiteral("Exact"), 1024, 768, false);
  auto form = makeDialog();
  form->pImageProperties->cmbImageType->SetItemIndex(1);
  form->pImageProperties->chkResizeImage->SetChecked(true);
  form->pImageProperties->cmbImageSize->SetItemIndex(12); // 1024 x 768
  upload(*form, engQuillpix);
  ASSERT_EQ(clients.uploads.size(), 1u);
  EXPECT_EQ(decodePicture(clients.uploads[0].vBytes[0]).size(), QSize(1024, 768));
}


TEST_F(UploadRun, AShortfallIsReportedAndTheLinksThatCameBackArePresented) {
  addPage(QStringLiteral("P1"), 50, 40);
  addPage(QStringLiteral("P2"), 50, 40);
  addPage(QStringLiteral("P3"), 50, 40);
  clients.setup = [](TRecordingClient& c) {
    c.nAnswerError = -1;
    c.strAnswerError = QStringLiteral("request failed [12029]");
    c.answer = [](const TBasicUploadDescriptor& d) {
      _TUploadedFileDescriptor r(QStringLiteral("https://shack.test/1"));
      r.nPageIndex = d.vFiles[0].nPageIndex;
      return TUploadedFilesList{r};
    };
  };
  ui().answerMessageBox(IDOK, QStringLiteral("ImageShack returned"));
  auto form = makeDialog();
  upload(*form, engImageShack);
  EXPECT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(form->ModalResult(), mrOk);
  TPreviewLinksForm* links = linksDialog();
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->vLinks.size(), 1u);
  EXPECT_EQ(links->vLinks[0].strPageLink, QStringLiteral("https://shack.test/1"));
}


TEST_F(UploadRun, ThumbnailsArePairedWithTheirOwnPagesWhenAClientSkipsAnImage) {
  addPage(QStringLiteral("Red"), 60, 40, false);
  addPage(QStringLiteral("Noise"), 60, 40, true);
  addPage(QStringLiteral("Wide"), 90, 30, false);
  // The client went on after the second image failed: records for pages 0 and 2.
  clients.setup = [](TRecordingClient& c) {
    c.nAnswerError = 400;
    c.strAnswerError = QStringLiteral("one failed");
    c.answer = [](const TBasicUploadDescriptor& d) {
      TUploadedFilesList out;
      for (size_t i : {size_t{0}, size_t{2}}) {
        _TUploadedFileDescriptor r(QStringLiteral("https://pics.test/") + d.vFiles[i].strFileName);
        r.nPageIndex = d.vFiles[i].nPageIndex;
        out.push_back(r);
      }
      return out;
    };
  };
  ui().answerMessageBox(IDOK);
  auto form = makeDialog();
  upload(*form, engQuillpix);
  TPreviewLinksForm* links = linksDialog();
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->vLinks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const int page = i == 0 ? 0 : 2;
    std::unique_ptr<TBitmap> rendered = editor.vectEditForms[static_cast<size_t>(page)]->renderToBitmap();
    ASSERT_NE(rendered, nullptr);
    std::unique_ptr<TBitmap> fitted =
        createFittedBitmap(rendered.get(), links->pbPreview->Width() - 10, links->pbPreview->Height() - 10);
    ASSERT_NE(links->vLinks[i].pThumbnail, nullptr);
    EXPECT_EQ(links->vLinks[i].pThumbnail->Image(), fitted->Image()) << "record " << i;
  }
}


TEST_F(UploadRun, WithTheLinksDialogHiddenOnlyWebLinksAreOpenedUnlessShiftIsDown) {
  addPage(QStringLiteral("A"), 20, 20);
  addPage(QStringLiteral("B"), 20, 20);
  addPage(QStringLiteral("C"), 20, 20);
  addPage(QStringLiteral("D"), 20, 20);
  chkHidePreviewLinks->SetChecked(true);
  clients.setup = [](TRecordingClient& c) {
    c.answer = [](const TBasicUploadDescriptor&) {
      TUploadedFilesList out(4);
      out[0].strPageLink = QStringLiteral("https://pics.test/page");
      out[0].strImageLink = QStringLiteral("https://pics.test/image");
      out[1].strImageLink = QStringLiteral("https://pics.test/only-image");
      // Server text that is no web address counts as no link.
      out[2].strPageLink = QStringLiteral("file:///etc/passwd");
      out[2].strThumbnailLink = QStringLiteral("ftp://pics.test/thumb");
      out[3].strPageLink = QStringLiteral("/usr/bin/xterm");
      return out;
    };
  };
  auto form = makeDialog();
  upload(*form, engQuillpix);
  EXPECT_EQ(browser.opened, (QStringList{QStringLiteral("https://pics.test/page"),
                                         QStringLiteral("https://pics.test/only-image"),
                                         QStringLiteral("ftp://pics.test/thumb")}));
  EXPECT_EQ(linksDialog(), nullptr);

  browser.opened.clear();
  ui().setKeyDown(VK_SHIFT);
  auto again = makeDialog();
  upload(*again, engQuillpix);
  ui().setKeyDown(VK_SHIFT, false);
  EXPECT_TRUE(browser.opened.isEmpty());
  ASSERT_NE(linksDialog(), nullptr);
  EXPECT_EQ(linksDialog()->vLinks.size(), 4u);
}

TEST_F(UploadRun, TheDriversFillTheServiceDescriptorsFromTheirPages) {
  addPage(QStringLiteral("One"), 20, 20);
  auto form = makeDialog();
  form->radQpUploadToAccount->SetChecked(true);
  form->edtQpUser->SetText(QStringLiteral("  qp user "));
  form->edtQpPassword->SetText(QStringLiteral(" pw "));
  form->edtQpTitle->SetText(QStringLiteral("  My title "));
  form->memQpDescription->SetText(QStringLiteral("Words"));
  form->edtQpTags->SetText(QStringLiteral(" t1 t2 "));
  form->chkQpHideFromGalleries->SetChecked(true);
  upload(*form, engQuillpix);
  ASSERT_EQ(clients.uploads.size(), 1u);
  const auto* qp = dynamic_cast<TQuillpixUploadDescriptor*>(clients.uploads[0].pCopy.get());
  ASSERT_NE(qp, nullptr);
  EXPECT_EQ(clients.uploads[0].strTitle, QStringLiteral("My title"));
  EXPECT_EQ(clients.uploads[0].strTags, QStringLiteral("t1 t2"));
  EXPECT_EQ(qp->strLogin, QStringLiteral("qp user"));
  EXPECT_EQ(qp->strPassword, QStringLiteral("pw"));
  EXPECT_EQ(qp->strDescription, QStringLiteral("Words"));
  EXPECT_TRUE(qp->bHidden);

  // ImageShack sends its login only with "Upload images into my account".
  auto shack = makeDialog();
  shack->edtImageShackUser->SetText(QStringLiteral("u"));
  shack->edtImageShackPassword->SetText(QStringLiteral("p"));
  shack->chkImageShackImagePublic->SetChecked(false);
  upload(*shack, engImageShack);
  ASSERT_EQ(clients.uploads.size(), 2u);
  const auto* is = dynamic_cast<TImageShackUploadDescriptor*>(clients.uploads[1].pCopy.get());
  ASSERT_NE(is, nullptr);
  EXPECT_EQ(is->strUser, QString());
  EXPECT_EQ(is->strPassword, QString());
  EXPECT_FALSE(is->bPublic);
}

TEST_F(UploadRun, TheErrorReportAsksAboutTheProxyForTimeOutsAndUnresolvedHosts) {
  auto form = makeDialog();
  struct Case {
    int32_t code;
    const char* text;
    const char* expected; // the box's text; empty for the proxy question
  };
  const Case cases[] = {
      {-1, "Cannot connect [12007]", ""},
      {-1, "Timed out [12002] (line 4)", ""},
      {-2, "Cannot connect [12007]", "Quillpix returned the following error info:\r\n\r\n[0] - Cannot connect [12007]"},
      {-1, "  refused [12029]  ", "Quillpix returned the following error info:\r\n\r\n[0] - refused [12029]"},
      {404, "not there\r\n", "Quillpix returned the following error info:\r\n\r\n[404] - not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui().reset();
    const bool question = QString::fromLatin1(c.expected).isEmpty();
    int proxyShown = 0;
    if (question) {
      ui().answerMessageBox(IDYES);
      ui().onModal(QStringLiteral("ProxySettings"), [&](QWidget*) {
        ++proxyShown;
        return mrCancel;
      });
    } else {
      ui().answerMessageBox(IDOK);
    }
    form->reportUploadError(c.code, QString::fromLatin1(c.text), QStringLiteral("Quillpix"));
    const auto boxes = ui().messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
    if (question) {
      EXPECT_EQ(boxes[0].text, QStringLiteral("The connection to Quillpix cannot be established\r\nDo you want to "
                                              "check your connection settings?"));
      EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_YESNO);
      EXPECT_EQ(proxyShown, 1);
    } else {
      EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.expected));
      EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_OK);
    }
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);
  }
}

TEST_F(UploadRun, NoLinksLeaveTheDialogOpenForAnotherTry) {
  addPage(QStringLiteral("P1"), 50, 40);
  clients.setup = [](TRecordingClient& c) {
    c.nAnswerError = 500;
    c.strAnswerError = QStringLiteral("server error");
    c.answer = [](const TBasicUploadDescriptor&) { return TUploadedFilesList{}; };
  };
  ui().answerMessageBox(IDOK);
  auto form = makeDialog();
  upload(*form, engQuillpix);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(linksDialog(), nullptr);
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(UploadRun, ASecondRunNeverStartsWhileOneIsRunning) {
  addPage(QStringLiteral("A"), 20, 20);
  auto form = makeDialog();
  bool enabledDuring = true;
  clients.setup = [&](TRecordingClient& c) {
    c.during = [&] {
      // As the transport's status popup lets a click through.
      enabledDuring = form->isEnabled();
      form->btnUploadClick(form->btnUpload);
    };
  };
  upload(*form, engQuillpix);
  EXPECT_EQ(clients.nMade, 1);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(UploadRun, APicasaLoginThatFailsIsReportedUnderGoogleAuth) {
  addPage(QStringLiteral("A"), 20, 20);
  struct Case {
    TGoogleLoginResult result;
    const char* expected;
  };
  for (const Case& c : {Case{glrRefused, "Google auth returned the following error info:\r\n\r\n[403] - failed with the "
                                         "following error:\r\n\r\nThe user account has been deleted."},
                        Case{glrFailed, "Google auth returned the following error info:\r\n\r\n[0] - no route"}}) {
    ui().reset();
    clients.uploads.clear();
    clients.setup = [&](TRecordingClient& client) {
      client.nLoginResult = c.result;
      client.strLoginText = QStringLiteral("The user account has been deleted.");
      client.nErrorCode = -2;
      client.strErrorText = QStringLiteral("no route");
    };
    ui().answerMessageBox(IDOK);
    auto form = makeDialog();
    upload(*form, engPicasa);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text, QString::fromLatin1(c.expected));
    EXPECT_TRUE(clients.uploads.empty()); // no images before a login
  }
  // Logged in: the token goes with the upload.
  ui().reset();
  clients.setup = [](TRecordingClient& client) { client.strLoginText = QStringLiteral("T0KEN"); };
  auto form = makeDialog();
  upload(*form, engPicasa);
  ASSERT_EQ(clients.uploads.size(), 1u);
  EXPECT_EQ(dynamic_cast<TPicasaUploadDescriptor*>(clients.uploads[0].pCopy.get())->strAuthToken,
            QStringLiteral("T0KEN"));
}

} // namespace
