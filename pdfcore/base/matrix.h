// The matrices of PDF: the CTM, text matrices, the matrix written text is placed with.
#pragma once

namespace pdfcore {

// A PDF matrix [a b c d e f]; a point (x, y) maps to (x·a + y·c + e, x·b + y·d + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Matrix&) const = default;
};

}  // namespace pdfcore
