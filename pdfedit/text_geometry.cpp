/*
 * Holds the affine matrix arithmetic and the geometric tests that decide how each text record
 * relates to the one before it. The matrix helpers at the top feed two values into the tests
 * below. CalcAngle and CalcScale turn a text rendering matrix into a direction and a size, and
 * HalfSpaceTolerance builds on the size. LineDelta measures the offset between records.
 * ClassifyLineGap and RelationToLine turn that offset and tolerance into a line relation. The
 * word-edge helpers read a record's kerning pieces and supply RelationToLine's word flags.
 */
#include "text_geometry.h"

#include <cmath>

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kHalfSqrt2 = 0.7071067811865476;
}  // namespace

TPDFMatrix IdentityMatrix() { return TPDFMatrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}; }

// M2's linear part is applied first, and M2's translation is then carried through M1 before M1's
// own offset is added.
TPDFMatrix MulMatrix(const TPDFMatrix& M1, const TPDFMatrix& M2) {
  TPDFMatrix R;
  R.a = M2.a * M1.a + M2.b * M1.c;
  R.b = M2.a * M1.b + M2.b * M1.d;
  R.c = M2.c * M1.a + M2.d * M1.c;
  R.d = M2.c * M1.b + M2.d * M1.d;
  R.e = M2.e * M1.a + M2.f * M1.c + M1.e;
  R.f = M2.e * M1.b + M2.f * M1.d + M1.f;
  return R;
}

TPoint Transform(const TPDFMatrix& M, double x, double y) {
  return TPoint{x * M.a + y * M.c + M.e, x * M.b + y * M.d + M.f};
}

void Translate(TPDFMatrix& M, double t) {
  // Adding t times the x-axis column shifts the origin t units along the matrix's own x axis.
  M.e += t * M.a;
  M.f += t * M.b;
}

bool IsSingular(const TPDFMatrix& M) {
  const double det = M.a * M.d - M.b * M.c;
  return det == 0.0 || !std::isfinite(det) || !std::isfinite(M.e) || !std::isfinite(M.f);
}

bool Invert(TPDFMatrix& M) {
  if (IsSingular(M)) return false;
  const double r = 1.0 / (M.a * M.d - M.b * M.c);
  TPDFMatrix I;
  I.a = M.d * r;
  I.b = -M.b * r;
  I.c = -M.c * r;
  I.d = M.a * r;
  I.e = -M.e * I.a - M.f * I.c;
  I.f = -M.e * I.b - M.f * I.d;
  M = I;
  return true;
}

int32_t CalcAngle(const TPDFMatrix& M) {
  const TPoint p0 = Transform(M, 0.0, 0.0);
  const TPoint p1 = Transform(M, 1.0, 0.0);
  // atan2 gives -180..180 degrees, and multiplying by 256 scales that to 1/256 degree. For
  // example, a=0, b=1 gives 90 degrees, which becomes 23040.
  const double scaled = std::atan2(p1.Y - p0.Y, p1.X - p0.X) / kRadiansPerDegree * 256.0;
  // Converting a NaN to an integer is undefined; such a record has no direction.
  if (!std::isfinite(scaled)) return 0;
  return static_cast<int32_t>(scaled);
}

double CalcScale(const TPDFMatrix& M) {
  // For a uniform scale s (a=d=s, b=c=0), u and v are both s·√2/2, so the result is s.
  const double u = kHalfSqrt2 * M.a + kHalfSqrt2 * M.c;
  const double v = kHalfSqrt2 * M.b + kHalfSqrt2 * M.d;
  return std::sqrt(u * u + v * v);
}

double Distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

double HalfSpaceTolerance(const TPDFMatrix& textRendering, float spaceWidth) {
  // For example, a scale of 12 and a space width of 0.25 give a tolerance of 1.5.
  return CalcScale(textRendering) * static_cast<double>(spaceWidth) * 0.5;
}

TLineDelta LineDelta(const TPDFMatrix& R, const TPDFMatrix& M, double X, double Y, double lastX,
                     double lastY, int32_t angle) {
  // On an unrotated line, dx keeps its sign so that a step back can be seen. Rotated text only has
  // a non-negative distance for dx, and its dy is the absolute y of M's origin after R.
  if (angle == 0) return TLineDelta{X - lastX, std::fabs(Y - lastY)};
  return TLineDelta{Distance(lastX, lastY, X, Y), std::fabs(MulMatrix(R, M).f)};
}

TLineRelation ClassifyLineGap(bool sameAngle, double dx, double dy, double tol) {
  // Written as "stays on the line when ..." so that NaN falls to a new line.
  if (!sameAngle || !(dy <= kMaxLineRise)) return TLineRelation::NewLine;
  // With a tolerance of 1.5, dx values from -1.5 to 9 stay on the line. A dx of 4 is a WordSpace,
  // and a dx of 10 is a NewLine.
  if (!(dx >= -tol) || !(dx <= kMaxWordGapInTolerances * tol)) return TLineRelation::NewLine;
  if (dx > tol) return TLineRelation::WordSpace;
  return TLineRelation::Adjacent;
}

bool ContinuesWordAcrossKern(double dx, double dy, double em, double maxKernInEm) {
  constexpr double kMaxBaselineShiftInEm = 0.01;
  return em > 0 && dy <= kMaxBaselineShiftInEm * em && dx >= -maxKernInEm * em && dx < 0;
}

bool IsRaisedOrLowered(double dy, double em) {
  constexpr double kMaxRiseInEm = 0.6;
  return em > 0 && dy <= kMaxRiseInEm * em;
}

bool IsKerningGap(float advance, float spaceWidth) {
  const float bound = -spaceWidth / 2.0f;
  return advance < bound;
}

int32_t PieceCountOf(const TPDFStack& record) {
  return record.Kerning != nullptr && record.KerningCount > 0 ? record.KerningCount : 0;
}

int32_t PieceLengthOf(const TPDFKerning& piece) {
  return piece.Text != nullptr && piece.Length > 0 ? piece.Length : 0;
}

bool StartsInWord(const TPDFStack& record) {
  // Empty pieces are skipped. A gap before the first character, or a record with no pieces, counts
  // as not starting in a word.
  for (int32_t k = 0; k < PieceCountOf(record); ++k) {
    const TPDFKerning& piece = record.Kerning[k];
    if (IsKerningGap(piece.Advance, record.SpaceWidth)) return false;
    if (PieceLengthOf(piece) > 0) return !IsSpaceCharacter(piece.Text[0]);
  }
  return false;
}

bool EndsInWord(const TPDFStack& record) {
  for (int32_t k = PieceCountOf(record) - 1; k >= 0; --k) {
    const TPDFKerning& piece = record.Kerning[k];
    const int32_t length = PieceLengthOf(piece);
    // The last piece with characters decides. A gap only counts when it stands after that piece.
    if (length > 0) return !IsSpaceCharacter(piece.Text[length - 1]);
    if (IsKerningGap(piece.Advance, record.SpaceWidth)) return false;
  }
  return false;
}

TLineRelation RelationToLine(bool sameAngle, int32_t angle, const TLineDelta& delta, double tol,
                             bool prevInWord, double prevEm, bool startsInWord) {
  const TLineRelation relation = ClassifyLineGap(sameAngle, delta.dx, delta.dy, tol);
  if (relation != TLineRelation::NewLine || !sameAngle) return relation;
  // With an em of 12 and a tolerance of 1.5, a dx of 10 fails the gap test but is at most 10.8, so
  // it becomes a WordSpace.
  if (delta.dy <= kMaxLineRise && delta.dx > tol && delta.dx <= kMaxWordGapInEm * prevEm) {
    return TLineRelation::WordSpace;
  }
  if (angle != 0) return relation;
  const bool raised = delta.dy > kMaxLineRise && IsRaisedOrLowered(delta.dy, prevEm);
  // Raised or lowered text is judged as if it sat on the baseline.
  const double dy = raised ? 0.0 : delta.dy;
  constexpr double kMaxKernOfRaisedLetterInEm = 0.4;
  // Ghostscript writes a word space as Tc on a record such as ",w" and draws the next record back
  // by that Tc, a third of an em.
  constexpr double kMaxStepBackInWordInEm = 0.6;
  const double maxKern = raised ? kMaxKernOfRaisedLetterInEm : kMaxStepBackInWordInEm;
  if (prevInWord && ContinuesWordAcrossKern(delta.dx, dy, prevEm, maxKern) && startsInWord) {
    return TLineRelation::Adjacent;
  }
  // A raised letter that is not a kern continuation goes back through the gap test with dy set to
  // 0.
  if (raised) return ClassifyLineGap(true, delta.dx, 0.0, tol);
  return relation;
}
