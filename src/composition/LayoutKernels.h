// The per-subject interest-point, diagonal and centre distances of the
// composition rules (FrameCompositionLayout.cpp), in forms for each
// instruction set (the kernels of GraphMatrix.h).
// Every form gives the bits of the one-by-one loops; a NaN distance, whose
// sign may follow the compiler's operand order, is measured again one by one.
#ifndef KYVORA_COMPOSITION_LAYOUTKERNELS_H
#define KYVORA_COMPOSITION_LAYOUTKERNELS_H

#include <cstdint>

#include "composition/GraphMatrix.h"
#include "records/ObjectInfo.h"

namespace kyvora {
namespace layout {

using graph::Kernel;

// The four interest points of a width x height frame, as px = {X1, X1, X2,
// X2}, py = {Y1, Y2, Y1, Y2}.
void InterestPointsOf(int32_t height, int32_t width, float px[4], float py[4]);

// interestPointsDis[k] of objects[0..n): float(sqrt(dx * dx + dy * dy)) in
// double, dx = (x - px[k]) / W, dy = (y - py[k]) / H, for the points
// (X1, Y1), (X1, Y2), (X2, Y1), (X2, Y2) of px = {X1, X1, X2, X2}, py =
// {Y1, Y2, Y1, Y2}.
void InterestPointDistances(Kernel kernel, ObjectInfo* objects, int32_t n, double W, double H, const float px[4],
                            const float py[4]);
// diagonalLinesDis of objects[0..n): float(|mx * H - my * W| / D) and
// float(|W * H - mx * H - my * W| / D) in double, D the frame's diagonal.
void DiagonalDistances(Kernel kernel, ObjectInfo* objects, int32_t n, double W, double H, double D);
// centerDis of objects[0..n): float(sqrt(qx * qx + qy * qy)) in double of
// the float quotients qx = (x - W / 2) / W, qy = (y - H / 2) / H.
void CenterDistances(Kernel kernel, ObjectInfo* objects, int32_t n, float W, float H);

// massPoint of persons[0..n) as MassPointForPerson gives it, without its
// lines: the mean of the type's key points whose confidence reaches kPConf,
// or the body box's centre. confFloor is trunc::ReachesFloor(kPConf): the
// AVX form compares the confidences with it, eight floats of the key points
// an instruction.
void PersonMassPoints(Kernel kernel, ObjectInfo* persons, int32_t n, float kPConf, float confFloor);

// The four layout measures of objects[0..n) as InterestPointsToObjectDis,
// CenterToObjectDis, RulesOfThirdToObjectDis and RulesOfDiagonalToObjectDis
// of FrameComposition give them one after the other, but without their
// lines and without writing the subjects' own distances into the records
// (only the nearest of each subject is worked out): out = {interest points,
// centre, third lines, diagonals}. For n >= 1 and a frame of at least 1 x 1
// (where none of them writes an error line). The four weighted sums share
// one pass over the records, so that their chains of dependent additions
// run side by side.
void LayoutMeasures(Kernel kernel, const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4]);
// The same, and with spread not null the spread of the records as
// MultiObjectPositionStdDeviation gives it (pair count 2): written for n >=
// 3, left as it is otherwise. Measured first, so that its chain of dependent
// sums overlaps the distance kernels.
void LayoutMeasures(Kernel kernel, const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4],
                    float spread[2]);

}  // namespace layout
}  // namespace kyvora

#endif
