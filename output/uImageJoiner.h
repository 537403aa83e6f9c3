// Joins pictures one after another into one picture, down or across, with
// a gap between neighbours and an optional arrow drawn into each gap.
// The picture grows as pictures come; its extent across the direction of
// joining is fixed at the start. Areas no picture covers are white, as a
// growing bitmap fills them (and as the arrows' own background is, so the
// black arrows stand out in the gaps), never left as whatever memory held.
#pragma once
#include <QImage>

class TImageJoiner {
public:
  // vertical: pictures go down, centred across `across` pixels (the width);
  // otherwise they go right, centred across `across` pixels of height.
  // arrow: drawn into every gap with white left out; null for none.
  TImageJoiner(bool vertical, int across, int gap, const QImage* arrow);

  // Appends a picture (a plain pixel copy). False, with the joined picture
  // unchanged, when it cannot be enlarged or would pass the largest int.
  bool add(const QImage& picture);
  // Pictures placed so far.
  int count() const { return nPlaced; }
  // The joined picture (RGB32), exactly as large as what was placed.
  QImage result() const;

private:
  bool reserve(int width, int height);

  const bool bVertical;
  const int nGap;
  QImage arrow; // ARGB32, white made transparent
  QImage buffer; // grows by more than asked, so that joining n pictures copies O(n) times less
  int nWidth = 0;
  int nHeight = 0;
  int nPlaced = 0;
};
