// The "TaskControl" element of a task: the names of the user's error table and progress table, into
// which the running call writes its error and progress rows. The names are kept exactly as given (the
// code that writes to the tables quotes them); the element has no children and is always complete.
#pragma once

#include "xmldoc/element_template.h"

//! The "TaskControl" element.
class VEKXMLTaskControl : public VEKXMLElementT<VEKXMLTaskControl, VEK_XML_TASKCONTROL> {
  VEKXML_STANDARD_MEMBERS(VEKXMLTaskControl)

  //! The declaration of the attributes, in document order.
  template <class V, class... S>
  static void fields(V& v, S&... s) {
    v.attr("errorTable", VEKXML_OPTIONAL, s.errorTable...);
    v.attr("progressTable", VEKXML_OPTIONAL, s.progressTable...);
  }

  //! Attribute "errorTable": the name of the user's error table.
  VEKXML_OPTIONAL_TEXT(ErrorTable, errorTable)
  //! Attribute "progressTable": the name of the user's progress table.
  VEKXML_OPTIONAL_TEXT(ProgressTable, progressTable)

private:
  VEKXMLText errorTable;
  VEKXMLText progressTable;
};
