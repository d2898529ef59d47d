// The "MiningCategories" element: the category values of a category matrix as one text (entries
// separated by blanks, an entry holding blanks in double quotes). The text is kept whole and never
// split here; matrix cells count their row and col positions in this list. Complete once a text is set.
#pragma once

#include "xmldoc/element_template.h"

//! The "MiningCategories" element.
class VEKXMLMiningCategories : public VEKXMLElementT<VEKXMLMiningCategories, VEK_XML_MININGCATEGORIES> {
  VEKXML_STANDARD_MEMBERS(VEKXMLMiningCategories)

  //! The declaration of the content; attributes in documents are ignored.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.content(VEKXML_REQUIRED, s.content...);
  }

  //! The category text, as received or set (entities resolved, quotes and blanks kept).
  VEKXML_CONTENT(Content, VEKString, content)

private:
  VEKXMLTextContent content;
};
