// The "Please wait" window: its form, the animation's frame order, and the
// timer that runs only while the window is shown.
#include "base/uStatusWnd.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/TestUtil.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Frame k as the window draws it: the list's image over the window colour.
QImage expectedFrame(const TStatusForm& form, int k) {
  // A new QImage holds uninitialised pixels, so the fill comes first; transparent pixels of the
  // frame then show the window colour, as they do in the window.
  QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(form.palette().color(QPalette::Window));
  // The painter is a temporary that ends at the semicolon, so the drawing is finished before the
  // canvas is returned.
  QPainter(&canvas).drawImage(0, 0, form.ilstDancersList[static_cast<size_t>(k)]);
  return canvas;
}
} // namespace

TEST(StatusForm, IsTheBorderlessPleaseWaitWindow) {
  TStatusForm form;
  EXPECT_EQ(form.Caption(), QStringLiteral("Please wait"));
  EXPECT_EQ(form.ClientWidth(), 384);
  EXPECT_EQ(form.ClientHeight(), 63);
  EXPECT_EQ(form.BorderStyle(), bsNone);
  EXPECT_EQ(form.FormStyle(), fsStayOnTop);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.Position(), poScreenCenter);
  EXPECT_EQ(form.pbProgress->Min(), 0);
  EXPECT_EQ(form.pbProgress->Max(), 100);
  EXPECT_EQ(form.tmrDanceTimer->Interval(), 300);
  EXPECT_FALSE(form.tmrDanceTimer->Enabled());
  EXPECT_EQ(form.imgDancer->Width(), 16);
  // Fatal on failure, because the next two lines index frames 0 to 2.
  ASSERT_EQ(form.ilstDancersList.size(), 3u);
  EXPECT_NE(form.ilstDancersList[0], form.ilstDancersList[1]);
  EXPECT_NE(form.ilstDancersList[1], form.ilstDancersList[2]);
}

TEST(StatusForm, FramesRunForthAndBack) {
  TStatusForm form;
  // Construction drew frame 0.
  EXPECT_EQ(form.imgDancer->Image(), expectedFrame(form, 0));
  // Three frames shown forth and back repeat after four steps: 0, 1, 2, 1. Construction stands on
  // 0, so the first call must give 1, and eight calls run through the cycle twice.
  const int order[] = {1, 2, 1, 0, 1, 2, 1, 0};
  for (int k : order) {
    form.drawFrame();
    EXPECT_EQ(form.imgDancer->Image(), expectedFrame(form, k)) << k;
  }
}

TEST(StatusForm, AnimatesOnlyWhileShown) {
  TStatusForm form;
  form.lblStatusMsg->SetCaption(QStringLiteral("Saving..."));
  form.pbProgress->SetPosition(40);
  form.Show();
  EXPECT_TRUE(form.tmrDanceTimer->Enabled());
  // Taken straight after Show. Neighbouring frames differ, so one tick at 300 ms is enough to
  // change the image, and the 5000 ms limit leaves room for many.
  const QImage before = form.imgDancer->Image();
  ASSERT_TRUE(ol::test::waitUntil([&] { return form.imgDancer->Image() != before; }, 5000));
  form.Hide();
  EXPECT_FALSE(form.tmrDanceTimer->Enabled());
  EXPECT_EQ(form.pbProgress->Position(), 40);
  // 40 + 80 would be 120; the position is held at the maximum of 100.
  form.pbProgress->StepBy(80);
  EXPECT_EQ(form.pbProgress->Position(), 100);
}
