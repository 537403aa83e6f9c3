// VCL's standard controls over Qt widgets: buttons, check and radio boxes,
// edit boxes and memos, combo boxes, labels.
//
// Event rules as in VCL: a user action fires its event; setting Checked to a
// new state fires OnClick (a radio button only when it becomes checked);
// setting the Text of an edit box or memo to a new text fires OnChange;
// setting a combo box's ItemIndex or Text fires nothing.
#pragma once
#include "platform/vcl/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <utility>

// What VCL's edit boxes and memos share: their text.
class TCustomEdit : public TControl {
public:
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;
  TNotifyEvent OnChange;

protected:
  using TControl::TControl;
};

class TEdit : public QLineEdit, public TCustomEdit {
  Q_OBJECT
public:
  explicit TEdit(QWidget* parent = nullptr);
  QString Text() const override { return text(); }
  void SetText(const QString& text) override;
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }
  int MaxLength() const { return maxLength(); }
  void SetMaxLength(int n) { setMaxLength(n > 0 ? n : 32767); }
  // Password boxes show this character instead of the text ('\0': none).
  void SetPasswordChar(QChar c) { setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password); }
};

// The memo's text uses CR LF between lines, as VCL's does; SetText accepts
// CR LF, CR or LF.
class TMemo : public QPlainTextEdit, public TCustomEdit {
  Q_OBJECT
public:
  explicit TMemo(QWidget* parent = nullptr);
  QString Text() const override;
  void SetText(const QString& text) override;
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }

private:
  bool bSetting = false;
};

class TButton : public QPushButton, public TControl {
  Q_OBJECT
public:
  explicit TButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  // Clicking sets the parent form's ModalResult to this value.
  int ModalResult() const { return nModalResult; }
  void SetModalResult(int r) { nModalResult = r; }
  // Enter clicks the default button of a form, Escape its cancel button.
  bool Default() const { return bDefault; }
  void SetDefault(bool on);
  bool Cancel() const { return bCancel; }
  void SetCancel(bool on) { bCancel = on; }
  // As a click by the user: the form's ModalResult, then OnClick.
  void Click();
  TNotifyEvent OnClick;

private:
  int nModalResult = 0;
  bool bDefault = false;
  bool bCancel = false;
};

class TCheckBox : public QCheckBox, public TControl {
  Q_OBJECT
public:
  explicit TCheckBox(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool on);
  // A caption wider than the box breaks into lines at word boundaries; the
  // box beside its first line, the whole control clickable.
  bool WordWrap() const { return bWordWrap; }
  void SetWordWrap(bool on);
  TNotifyEvent OnClick;

  bool hasHeightForWidth() const override { return bWordWrap; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

private:
  // Where the indicator's width and spacing leave the caption.
  int captionLeft() const;
  bool bSetting = false;
  bool bWordWrap = false;
};

// Radio buttons with the same parent exclude each other.
class TRadioButton : public QRadioButton, public TControl {
  Q_OBJECT
public:
  explicit TRadioButton(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool on);
  TNotifyEvent OnClick;

private:
  bool bSetting = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public QComboBox, public TControl {
  Q_OBJECT
public:
  explicit TComboBox(QWidget* parent = nullptr);

  TComboBoxStyle Style() const { return nStyle; }
  void SetStyle(TComboBoxStyle style);

  QStringList Items() const;
  // Replaces the items; the text of an editable combo box stays.
  void SetItems(const QStringList& items);
  void AddItem(const QString& item) { addItem(item); }
  void ClearItems();
  int ItemCount() const { return count(); }
  int IndexOfItem(const QString& item) const;

  // -1 (or any index outside the items) selects nothing and empties the text.
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index);
  QString Text() const { return currentText(); }
  void SetText(const QString& text);

  // The user chose an item or typed into the edit part.
  TNotifyEvent OnChange;
  // The box got or lost the keyboard focus.
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  TComboBoxStyle nStyle = csDropDown;
};

class TLabel : public QLabel, public TControl {
  Q_OBJECT
public:
  explicit TLabel(QWidget* parent = nullptr);
  // Shown as plain text (never as markup); CR LF breaks lines.
  QString Caption() const { return strCaption; }
  void SetCaption(const QString& caption);
  bool AutoSize() const { return bAutoSize; }
  void SetAutoSize(bool on);
  bool WordWrap() const { return wordWrap(); }
  void SetWordWrap(bool on);
  TNotifyEvent OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void fit();
  QString strCaption;
  bool bAutoSize = true;
};

// An auto-sized label with its caption at (left, top).
TLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top);

// A dialog's two closing buttons, 75 x 25 and 6 apart from `left`: the
// default "OK" (modal result OK) and "Cancel" (modal result Cancel, also
// Escape), named as given.
std::pair<TButton*, TButton*> makeOkCancelButtons(QWidget* form, const QString& okName, int left, int top);

// A framed, captioned container of other controls.
class TGroupBox : public QGroupBox, public TControl {
  Q_OBJECT
public:
  explicit TGroupBox(QWidget* parent = nullptr);
  QString Caption() const { return title(); }
  void SetCaption(const QString& caption) { setTitle(caption); }
};

// A list of texts, one of which may be selected. Sorted lists keep their
// items in the order Windows gives them: case-insensitive. OnClick fires
// when the user selects an item: a left click on one, or a key that moves
// the selection; setting ItemIndex fires nothing. OnKeyPress sees each
// typed character first (Escape is character 27).
class TListBox : public QListWidget, public TControl {
  Q_OBJECT
public:
  explicit TListBox(QWidget* parent = nullptr);

  bool Sorted() const { return bSorted; }
  void SetSorted(bool on);
  QStringList Items() const;
  // Adds the item (in its place when sorted); its index.
  int AddItem(const QString& item);
  void SetItems(const QStringList& items);
  void DeleteItem(int index);
  void ClearItems() { clear(); }
  int ItemCount() const { return count(); }
  // Exact comparison; -1 when absent.
  int IndexOfItem(const QString& item) const;
  QString ItemText(int index) const;

  // -1 selects nothing.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The item under the point (client coordinates); with existingOnly, -1
  // below the last item, else the index one past it.
  int ItemAtPos(QPoint p, bool existingOnly) const;

  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  std::function<void(TObject* Sender, QChar& Key)> OnKeyPress;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool bSorted = false;
};
