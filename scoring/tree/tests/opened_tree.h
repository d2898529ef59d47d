// A tree model opened in the test's own process as the tree kernel opens it, to compare what a model
// predicts in SQL or after a conversion with what the model itself predicts.
#pragma once

#include <unicode/ucnv.h>

#include <memory>
#include <string>

#include "kernels/tree/tree_handle.h"
#include "results/model/headed_model.h"
#include "results/model/lang_context.h"

namespace tree_test {

//! The tree handle of a model text (a stored model or a PMML document), freed with the object.
class OpenedTree {
public:
  //! Opens bytes; status() tells whether the model was read and the handle opened (0).
  explicit OpenedTree(const std::string& bytes) {
    short rc = 0;
    model = std::make_unique<VEKHeadedModel>(rc, VEK_CALLTYPE_ROUTINE, VEKString("test"), VEKString::getDefaultLocale(),
                                             VEKString(), reinterpret_cast<const signed char*>(bytes.data()),
                                             static_cast<long>(bytes.size()), 1);
    VEKDMemData pmml;
    if (rc < 0 || model->getPMMLUTF16BEInBuffer(pmml) < 0) {
      openStatus = -2;
      return;
    }
    language.converter = VEKString::createConverter("UTF-8");
    language.isUTF16BE = 1;
    openStatus = vekTreeModelOpen(pmml, &language, tree);
  }
  ~OpenedTree() {
    vekTreeModelFree(tree);
    if (language.converter != nullptr)
      ucnv_close(language.converter);
  }
  OpenedTree(const OpenedTree&) = delete;
  OpenedTree& operator=(const OpenedTree&) = delete;

  short status() const { return openStatus; }
  VEKTreeModelHandle* handle() const { return tree; }

private:
  std::unique_ptr<VEKHeadedModel> model;
  VEKLangContext language;
  VEKTreeModelHandle* tree = nullptr;
  short openStatus = 0;
};

} // namespace tree_test
