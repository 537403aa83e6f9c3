// The image type and size dialog of the upload: the type the pages are
// encoded in (PNG, JPEG, GIF, or the smaller of PNG and JPEG), the JPEG
// quality, and an optional resize to a preset or a custom size, the other
// side following when the aspect ratio is kept.
//
// The upload dialog owns it for its whole life; the upload run hands it
// each page's size before encoding that page (setOriginalSize), so a
// percentage preset applies to every page's own size. Its settings go to
// "\Uploader" only when it was last closed with OK.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Types.h"

#include <cstdint>
#include <memory>

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TUpDown;

// Image type codes of the upload. The save dialog's image types share their
// names with other values: a namespace of their own lets a unit that sees
// both (the library's moc unit) compile, while upload code names them as
// before.
inline namespace uploadImageTypes {
constexpr uint8_t itAutodetect = 0;
constexpr uint8_t itJPEG = 1;
constexpr uint8_t itPNG = 2;
constexpr uint8_t itGIF = 3;
} // namespace uploadImageTypes

class TImagePropertiesForm : public TForm {
  Q_OBJECT
public:
  explicit TImagePropertiesForm(QWidget* owner);
  ~TImagePropertiesForm() override;

  // The type code of the chosen item (autodetect for anything unknown).
  uint8_t getImageType() const;
  // The page size the presets and the aspect ratio refer to; re-applies the
  // chosen preset to it and refreshes the enabled states.
  void setOriginalSize(int width, int height);
  void updateControls();

  void cmbImageSizeChange(TObject* sender);
  void spnWidthChanging(TObject* sender);
  void edtWidthChange(TObject* sender);

  TLabel* Label1 = nullptr;
  TComboBox* cmbImageType = nullptr;
  TLabel* lbl5 = nullptr;
  TEdit* edtJPEGQuality = nullptr;
  TUpDown* spnJPEGImageQuality = nullptr;
  TGroupBox* grpResize = nullptr;
  TCheckBox* chkResizeImage = nullptr;
  TLabel* lbl1 = nullptr;
  TComboBox* cmbImageSize = nullptr;
  TLabel* lbl2 = nullptr;
  TEdit* edtWidth = nullptr;
  TUpDown* spnWidth = nullptr;
  TLabel* lbl3 = nullptr;
  TEdit* edtHeight = nullptr;
  TUpDown* spnHeight = nullptr;
  TCheckBox* chkAspectRatio = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;

  TSize szOriginal{0, 0};
  std::unique_ptr<TRegistryOptions> pFormOptions;
  int32_t nLastWidth = 0;
  int32_t nLastHeight = 0;

  // Set while the dialog changes its own size controls, so that those
  // changes are not taken for the user's; shared by all instances.
  static inline bool bSelfChange = false;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormShow(TObject* sender);
  void FormDestroy();
  void applyPreset();
  // A width (or height) the user set: the other side follows the aspect
  // ratio when kept, and the size list goes back to "Custom size".
  void userChangedSide(bool width);
};
