// Name tables of VEK_Component: the 8-character trace names and the long names of error rows.
#include "common/component.h"

namespace {

// Indexed directly by the enum value, so the order must follow VEK_Component. Each entry is padded
// to exactly 8 characters. With the explicit bound, a surplus entry does not compile, but a
// forgotten one leaves a null pointer at the end.
const char* const cvTraceNames[VEK_COMPONENT_COUNT] = {
    "UTIL    ", "DACC    ", "PPL     ", "KERNEL  ", "STAT    ", "EVL     ", "CSAPI   ",
    "ZELLIB  ", "ORXCLI  ", "RESULT  ", "GUI     ", "SCORING ", "MODELING"};

// Shares its index with cvTraceNames: number 5 is "EVL     " there and "Environment Layer API"
// here.
const char* const cvLongNames[VEK_COMPONENT_COUNT] = {"Utilities",
                                                      "Data Access API",
                                                      "Processing Library",
                                                      "Kernel",
                                                      "Statistics",
                                                      "Environment Layer API",
                                                      "Client/Server API",
                                                      "ZEL Class Library",
                                                      "ORX Call Level Interface",
                                                      "Result API",
                                                      "Graphical User Interface",
                                                      "Scoring SQL API",
                                                      "Modeling SQL API"};

} // namespace

// The range check comes before the indexing because a cast can put a number such as 13 into the
// enum. The text is static and must not be freed.
const char* componentName(VEK_Component component) {
  int c = static_cast<int>(component);
  return c >= 0 && c < VEK_COMPONENT_COUNT ? cvLongNames[c] : "Unknown Component";
}

// Takes an int, so the pseudo-components -1 and -2 can be passed too; they give null, which
// callers must test for.
const char* componentTraceName(int component) {
  return component >= 0 && component < VEK_COMPONENT_COUNT ? cvTraceNames[component] : nullptr;
}
