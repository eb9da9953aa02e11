// The value objects of the label contents: the principal values of a plane
// tensor against the closed form, and puts that refuse numbers that are
// not finite while keeping the old value.

#include "automation/labels/label_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace label_values_test {

using namespace Automation;

// Creates value objects through their static Create functions and reads them back through their
// getters, with no document involved. The first test feeds tensors with known eigenvalues to an
// HMatrix and compares the Point it returns. The second gathers the result of each put and the
// value read afterwards into a table, then checks that all rows show the same error code and an
// unchanged value.
TEST(LabelValueObjects, PrincipalValuesOfAPlaneTensor) {
    struct Row {
        const char* name;
        double xx, yy, xy;
        double first, second;
    };
    // Eigenvalues of [[xx, xy], [xy, yy]], the larger first.
    const Row rows[] = {
        {"diagonal", 3, 1, 0, 3, 1},
        {"diagonal, larger y", 1, 3, 0, 3, 1},
        {"pure shear", 0, 0, 2, 2, -2},
        {"general", 4, -2, 4, 1 + 5, 1 - 5},
    };
    // For the general row the mean of xx and yy is (4 - 2) / 2 = 1, half their difference is 3,
    // and the root of 3² + 4² is 5, which gives 6 and -4.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::HMatrix> matrix;
        ASSERT_EQ(CoHMatrix::Create(row.xx, row.yy, row.xy, matrix.Receive()), S_OK);
        double yx = 0;
        ASSERT_EQ(matrix->get_YX(&yx), S_OK);
        // Create takes a single off-diagonal number, so YX must return exactly that number,
        // without a tolerance.
        EXPECT_EQ(yx, row.xy);
        ComPtr<Corvane::Point> principal;
        // The Point is used as a pair: X holds the larger principal value, Y the smaller.
        ASSERT_EQ(matrix->get_Principal(principal.Receive()), S_OK);
        double x = 0, y = 0;
        principal->get_X(&x);
        principal->get_Y(&y);
        EXPECT_NEAR(x, row.first, 1e-12);
        EXPECT_NEAR(y, row.second, 1e-12);
    }
}

TEST(LabelValueObjects, PutsRefuseNumbersThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The id is added to the base of interface-specific failures: 0x80040000 + 10046 is
    // 0x8004273E.
    const HRESULT refused = static_cast<HRESULT>(0x80040000u + 10046);
    ComPtr<Corvane::LinFunc> function;
    ASSERT_EQ(CoLinFunc::Create(1, 2, 3, function.Receive()), S_OK);
    ComPtr<Corvane::Spring> spring;
    ASSERT_EQ(CoSpring::Create(0.5, 1e6, spring.Receive()), S_OK);
    ComPtr<Corvane::Vector3D> vector;
    ASSERT_EQ(CoVector3D::Create(1, 2, 3, vector.Receive()), S_OK);
    ElasticConstants constants;
    constants.shear = 8e10;
    ComPtr<Corvane::Elast> elast;
    ASSERT_EQ(CoElast::Create(constants, elast.Receive()), S_OK);
    ComPtr<Corvane::Vector3D> bad;
    // Create accepts the NaN that a put refuses. The test depends on this to get a vector with a
    // bad component for put_Young.
    ASSERT_EQ(CoVector3D::Create(1, nan, 3, bad.Receive()), S_OK);

    struct Row {
        const char* name;
        HRESULT put;
        double after;
        double before;
    };
    double c = 0, k = 0, z = 0, g = 0, young = 0;
    // Each put is followed by its read before the table is built, because the rows copy the
    // numbers as they are at that moment.
    const HRESULT cPut = function->put_Constant(inf);
    function->get_Constant(&c);
    const HRESULT kPut = spring->put_Stiffness(nan);
    spring->get_Stiffness(&k);
    const HRESULT zPut = vector->put_Z(-inf);
    vector->get_Z(&z);
    const HRESULT gPut = elast->put_Shear(nan);
    elast->get_Shear(&g);
    // One bad component is enough to refuse the whole vector. Y is read back because that is where
    // the NaN would have gone; the expected 0 is the modulus the object was created with.
    const HRESULT youngPut = elast->put_Young(bad.Get());
    ComPtr<Corvane::Vector3D> moduli;
    elast->get_Young(moduli.Receive());
    moduli->get_Y(&young);
    const Row rows[] = {
        {"LinFunc constant", cPut, c, 1},     {"Spring stiffness", kPut, k, 1e6},
        {"Vector3D z", zPut, z, 3},           {"Elast shear", gPut, g, 8e10},
        {"Elast moduli", youngPut, young, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.put, refused);
        // Exact comparison is right here because the old value must not have been touched. A NaN
        // that had been stored would fail as well, since it equals nothing.
        EXPECT_EQ(row.after, row.before);
    }
}

}  // namespace label_values_test
