/*
 * Applies and combines transforms of the form y = R·(x - T) + O, with the matrices held as rows.
 * Points, frames and records all pass through TransformOne, so the order of scaling, shift and
 * rotation is fixed in one place. Directions are carried as differences of two transformed points,
 * which removes the shifts. Composition, inversion and the frame-to-frame transform rearrange T, R
 * and O algebraically, relying on the rows of R being orthonormal. Results are gathered in locals
 * wherever an output may also be an input.
 */
#include "references/geometry/geometry_transforms.h"

#include <cmath>

#include "references/geometry/geometry_vectors.h"

namespace {

// The weighted sum of three rows, which is one row of a matrix product; both multiplications
// differ only in the weights they pass.
sGeoPoint Combine(const double (&weights)[3], const sGeoPoint (&rows)[3])
{
    sGeoPoint r;
    for (int k = 0; k < 3; ++k) {
        r.x += weights[k] * rows[k].x;
        r.y += weights[k] * rows[k].y;
        r.z += weights[k] * rows[k].z;
    }
    return r;
}

// R·v, component i being the dot product of row i with v (unclamped).
sGeoPoint Rotate(const sGeoPoint (&rows)[3], const sGeoPoint& v)
{
    sGeoPoint r;
    double* out[3] = {&r.x, &r.y, &r.z};
    for (int i = 0; i < 3; ++i) *out[i] = rows[i].x * v.x + rows[i].y * v.y + rows[i].z * v.z;
    return r;
}

// The scale mode actually used: scaling is skipped when it changes nothing or
// would divide by zero.
int EffectiveMode(const sGeoTransform& t, int mode)
{
    // The tests are exact: a factor of 0.999 is still applied, while one zero factor turns scaling
    // off for all three axes.
    const double* s = t.S;
    if (s[0] == 1.0 && s[1] == 1.0 && s[2] == 1.0) return kGeoScaleNone;
    if (s[0] == 0.0 || s[1] == 0.0 || s[2] == 0.0) return kGeoScaleNone;
    return mode;
}

sGeoPoint DivideByScale(const sGeoPoint& p, const double (&s)[3])
{
    return {p.x / s[0], p.y / s[1], p.z / s[2]};
}

// Expects a mode already passed through EffectiveMode, since it divides by the factors unchecked.
// T is subtracted before the rotation and O added after it, so the point T itself lands on O when
// no scale is used.
sGeoPoint TransformOne(const sGeoPoint& p, const sGeoTransform& t, int effectiveMode)
{
    const sGeoPoint x = effectiveMode == kGeoScaleBefore ? DivideByScale(p, t.S) : p;
    const sGeoPoint r = Rotate(t.R, {x.x - t.T.x, x.y - t.T.y, x.z - t.T.z});
    const sGeoPoint y = {r.x + t.O.x, r.y + t.O.y, r.z + t.O.z};
    return effectiveMode == kGeoScaleAfter ? DivideByScale(y, t.S) : y;
}

}  // namespace

void GeoSetIdentityAxes(sGeoFrame& frame)
{
    for (int k = 0; k < 3; ++k) GeoAxisVector(frame.axes[k], k);
}

void GeoSetIdentityFrame(sGeoFrame& frame)
{
    GeoSetIdentityAxes(frame);
    GeoZero(frame.origin);
}

void GeoNegateAxes(sGeoFrame& frame)
{
    for (sGeoPoint& axis : frame.axes) GeoNegate(axis);
}

void GeoRotateFrame(sGeoFrame& frame, double angle, int axis)
{
    if (angle == 0.0) return;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Copies of the old axes are needed because each new axis mixes two old ones, and the first
    // assignment would otherwise spoil the second.
    const sGeoPoint a0 = frame.axes[0];
    const sGeoPoint a1 = frame.axes[1];
    const sGeoPoint a2 = frame.axes[2];
    auto mix = [](double wa, const sGeoPoint& a, double wb, const sGeoPoint& b) {
        return sGeoPoint{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
    };
    // A positive angle turns right-handedly in all three cases: a quarter turn takes a1 to a2
    // about axis 0, a2 to a0 about axis 1 and a0 to a1 about axis 2. This is why the signs in case
    // 1 look swapped.
    switch (axis) {
        case 0:
            frame.axes[1] = mix(c, a1, s, a2);
            frame.axes[2] = mix(c, a2, -s, a1);
            break;
        case 1:
            frame.axes[0] = mix(c, a0, -s, a2);
            frame.axes[2] = mix(s, a0, c, a2);
            break;
        default:
            frame.axes[0] = mix(c, a0, s, a1);
            frame.axes[1] = mix(c, a1, -s, a0);
            break;
    }
}

void GeoMultiply(const sGeoPoint (&a)[3], const sGeoPoint (&b)[3], sGeoPoint (&out)[3])
{
    sGeoPoint r[3];
    // Row i of b weights the rows of a, so the product applies a first and b second.
    for (int i = 0; i < 3; ++i) r[i] = Combine({b[i].x, b[i].y, b[i].z}, a);
    for (int i = 0; i < 3; ++i) out[i] = r[i];
}

void GeoMultiplyTransposed(const sGeoPoint (&a)[3], const sGeoPoint (&b)[3], sGeoPoint (&out)[3])
{
    // Entry i holds column i of b, which is row i of its transpose.
    const double columns[3][3] = {
        {b[0].x, b[1].x, b[2].x}, {b[0].y, b[1].y, b[2].y}, {b[0].z, b[1].z, b[2].z}};
    sGeoPoint r[3];
    for (int i = 0; i < 3; ++i) r[i] = Combine(columns[i], a);
    for (int i = 0; i < 3; ++i) out[i] = r[i];
}

void GeoInitTransform(sGeoTransform& t)
{
    t = sGeoTransform{};
}

void GeoInitAxis(sGeoAxis& record, int code)
{
    // A code outside -1 to 2 leaves the vector as it was.
    GeoAxisVector(record.vector, code);
    GeoZero(record.point);
    record.value = 0.0;
}

void GeoInitShape(sGeoShape& record)
{
    GeoInitAxis(record, 2);
    record.radius = 0.0;
}

int GeoTransformPoints(std::span<const sGeoPoint> src, std::span<sGeoPoint> dst, const sGeoTransform& t,
                       int mode)
{
    if (dst.size() < src.size()) return 0;
    const int effectiveMode = EffectiveMode(t, mode);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Transforming the null point would turn its marker into ordinary coordinates that
        // GeoIsNull no longer recognises.
        if (GeoIsNull(src[i])) continue;
        dst[i] = TransformOne(src[i], t, effectiveMode);
    }
    return 1;
}

void GeoTransformFrame(const sGeoFrame& frame, sGeoFrame& out, const sGeoTransform& t)
{
    // The origin and all tips are computed before out is written, since out may be the same frame.
    const sGeoPoint origin = TransformOne(frame.origin, t, kGeoScaleNone);
    sGeoPoint tips[3];
    for (int k = 0; k < 3; ++k) {
        const sGeoPoint& a = frame.axes[k];
        tips[k] = TransformOne({frame.origin.x + a.x, frame.origin.y + a.y, frame.origin.z + a.z}, t,
                               kGeoScaleNone);
    }
    out.origin = origin;
    for (int k = 0; k < 3; ++k) GeoDistanceAndUnit(origin, tips[k], out.axes[k]);
}

int GeoTransformRecords(std::span<const sGeoAxis> src, std::span<sGeoAxis> dst, const sGeoTransform& t,
                        int mode)
{
    if (dst.size() < src.size()) return 0;
    const int effectiveMode = EffectiveMode(t, mode);
    // The image of (0, 0, 0) holds only the shifts, so subtracting it leaves the rotated and
    // scaled direction. With R the identity and S = (2, 1, 1) applied before, (1, 1, 0) becomes
    // (0.5, 1, 0), then (0.447, 0.894, 0) as a unit vector.
    const sGeoPoint base = TransformOne({}, t, effectiveMode);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const sGeoAxis record = src[i];
        if (!GeoIsNull(record.point)) dst[i].point = TransformOne(record.point, t, effectiveMode);
        GeoDistanceAndUnit(base, TransformOne(record.vector, t, effectiveMode), dst[i].vector);
    }
    return 1;
}

void GeoComposeTransforms(const sGeoTransform& first, const sGeoTransform& second, sGeoTransform& out)
{
    sGeoTransform r;
    r.T = first.T;
    GeoMultiply(first.R, second.R, r.R);
    // Expanding R2·(R1·(x - T1) + O1 - T2) + O2 leaves T1 in place and gathers the constant part
    // here. Without rotation, O1 = 5, T2 = 2 and O2 = 1 along x give 4.
    const sGeoPoint moved =
        Rotate(second.R, {first.O.x - second.T.x, first.O.y - second.T.y, first.O.z - second.T.z});
    r.O = {moved.x + second.O.x, moved.y + second.O.y, moved.z + second.O.z};
    for (int k = 0; k < 3; ++k) r.S[k] = first.S[k] * second.S[k];
    out = r;
}

void GeoInvertTransform(const sGeoTransform& t, sGeoTransform& out)
{
    sGeoTransform r;
    // Solving y = R·(x - T) + O for x gives Rᵀ·(y - O) + T: the shifts trade places and the
    // transpose serves as the inverse, which holds only for a rotation.
    r.T = t.O;
    r.O = t.T;
    r.R[0] = {t.R[0].x, t.R[1].x, t.R[2].x};
    r.R[1] = {t.R[0].y, t.R[1].y, t.R[2].y};
    r.R[2] = {t.R[0].z, t.R[1].z, t.R[2].z};
    // A zero factor makes the product 0, so the reciprocals never divide by zero. S = (2, 4, 1)
    // gives (0.5, 0.25, 1).
    if (t.S[0] * t.S[1] * t.S[2] > 0.0)
        for (int k = 0; k < 3; ++k) r.S[k] = 1.0 / t.S[k];
    out = r;
}

void GeoTransformFromFrames(const sGeoFrame& a, const sGeoFrame& b, sGeoTransform& out)
{
    sGeoTransform r;
    // The rows of a turn an offset into frame coordinates and the transpose of b's rows turns
    // these back into an offset along b's axes. With T and O as the two origins, a's origin lands
    // on b's.
    GeoMultiplyTransposed(a.axes, b.axes, r.R);
    r.T = a.origin;
    r.O = b.origin;
    out = r;
}
