// Gaussian blur of a 24-bit bitmap in place: a separable kernel run over
// every row, then every column, with the edge pixels repeated. Channel sums
// are doubles of single-precision weights; results are truncated.
#pragma once
#include "platform/vcl/Graphics.h"

#include <cstdint>

// Weights -100..+100 of which -size..+size are used.
struct TGaussKernel {
  int size = 1;
  float weights[201] = {};
  float& weight(int i) { return weights[i + 100]; }
  float weight(int i) const { return weights[i + 100]; }
};

// The kernel for a standard deviation of `radius` pixels, trimmed where its
// tails fall below half a level of 255 and renormalised to sum 1. A radius of
// 0 or less (or NaN) fails the assertion "radius > 0".
TGaussKernel makeGaussKernel(double radius);

// Blurs a 24-bit DIB in place; any other bitmap raises Exception with the
// message "GBlur может работать только с 24-битными изображениями" and stays
// unchanged.
void GBlur(TBitmap* bitmap, double radius);
