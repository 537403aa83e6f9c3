#include "platform/vcl/Controls.h"

#include "platform/vcl/Application.h"

#include <QWidget>

TControl::TControl(QWidget* self) : pWidget(self) {}

TControl::~TControl() = default;

QString TControl::Name() const { return pWidget->objectName(); }
void TControl::SetName(const QString& name) { pWidget->setObjectName(name); }

QString TControl::Hint() const { return pWidget->toolTip(); }
void TControl::SetHint(const QString& hint) { pWidget->setToolTip(hint); }

// Qt's isEnabled() also reflects disabled parents; WA_ForceDisabled is the
// widget's own setting, which is what VCL's Enabled means.
bool TControl::Enabled() const { return !pWidget->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetEnabled(bool on) { pWidget->setEnabled(on); }

bool TControl::Visible() const { return !pWidget->isHidden(); }
void TControl::SetVisible(bool on) { pWidget->setVisible(on); }

int TControl::Left() const { return pWidget->x(); }
int TControl::Top() const { return pWidget->y(); }
int TControl::Width() const { return pWidget->width(); }
int TControl::Height() const { return pWidget->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  pWidget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

int TControl::ClientWidth() const { return pWidget->width(); }
int TControl::ClientHeight() const { return pWidget->height(); }
void TControl::SetClientWidth(int v) { pWidget->resize(std::max(0, v), pWidget->height()); }
void TControl::SetClientHeight(int v) { pWidget->resize(pWidget->width(), std::max(0, v)); }

QWidget* TControl::Parent() const { return pWidget->parentWidget(); }
void TControl::SetFocus() { pWidget->setFocus(Qt::OtherFocusReason); }
void TControl::Repaint() { pWidget->repaint(); }
void TControl::Invalidate() { pWidget->update(); }

void TControl::fireFromUser(const TNotifyEvent& handler) {
  if (!handler) return;
  QWidget* self = pWidget;
  ol::vcl::runGuarded([&] { handler(self); });
}

void TControl::fire(const TNotifyEvent& handler) {
  if (handler) handler(pWidget);
}

TControl* asControl(QObject* object) { return dynamic_cast<TControl*>(object); }

namespace ol::vcl {
void runGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    Application->HandleException();
  }
}
} // namespace ol::vcl
