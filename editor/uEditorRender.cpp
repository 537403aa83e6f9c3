// Flattening the page for output and its four encoders. So far the page
// renders and encodes nothing; they come with the page rendering.
#include "editor/uEditor.h"

std::unique_ptr<TBitmap> TEditForm::renderToBitmap(std::unique_ptr<TBitmap>*) { return nullptr; }
void TEditForm::savePNG(TMemoryStream*, std::optional<TSize>, bool) {}
void TEditForm::saveJPEG(TMemoryStream*, std::optional<TSize>, int) {}
void TEditForm::saveGIF(TMemoryStream*, std::optional<TSize>) {}
void TEditForm::saveBMP(TMemoryStream*) {}
void TEditForm::paintOutsideImage(TBitmap*, int, int, bool) {}
