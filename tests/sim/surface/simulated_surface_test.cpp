// Where a simulated scanner's ray meets its surface.
#include <cmath>

#include <gtest/gtest.h>

#include "sim/surface/simulated_surface.h"

namespace {

// Hit gives the ray parameter t of the first point ahead. The directions have length 1, so t is a
// distance: 100 - 10 = 90 to the sphere's near side, and 10 from its centre out. On a miss t is
// not compared.
TEST(SimulatedSurfaceTest, ARayMeetsTheSurfaceAtItsFirstPointAhead)
{
    const sSimulatedSurface sphere = sSimulatedSurface::Sphere({0, 0, 100}, 10);
    // The normal is deliberately not of length 1: 2z = 100 gives z = 50, and Distance has to
    // divide by 2, so z = 45 lies |90 - 100| / 2 = 5 away.
    const sSimulatedSurface plane = sSimulatedSurface::Plane({0, 0, 2}, 100);  // z = 50
    struct sCase {
        const char* what;
        const sSimulatedSurface& surface;
        sSimulatedSurface::Vector origin, direction;
        bool hit;
        double t;
    };
    const sCase cases[] = {
        {"sphere ahead", sphere, {0, 0, 0}, {0, 0, 1}, true, 90},
        {"from inside the sphere", sphere, {0, 0, 100}, {0, 0, 1}, true, 10},
        {"sphere behind", sphere, {0, 0, 0}, {0, 0, -1}, false, 0},
        {"beside the sphere", sphere, {20, 0, 0}, {0, 0, 1}, false, 0},
        {"plane ahead", plane, {3, 4, 0}, {0, 0, 1}, true, 50},
        {"plane behind", plane, {3, 4, 0}, {0, 0, -1}, false, 0},
        {"along the plane", plane, {3, 4, 0}, {1, 0, 0}, false, 0},
    };
    for (const sCase& c : cases) {
        double t = -1;
        EXPECT_EQ(c.surface.Hit(c.origin, c.direction, t), c.hit) << c.what;
        if (c.hit) EXPECT_NEAR(t, c.t, 1e-9) << c.what;
    }
    EXPECT_NEAR(sphere.Distance({0, 0, 80}), 10, 1e-12);
    EXPECT_NEAR(plane.Distance({7, 8, 45}), 5, 1e-12);
}

}  // namespace
