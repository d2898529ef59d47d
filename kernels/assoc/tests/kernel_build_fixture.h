// Fixture of the tests that run the association kernel from a task document: a fresh ORX database
// connected for the engine, the association parameters read and checked from the document, and
// the headed model the kernel makes (both released before the database goes).
#pragma once

#include <memory>
#include <string>

#include "common/message.h"
#include "kernels/assoc/kernel.h"
#include "kernels/assoc/tests/assoc_orx_fixture.h"
#include "params/assoc_parameters.h"
#include "results/model/headed_model.h"

namespace assoc_test {

class KernelBuildTest : public AssocOrxTest {
protected:
  void SetUp() override {
    AssocOrxTest::SetUp();
    ASSERT_EQ(1, db->DbConnect());
  }
  void TearDown() override {
    model.reset();
    parameters.reset();
    while (VEKMsg::instanceExists())
      VEKMsg::exit();
    db->DbTerminate();
    AssocOrxTest::TearDown();
  }

  //! Reads and checks the parameters of document, names the result r1, then runs the kernel: its
  //! status.
  short build(const std::string& document) {
    short rc = 0;
    parameters = std::make_unique<VEKAssocSeqPatParameters>(rc, document.c_str(), db.get());
    EXPECT_EQ(0, rc) << VEKMsg::getLastMessageNumber();
    if (rc < 0)
      return rc;
    EXPECT_LE(0, parameters->checkParameters());
    parameters->getResult()->updateName("r1");
    VEKHeadedModel* made = nullptr;
    const short status = vekAssocSeqPatKernel(parameters.get(), &made, VEK_CALLTYPE_ROUTINE);
    model.reset(made);
    return status;
  }

  std::unique_ptr<VEKAssocSeqPatParameters> parameters;
  std::unique_ptr<VEKHeadedModel> model;
};

} // namespace assoc_test
