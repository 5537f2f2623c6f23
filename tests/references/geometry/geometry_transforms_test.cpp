/*
 * Checks the rigid-transform routines against hand-computed points and against each other. Most
 * transforms come from Rigid, which turns an identity frame twice and uses its axes as the rows of
 * R; Apply then sends one point through GeoTransformPoints. The tests cover the sign of rotations,
 * row-set products, null points and scales, then composition, inversion and frame-to-frame
 * mapping. A point maps to R·(p − T) + O, so T is subtracted before the turn and O is added after
 * it.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "references/geometry/geometry_transforms.h"
#include "references/geometry/geometry_vectors.h"
#include "tests/references/expect_point.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A rigid transform: rotation by `angle` about z, then about x by `tilt`, with
// translation T and offset O.
sGeoTransform Rigid(double angle, double tilt, sGeoPoint t, sGeoPoint o)
{
    // The order of the two turns matters: the turn about axis 2 comes first, and swapping the
    // calls gives another R whenever both angles are non-zero. S is not set here, so the scales
    // stay as sGeoTransform constructs them.
    sGeoFrame frame;
    GeoSetIdentityFrame(frame);
    GeoRotateFrame(frame, angle, 2);
    GeoRotateFrame(frame, tilt, 0);
    sGeoTransform transform;
    for (int k = 0; k < 3; ++k) transform.R[k] = frame.axes[k];
    transform.T = t;
    transform.O = o;
    return transform;
}

sGeoPoint Apply(const sGeoTransform& t, const sGeoPoint& p, int mode = kGeoScaleNone)
{
    // Source and destination are the same vector, so a point the routine skips comes back
    // unchanged. The return value is dropped, so a refusal would also look like an unchanged
    // point.
    std::vector<sGeoPoint> one = {p};
    GeoTransformPoints(one, one, t, mode);
    return one[0];
}

TEST(GeometryTransformsTest, RotateFrameSignConventions)
{
    sGeoFrame frame;
    GeoSetIdentityFrame(frame);
    frame.origin = {1, 2, 3};
    GeoRotateFrame(frame, 0.0, 2);
    ExpectPoint(frame.axes[0], {1, 0, 0}, 0.0);

    struct Case {
        int axis;
        sGeoPoint expected[3];
    };
    // A quarter turn of the identity frame about each axis.
    const Case cases[] = {
        {0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        {1, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
        {2, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        {9, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},  // any other value turns about axis 2
    };
    for (const Case& c : cases) {
        // Resets the axes but not the origin, so the origin check at the end of the loop covers
        // both this call and the rotation. Without the reset the quarter turns would add up from
        // case to case.
        GeoSetIdentityAxes(frame);
        GeoRotateFrame(frame, kPi / 2, c.axis);
        for (int k = 0; k < 3; ++k) ExpectPoint(frame.axes[k], c.expected[k]);
        ExpectPoint(frame.origin, {1, 2, 3}, 0.0);
    }
}

TEST(GeometryTransformsTest, MultiplyRowSets)
{
    // No two rows are alike, so swapped operands or a missed transpose show up. Row 1 of b is
    // (-1,0,0), hence out[1] is minus row 0 of a; transposed, row 0 of b becomes (0,-1,0) and
    // out[0] is minus row 1 of a.
    const sGeoPoint a[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    const sGeoPoint b[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
    sGeoPoint out[3];
    GeoMultiply(a, b, out);  // B·A: rows of A mixed by B
    ExpectPoint(out[0], {4, 5, 6}, 0.0);
    ExpectPoint(out[1], {-1, -2, -3}, 0.0);
    ExpectPoint(out[2], {14, 16, 20}, 0.0);
    GeoMultiplyTransposed(a, b, out);  // Bᵀ·A
    ExpectPoint(out[0], {-4, -5, -6}, 0.0);
    ExpectPoint(out[1], {1, 2, 3}, 0.0);
    ExpectPoint(out[2], {14, 16, 20}, 0.0);

    // Row 1 is the telling one: it needs the old row 0, which a product written straight into its
    // input would already have replaced with {4, 5, 6}, giving {-4, -5, -6}.
    sGeoPoint inPlace[3] = {a[0], a[1], a[2]};
    GeoMultiply(inPlace, b, inPlace);
    ExpectPoint(inPlace[1], {-1, -2, -3}, 0.0);
}

TEST(GeometryTransformsTest, TransformPointsSkipsNullPointsAndScales)
{
    sGeoTransform t = Rigid(kPi / 2, 0, {1, 0, 0}, {0, 0, 10});
    std::vector<sGeoPoint> src = {{2, 0, 0}, kGeoNullPoint, {1, 1, 1}};
    // Filled with 5s so that an entry the routine leaves alone can be told from one it writes.
    std::vector<sGeoPoint> dst(3, sGeoPoint{5, 5, 5});
    EXPECT_EQ(GeoTransformPoints(src, dst, t, kGeoScaleNone), 1);
    ExpectPoint(dst[0], {0, -1, 10});  // rows (0,1,0), (-1,0,0): (x-T) = (1,0,0) -> (0,-1,0)
    ExpectPoint(dst[1], {5, 5, 5}, 0.0);
    ExpectPoint(dst[2], {1, 0, 11});
    // In place.
    EXPECT_EQ(GeoTransformPoints(src, src, t, kGeoScaleNone), 1);
    ExpectPoint(src[2], {1, 0, 11});
    // A destination shorter than the source is refused.
    EXPECT_EQ(GeoTransformPoints(dst, std::span(src).first(2), t, kGeoScaleNone), 0);

    GeoInitTransform(t);
    t.S[0] = 2;
    t.S[1] = 4;
    t.S[2] = 0.5;
    // Scaling divides: {2, 4, 1} by {2, 4, 0.5} gives {1, 1, 2}. With O added afterwards x becomes
    // 1 + 2 = 3; in the "after" mode O goes in first and x is (2 + 2) / 2 = 2.
    ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleBefore), {1, 1, 2});
    t.O = {2, 0, 0};
    ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleBefore), {3, 1, 2});
    ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleAfter), {2, 1, 2});
    // Scales whose product is 1 still scale.
    t.S[0] = 2;
    t.S[1] = 0.5;
    t.S[2] = 1;
    ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleBefore), {3, 8, 1});
    // Unit scales and a zero scale leave the points unscaled.
    struct Case {
        double s[3];
    };
    // O is still {2, 0, 0}, which is why x comes out as 4. One zero scale switches off all three,
    // so the 2 and the 3 beside it are ignored too.
    for (const Case& c : {Case{{1, 1, 1}}, Case{{2, 0, 3}}}) {
        for (int k = 0; k < 3; ++k) t.S[k] = c.s[k];
        ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleBefore), {4, 4, 1});
        ExpectPoint(Apply(t, {2, 4, 1}, kGeoScaleAfter), {4, 4, 1});
    }
}

TEST(GeometryTransformsTest, ComposeAndInvert)
{
    const sGeoTransform first = Rigid(0.7, -0.3, {1, -2, 3}, {0.5, 4, -1});
    const sGeoTransform second = Rigid(-1.9, 1.1, {-6, 2, 0.25}, {3, 3, 7});
    sGeoTransform both;
    GeoComposeTransforms(first, second, both);
    const std::vector<sGeoPoint> probes = {{0, 0, 0}, {1, 2, 3}, {-50, 20, 8}};
    // The first argument of the composition acts first. Both rotations are tilted and differ, so
    // the reversed order would move the probes elsewhere.
    for (const sGeoPoint& p : probes) ExpectPoint(Apply(both, p), Apply(second, Apply(first, p)));

    sGeoTransform inverse;
    GeoInvertTransform(first, inverse);
    for (const sGeoPoint& p : probes) ExpectPoint(Apply(inverse, Apply(first, p)), p);
    sGeoTransform identity;
    // Inverse first, then the original: together with the loop above, this shows that the inverse
    // works from both sides.
    GeoComposeTransforms(inverse, first, identity);
    for (const sGeoPoint& p : probes) ExpectPoint(Apply(identity, p), p);
    // The output may be an input.
    sGeoTransform t = first;
    GeoInvertTransform(t, t);
    ExpectPoint(Apply(t, Apply(first, {1, 2, 3})), {1, 2, 3});
    GeoComposeTransforms(t, first, t);
    ExpectPoint(Apply(t, {1, 2, 3}), {1, 2, 3});

    sGeoTransform scaled = first;
    scaled.S[0] = 2;
    scaled.S[1] = 4;
    scaled.S[2] = 0.5;
    GeoInvertTransform(scaled, inverse);
    EXPECT_DOUBLE_EQ(inverse.S[0], 0.5);
    EXPECT_DOUBLE_EQ(inverse.S[1], 0.25);
    EXPECT_DOUBLE_EQ(inverse.S[2], 2.0);
    // Composing multiplies the scales axis by axis, so 4 with itself gives 16.
    GeoComposeTransforms(scaled, scaled, both);
    EXPECT_DOUBLE_EQ(both.S[1], 16.0);
    scaled.S[1] = -4;  // product below 0: the inverse keeps unit scales
    GeoInvertTransform(scaled, inverse);
    EXPECT_EQ(inverse.S[1], 1.0);
}

TEST(GeometryTransformsTest, FramesAndRecords)
{
    sGeoFrame a;
    GeoSetIdentityFrame(a);
    a.origin = {1, 1, 1};
    GeoRotateFrame(a, 0.4, 1);
    sGeoFrame b;
    GeoSetIdentityFrame(b);
    b.origin = {-3, 2, 5};
    GeoRotateFrame(b, -1.2, 2);
    GeoRotateFrame(b, 0.3, 0);

    sGeoTransform t;
    GeoTransformFromFrames(a, b, t);
    // A point at frame-A coordinates (2, -1, 0.5) lands at the same frame-B coordinates.
    auto at = [](const sGeoFrame& f, double x, double y, double z) {
        const sGeoPoint* ax = f.axes;
        // Walks from the frame's origin along its three axes, turning frame coordinates into world
        // coordinates. The same three numbers used with a and b name corresponding points.
        return sGeoPoint{f.origin.x + x * ax[0].x + y * ax[1].x + z * ax[2].x,
                         f.origin.y + x * ax[0].y + y * ax[1].y + z * ax[2].y,
                         f.origin.z + x * ax[0].z + y * ax[1].z + z * ax[2].z};
    };
    ExpectPoint(Apply(t, at(a, 2, -1, 0.5)), at(b, 2, -1, 0.5));

    // The transformed frame A is frame B.
    sGeoFrame moved;
    GeoTransformFrame(a, moved, t);
    ExpectPoint(moved.origin, b.origin);
    for (int k = 0; k < 3; ++k) ExpectPoint(moved.axes[k], b.axes[k]);

    // Records: points move, vectors only turn, values stay.
    sGeoAxis record;
    record.point = at(a, 1, 2, 3);
    record.vector = a.axes[1];
    record.value = 42;
    sGeoAxis nullRecord;
    nullRecord.point = kGeoNullPoint;
    nullRecord.vector = a.axes[0];
    std::vector<sGeoAxis> src = {record, nullRecord};
    std::vector<sGeoAxis> dst(2);
    dst[1].point = {9, 9, 9};
    EXPECT_EQ(GeoTransformRecords(src, dst, t, kGeoScaleNone), 1);
    ExpectPoint(dst[0].point, at(b, 1, 2, 3));
    ExpectPoint(dst[0].vector, b.axes[1]);
    // The 42 of the source is not carried over; the destination keeps its own value.
    EXPECT_EQ(dst[0].value, 0.0);
    ExpectPoint(dst[1].point, {9, 9, 9}, 0.0);
    // A null point holds back only the point: the vector of the same record is still turned.
    ExpectPoint(dst[1].vector, b.axes[0]);
    EXPECT_EQ(GeoTransformRecords(src, std::span(dst).first(1), t, kGeoScaleNone), 0);
}

TEST(GeometryTransformsTest, InitialRecords)
{
    sGeoTransform t;
    // Dirties some fields first, so the exact results below come from the init call and not from
    // the constructor.
    t.T = {1, 2, 3};
    t.S[2] = 5;
    GeoInitTransform(t);
    ExpectPoint(Apply(t, {4, 5, 6}), {4, 5, 6}, 0.0);
    EXPECT_EQ(t.S[2], 1.0);

    sGeoShape shape;
    shape.point = {1, 2, 3};
    shape.radius = 4;
    shape.value = 5;
    GeoInitShape(shape);
    ExpectPoint(shape.vector, {0, 0, 1}, 0.0);
    ExpectPoint(shape.point, {0, 0, 0}, 0.0);
    EXPECT_EQ(shape.value, 0.0);
    EXPECT_EQ(shape.radius, 0.0);

    sGeoFrame frame;
    frame.origin = {1, 2, 3};
    GeoSetIdentityAxes(frame);
    GeoNegateAxes(frame);
    ExpectPoint(frame.axes[2], {0, 0, -1}, 0.0);
    ExpectPoint(frame.origin, {1, 2, 3}, 0.0);
}

}  // namespace
