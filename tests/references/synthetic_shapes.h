#pragma once
// Points sampled on known shapes in a general position, with optional Gaussian
// noise, for the fit tests and the benchmark. A fixed seed keeps every run alike.

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "references/geometry/geometry_types.h"

namespace synthetic {

inline sGeoPoint Add(const sGeoPoint& a, const sGeoPoint& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline sGeoPoint Scale(const sGeoPoint& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const sGeoPoint& a, const sGeoPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline sGeoPoint Cross(const sGeoPoint& a, const sGeoPoint& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline sGeoPoint Unit(const sGeoPoint& a)
{
    return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

// An orthonormal pair (u, v) perpendicular to the unit vector n.
inline void Perpendiculars(const sGeoPoint& n, sGeoPoint& u, sGeoPoint& v)
{
    const sGeoPoint helper = std::fabs(n.x) < 0.6 ? sGeoPoint{1, 0, 0} : sGeoPoint{0, 1, 0};
    u = Unit(Cross(helper, n));
    v = Cross(n, u);
}

class Sampler {
public:
    explicit Sampler(double noise = 0.0, unsigned seed = 12345) : m_noise(noise), m_random(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }

    sGeoPoint Noisy(const sGeoPoint& p)
    {
        if (m_noise == 0.0) return p;
        std::normal_distribution<double> g(0.0, m_noise);
        return {p.x + g(m_random), p.y + g(m_random), p.z + g(m_random)};
    }

    // n points of the segment from `start` along the unit `direction`, `length` long.
    std::vector<sGeoPoint> Line(const sGeoPoint& start, const sGeoPoint& direction, double length, int n)
    {
        std::vector<sGeoPoint> points;
        for (int i = 0; i < n; ++i) points.push_back(Noisy(Add(start, Scale(direction, Uniform(0, length)))));
        return points;
    }

    // n points of a width x height patch of the plane through `centre` with unit `normal`.
    std::vector<sGeoPoint> Plane(const sGeoPoint& centre, const sGeoPoint& normal, double width,
                                 double height, int n)
    {
        sGeoPoint u;
        sGeoPoint v;
        Perpendiculars(normal, u, v);
        std::vector<sGeoPoint> points;
        for (int i = 0; i < n; ++i) {
            // Drawn one after the other: the order in which a call's arguments are
            // worked out is the compiler's, and the points must not depend on it.
            const double down = Uniform(-height / 2, height / 2);
            const double across = Uniform(-width / 2, width / 2);
            const sGeoPoint offset = Add(Scale(u, across), Scale(v, down));
            points.push_back(Noisy(Add(centre, offset)));
        }
        return points;
    }

    // n points of the arc of `arc` radians of a circle.
    std::vector<sGeoPoint> Circle(const sGeoPoint& centre, const sGeoPoint& normal, double radius, double arc,
                                  int n)
    {
        sGeoPoint u;
        sGeoPoint v;
        Perpendiculars(normal, u, v);
        std::vector<sGeoPoint> points;
        for (int i = 0; i < n; ++i) {
            const double t = arc * i / n;
            points.push_back(
                Noisy(Add(centre, Add(Scale(u, radius * std::cos(t)), Scale(v, radius * std::sin(t))))));
        }
        return points;
    }

    // n points of a sphere, uniform over the cap of polar angle up to `cap` radians
    // (π for the whole sphere) around `pole`.
    std::vector<sGeoPoint> Sphere(const sGeoPoint& centre, double radius, const sGeoPoint& pole, double cap,
                                  int n)
    {
        sGeoPoint u;
        sGeoPoint v;
        Perpendiculars(pole, u, v);
        std::vector<sGeoPoint> points;
        for (int i = 0; i < n; ++i) {
            const double z = Uniform(std::cos(cap), 1.0);
            const double phi = Uniform(0, 2 * std::numbers::pi);
            const double r = std::sqrt(1 - z * z);
            const sGeoPoint d =
                Add(Scale(pole, z), Add(Scale(u, r * std::cos(phi)), Scale(v, r * std::sin(phi))));
            points.push_back(Noisy(Add(centre, Scale(d, radius))));
        }
        return points;
    }

    // Points around the outline of an obround: end arcs of `radius` around
    // c1 and c2 (a vector `axis` apart), in the plane with unit `normal`, about
    // `spacing` apart, walked once around.
    std::vector<sGeoPoint> RoundSlot(const sGeoPoint& c1, const sGeoPoint& axis, const sGeoPoint& normal,
                                     double radius, double spacing)
    {
        const double length = std::sqrt(Dot(axis, axis));
        const sGeoPoint d = Unit(axis);
        const sGeoPoint w = Cross(normal, d);
        const sGeoPoint c2 = Add(c1, axis);
        std::vector<sGeoPoint> points;
        const int sideCount = static_cast<int>(length / spacing);
        const int arcCount = static_cast<int>(std::numbers::pi * radius / spacing);
        for (int i = 0; i < sideCount; ++i)
            points.push_back(Noisy(Add(Add(c1, Scale(w, -radius)), Scale(d, length * i / sideCount))));
        for (int i = 0; i < arcCount; ++i) {
            const double t = -std::numbers::pi / 2 + std::numbers::pi * i / arcCount;
            points.push_back(
                Noisy(Add(c2, Add(Scale(d, radius * std::cos(t)), Scale(w, radius * std::sin(t))))));
        }
        for (int i = 0; i < sideCount; ++i)
            points.push_back(Noisy(Add(Add(c2, Scale(w, radius)), Scale(d, -length * i / sideCount))));
        for (int i = 0; i < arcCount; ++i) {
            const double t = std::numbers::pi / 2 + std::numbers::pi * i / arcCount;
            points.push_back(
                Noisy(Add(c1, Add(Scale(d, radius * std::cos(t)), Scale(w, radius * std::sin(t))))));
        }
        return points;
    }

    // Points around the outline of an obround as another measuring program takes
    // them: each straight side and each end arc walked at `spacing` along its own
    // length, starting a random part of a spacing from its beginning (so no
    // point need fall on the joints of sides and arcs).
    std::vector<sGeoPoint> EvenlySpacedRoundSlot(const sGeoPoint& c1, const sGeoPoint& axis,
                                                 const sGeoPoint& normal, double radius, double spacing)
    {
        const double length = std::sqrt(Dot(axis, axis));
        const sGeoPoint d = Unit(axis);
        const sGeoPoint w = Cross(normal, d);
        const sGeoPoint c2 = Add(c1, axis);
        std::vector<sGeoPoint> points;
        const auto side = [&](const sGeoPoint& from, const sGeoPoint& direction) {
            for (double t = Uniform(0, spacing); t < length; t += spacing)
                points.push_back(Noisy(Add(from, Scale(direction, t))));
        };
        const auto arc = [&](const sGeoPoint& centre, double start) {
            for (double t = Uniform(0, spacing); t < std::numbers::pi * radius; t += spacing) {
                const double angle = start + t / radius;
                points.push_back(Noisy(Add(
                    centre, Add(Scale(d, radius * std::cos(angle)), Scale(w, radius * std::sin(angle))))));
            }
        };
        side(Add(c1, Scale(w, -radius)), d);
        arc(c2, -std::numbers::pi / 2);
        side(Add(c2, Scale(w, radius)), Scale(d, -1));
        arc(c1, std::numbers::pi / 2);
        return points;
    }

private:
    double m_noise;
    std::mt19937_64 m_random;
};

}  // namespace synthetic
