#pragma once
// Coordinate frames and rigid transforms: identity, rotation of a frame about
// one of its axes, 3 x 3 products of row sets, applying a transform to points,
// frames and axis records, composing and inverting transforms, and the transform
// that carries one frame onto another. Outputs may be the same objects as inputs.

#include <span>

#include "references/geometry/geometry_types.h"

// How GeoTransformPoints and GeoTransformRecords use the scale factors.
enum eGeoScaleMode : int {
    kGeoScaleNone = 0,
    kGeoScaleBefore = 1,  // each coordinate is divided by its scale before the transform
    kGeoScaleAfter = 2,   // each coordinate is divided by its scale after the transform
};

// Axes = the identity rows; the origin is not touched.
void GeoSetIdentityAxes(sGeoFrame& frame);
// Identity axes and origin (0, 0, 0).
void GeoSetIdentityFrame(sGeoFrame& frame);
void GeoNegateAxes(sGeoFrame& frame);
// Turns two axes of the frame about the third (0, 1, or any other value for 2)
// by angle; nothing happens when the angle is exactly 0. The fits rely on these
// sign conventions, with c = cos(angle), s = sin(angle):
//   axis 0: a1 = c·a1 + s·a2, a2 = c·a2 - s·a1
//   axis 1: a0 = c·a0 - s·a2, a2 = s·a0 + c·a2
//   axis 2: a0 = c·a0 + s·a1, a1 = c·a1 - s·a0
void GeoRotateFrame(sGeoFrame& frame, double angle, int axis);
// out = B·A for two sets of rows: row i of out = Σk B[i][k]·A[k].
void GeoMultiply(const sGeoPoint (&a)[3], const sGeoPoint (&b)[3], sGeoPoint (&out)[3]);
// out = Bᵀ·A: row i of out = Σk B[k][i]·A[k].
void GeoMultiplyTransposed(const sGeoPoint (&a)[3], const sGeoPoint (&b)[3], sGeoPoint (&out)[3]);
// The identity transform.
void GeoInitTransform(sGeoTransform& t);
// vector = GeoAxisVector(code), point (0, 0, 0), value 0.
void GeoInitAxis(sGeoAxis& record, int code);
// GeoInitAxis(record, 2) and radius 0.
void GeoInitShape(sGeoShape& record);
// Applies t to the points of src and writes them to dst (which may be src). Null
// points are skipped: their destination keeps its content. The scale mode is
// used only when some scale factor differs from 1 and none is 0. Returns 1, or 0
// with nothing written when dst is shorter than src.
int GeoTransformPoints(std::span<const sGeoPoint> src, std::span<sGeoPoint> dst, const sGeoTransform& t,
                       int mode);
// Applies t to a frame: its origin and its three axis tips are transformed and
// the axes rebuilt as unit vectors from the new origin to the new tips.
void GeoTransformFrame(const sGeoFrame& frame, sGeoFrame& out, const sGeoTransform& t);
// Applies t to axis records: the point as GeoTransformPoints does, the vector as
// the unit vector from the transformed (0, 0, 0) to the transformed tip, so that
// the translation cancels. The value is not written. Returns 1, or 0 with nothing
// written when dst is shorter than src.
int GeoTransformRecords(std::span<const sGeoAxis> src, std::span<sGeoAxis> dst, const sGeoTransform& t,
                        int mode);
// The transform that applies first, then second (scales multiplied).
void GeoComposeTransforms(const sGeoTransform& first, const sGeoTransform& second, sGeoTransform& out);
// The inverse transform; its scales are the reciprocals when the product of t's
// scales is above 0, else 1.
void GeoInvertTransform(const sGeoTransform& t, sGeoTransform& out);
// The transform that carries a point given relative to frame a to the same frame
// coordinates relative to frame b.
void GeoTransformFromFrames(const sGeoFrame& a, const sGeoFrame& b, sGeoTransform& out);
