/*
 * Intersects rays with a plane or sphere, measures point distances and builds such surfaces from
 * text. Both shapes share one vector and one scalar, which bSphere tells how to read. The parser
 * refuses a zero normal and a radius that is not positive before it calls the factories, which
 * check nothing themselves.
 */
#include "sim/surface/simulated_surface.h"

#include <cmath>
#include <sstream>

namespace {

double Dot(const sSimulatedSurface::Vector& a, const sSimulatedSurface::Vector& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Four comma-separated finite numbers and nothing else.
bool ReadFourNumbers(const std::string& text, std::array<double, 4>& values)
{
    std::istringstream in(text);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && in.get() != ',') return false;
        if (!(in >> values[i]) || !std::isfinite(values[i])) return false;
    }
    // Even a trailing space is refused, as the last extraction stops before it.
    return in.peek() == std::char_traits<char>::eof();
}

}  // namespace

sSimulatedSurface sSimulatedSurface::Plane(const Vector& normal, double offset)
{
    const double length = std::sqrt(Dot(normal, normal));
    // The offset shrinks with the normal so the plane stays in place: (0,0,2) with offset 10
    // becomes (0,0,1) with offset 5.
    return {false, {normal[0] / length, normal[1] / length, normal[2] / length}, offset / length};
}

sSimulatedSurface sSimulatedSurface::Sphere(const Vector& centre, double radius)
{
    return {true, centre, radius};
}

bool sSimulatedSurface::Hit(const Vector& o, const Vector& d, double& t) const
{
    if (!bSphere) {
        const double nd = Dot(vector, d);
        // A ray almost parallel to the plane counts as a miss, even one lying in it, because
        // dividing by nd would give a huge or undefined t.
        if (std::fabs(nd) < 1e-12) return false;
        t = (dScalar - Dot(vector, o)) / nd;
        return t >= 0;
    }
    const Vector oc = {o[0] - vector[0], o[1] - vector[1], o[2] - vector[2]};
    const double b = Dot(oc, d);
    // As d has length 1, the roots are -b ± sqrt(disc). From (0,0,10) along (0,0,-1) to a sphere
    // of radius 2 at the origin, b is -10, disc is 100 - 96 = 4 and t is 8.
    const double disc = b * b - (Dot(oc, oc) - dScalar * dScalar);
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    // A negative near root means the ray starts inside the sphere or past it; the far root is then
    // the exit point, or negative too.
    if (t < 0) t = -b + std::sqrt(disc);
    return t >= 0;
}

double sSimulatedSurface::Distance(const Vector& p) const
{
    if (!bSphere) return std::fabs(Dot(vector, p) - dScalar);
    const Vector v = {p[0] - vector[0], p[1] - vector[1], p[2] - vector[2]};
    return std::fabs(std::sqrt(Dot(v, v)) - dScalar);
}

std::optional<sSimulatedSurface> ParseSimulatedSurface(const std::string& text, std::string& error)
{
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    std::array<double, 4> v{};
    if (colon == std::string::npos || (kind != "sphere" && kind != "plane") ||
        !ReadFourNumbers(text.substr(colon + 1), v)) {
        error = "Simulated surface '" + text + "' is neither sphere:X,Y,Z,R nor plane:NX,NY,NZ,OFFSET";
        return std::nullopt;
    }
    if (kind == "sphere") {
        if (v[3] <= 0) {
            error = "Simulated sphere radius must be positive";
            return std::nullopt;
        }
        return sSimulatedSurface::Sphere({v[0], v[1], v[2]}, v[3]);
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
        error = "Simulated plane normal must not be zero";
        return std::nullopt;
    }
    return sSimulatedSurface::Plane({v[0], v[1], v[2]}, v[3]);
}
