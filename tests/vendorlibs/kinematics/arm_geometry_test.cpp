// The arm's geometry read from its vars block: the encoder kind of each axis and
// the resolution each kind allows.
#include "vendorlibs/kinematics/model/geometry_vars.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace kinematics;

// One axis with the given encoder key (none: left out) and resolution.
VarsBlock OneAxis(std::optional<std::string> encoder, std::string resolution)
{
    VarsBlock vars;
    // Everything but the encoder and the resolution is valid and constant, so a refusal can come
    // from those two alone.
    vars.Set("AxisCount", "1");
    vars.Set("Axis1.A", "0");
    vars.Set("Axis1.Alpha", "0");
    vars.Set("Axis1.D", "100");
    vars.Set("Axis1.Theta", "0");
    if (encoder) vars.Set("Axis1.Encoder", *encoder);
    vars.Set("Axis1.Resolution", resolution);
    return vars;
}

TEST(ArmGeometryVars, EncoderKindsAndTheirResolutions)
{
    // A missing encoder key means line counting, with the same limit as "0": 16383 passes and
    // 16384 is refused. Raw angles may go up to and including 536870912 but not down to 0. Kind
    // "2" is refused although its resolution would fit. For refused rows the kind is a filler that
    // is not checked.
    struct {
        std::optional<std::string> encoder;
        std::string resolution;
        bool ok;
        EncoderKind kind;
    } cases[] = {
        {std::nullopt, "15000", true, EncoderKind::Lines},  {std::nullopt, "16383", true, EncoderKind::Lines},
        {std::nullopt, "16384", false, EncoderKind::Lines}, {"0", "16384", false, EncoderKind::Lines},
        {"1", "536870912", true, EncoderKind::RawAngle},  // the ZT boards' 2^29 counts a turn
        {"1", "536870913", false, EncoderKind::RawAngle},   {"1", "0", false, EncoderKind::RawAngle},
        {"2", "15000", false, EncoderKind::Lines},
    };
    for (const auto& c : cases) {
        const std::string name = c.encoder.value_or("-") + " " + c.resolution;
        ArmGeometry geometry;
        std::string error;
        const ResultCode result = ArmGeometryFromVars(OneAxis(c.encoder, c.resolution), geometry, error);
        ASSERT_EQ(result, c.ok ? kOk : kInvalidSpecs) << name;
        if (!c.ok) {
            // The message must name the axis key, so that a bad entry can be found among several
            // axes.
            EXPECT_NE(error.find("Axis1."), std::string::npos) << name << ": " << error;
            continue;
        }
        EXPECT_EQ(geometry.axes[0].encoder, c.kind) << name;
        EXPECT_EQ(geometry.axes[0].resolution, std::stoul(c.resolution)) << name;
    }
}

// Writes two axes of different kinds and reads them back. Leaving out the key for line counting
// relies on the reader taking a missing key as Lines; if that default changed, the first axis
// would come back wrong.
TEST(ArmGeometryVars, WrittenGeometryKeepsEachAxisEncoder)
{
    ArmGeometry geometry;
    // Axis 0 keeps its default encoder, which must be Lines for the checks below.
    geometry.axes.resize(2);
    geometry.axes[0].resolution = 15000;
    geometry.axes[1].encoder = EncoderKind::RawAngle;
    geometry.axes[1].resolution = kZtEncoderCountsPerTurn;
    const VarsBlock vars = ArmGeometryToVars(geometry);
    // Line-counting axes are written as they always were.
    EXPECT_FALSE(vars.Has("Axis1.Encoder"));
    ArmGeometry read;
    std::string error;
    ASSERT_EQ(ArmGeometryFromVars(vars, read, error), kOk) << error;
    EXPECT_EQ(read.axes[0].encoder, EncoderKind::Lines);
    EXPECT_EQ(read.axes[0].resolution, 15000u);
    EXPECT_EQ(read.axes[1].encoder, EncoderKind::RawAngle);
    EXPECT_EQ(read.axes[1].resolution, kZtEncoderCountsPerTurn);
}

}  // namespace
