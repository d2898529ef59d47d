// The parts of the system that raise messages and write trace lines. Every component has an
// 8-character name for trace line prefixes (padded with blanks on the right) and a long name for
// the COMPNAME column of error rows. The message facility and the file utilities raise with
// VEK_COMP_DACC, the mining kernels with VEK_COMP_KERNEL, stored procedures and documents with
// VEK_COMP_MODELING.
#pragma once

//! The component of a message or a trace line (0 to 12).
enum VEK_Component {
  VEK_COMP_UTIL = 0,     //!< "UTIL    ", "Utilities"
  VEK_COMP_DACC = 1,     //!< "DACC    ", "Data Access API"; the message facility and file utilities
  VEK_COMP_PPL = 2,      //!< "PPL     ", "Processing Library"
  VEK_COMP_KERNEL = 3,   //!< "KERNEL  ", "Kernel"; the mining kernels
  VEK_COMP_STAT = 4,     //!< "STAT    ", "Statistics"
  VEK_COMP_EVL = 5,      //!< "EVL     ", "Environment Layer API"
  VEK_COMP_CSAPI = 6,    //!< "CSAPI   ", "Client/Server API"
  VEK_COMP_ZELLIB = 7,   //!< "ZELLIB  ", "ZEL Class Library"
  VEK_COMP_ORXCLI = 8,   //!< "ORXCLI  ", "ORX Call Level Interface"
  VEK_COMP_RESULT = 9,   //!< "RESULT  ", "Result API"
  VEK_COMP_GUI = 10,     //!< "GUI     ", "Graphical User Interface"
  VEK_COMP_SCORING = 11, //!< "SCORING ", "Scoring SQL API"
  VEK_COMP_MODELING = 12 //!< "MODELING", "Modeling SQL API"; stored procedures and documents
};

//! Number of real components (0 to VEK_COMPONENT_COUNT - 1).
constexpr int VEK_COMPONENT_COUNT = 13;
//! Pseudo-component accepted by the trace's enable/disable calls: every component.
constexpr int VEK_COMP_ALL = -2;
//! Pseudo-component accepted by the trace's enable/disable calls: no component.
constexpr int VEK_COMP_NONE = -1;

//! The long name of a component for error rows; "Unknown Component" for any other number.
const char* componentName(VEK_Component component);
//! The 8-character trace name ("KERNEL  "); null for a number outside 0 to 12.
const char* componentTraceName(int component);
