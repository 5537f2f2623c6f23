#pragma once
// sSimulatedSurface: the surface a simulated scanner measures in the mover's
// coordinates (millimetres): the plane n . p = offset (n of length 1) or a sphere.
// As text (the environment variables of the server program): "plane:NX,NY,NZ,OFFSET"
// or "sphere:X,Y,Z,R".

#include <array>
#include <optional>
#include <string>

struct sSimulatedSurface {
    using Vector = std::array<double, 3>;

    bool bSphere = false;
    Vector vector{0, 0, 1};  // the plane's unit normal, or the sphere's centre
    double dScalar = 0;      // the plane's offset, or the sphere's radius

    // The plane n . p = offset, scaled so that n has length 1 (n not zero).
    static sSimulatedSurface Plane(const Vector& normal, double offset);
    static sSimulatedSurface Sphere(const Vector& centre, double radius);

    // The smallest t >= 0 at which the ray o + t d (d of length 1) meets the
    // surface; false when it does not.
    bool Hit(const Vector& o, const Vector& d, double& t) const;
    // The distance of a point from the surface.
    double Distance(const Vector& p) const;
};

// The surface a text names; nullopt with the reason in `error` otherwise.
std::optional<sSimulatedSurface> ParseSimulatedSurface(const std::string& text, std::string& error);
