// The forms a matrix of a value mapping can take in a task document, each read into the cells the
// mapping's record source serves: a symmetric lower triangle equals the full square, defaults
// only, a diagonal, single cells and an unknown kind read as "any".
#include <gtest/gtest.h>

#include "params/tests/params_fixture.h"

namespace {

class MatrixFormsTest : public params_test::ParamsTest {};

TEST_F(MatrixFormsTest, EachFormGivesItsCells) {
  struct Case {
    const char* matrix;
    std::vector<std::string> cells; // high|high, high|low, low|high, low|low
  };
  const Case cases[] = {
      {"<Matrix kind=\"symmetric\"><Array>0</Array><Array>3 0</Array></Matrix>",
       {"high|high|0", "high|low|3", "low|high|3", "low|low|0"}},
      {"<Matrix kind=\"symmetric\"><Array>0 3</Array><Array>3 0</Array></Matrix>",
       {"high|high|0", "high|low|3", "low|high|3", "low|low|0"}},
      {"<Matrix diagDefault=\"1\" offDiagDefault=\"2\"/>", {"high|high|1", "high|low|2", "low|high|2", "low|low|1"}},
      {"<Matrix kind=\"diagonal\" offDiagDefault=\"9\"><Array>4 6</Array></Matrix>",
       {"high|high|4", "high|low|9", "low|high|9", "low|low|6"}},
      {"<Matrix><MatCell row=\"0\" col=\"1\">7</MatCell></Matrix>",
       {"high|high|0", "high|low|7", "low|high|0", "low|low|0"}},
      {"<Matrix kind=\"banded\"><Array>0 1</Array><Array>2 0</Array></Matrix>",
       {"high|high|0", "high|low|1", "low|high|2", "low|low|0"}},
  };
  const std::string base = params_test::fixture("cost_matrix.xml");
  const size_t from = base.find("<Matrix");
  const size_t to = base.find("</Matrix>") + std::string("</Matrix>").size();
  ASSERT_NE(from, std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix);
    std::string settings = base;
    settings.replace(from, to - from, c.matrix);
    short rc = 1;
    auto p = make(settings, rc);
    ASSERT_EQ(rc, 0) << params_test::lastRaised();
    ASSERT_NE(p->getErrorWeightVmp(), nullptr);
    EXPECT_EQ(params_test::cellsOf(*p->getErrorWeightVmp()), c.cells);
  }
}

} // namespace
