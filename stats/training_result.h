// Reading a stored linear-regression result back into the engine's coefficient columns, and the
// check of the fields of data to be scored against the fields used in training.
//
// Coefficient columns: 0 the regression constant; 1 + p + (e - 1) x numeric field count the numeric
// input field at name position p raised to the power e; numeric column count + c the indicator
// column c of the categorical variables.
#pragma once

#include "common/array.h"

class VEKStatCoefficients;
class VEKStatVariables;

//! The sizes of a regression's coefficient columns.
struct VEKStatRegressionLayout {
  int fieldCount = 0;           //!< numeric plus categorical input fields
  int numericFieldCount = 0;    //!< distinct fields of the numeric rows (the fill functions: names incl. the dependent)
  int categoricalFieldCount = 0; //!< distinct fields of the categorical rows
  int columnCount = 0;          //!< numeric plus indicator columns
  int numericColumnCount = 0;   //!< highest exponent x numeric field count + 1 (column 0 included)
  int indicatorColumnCount = 0; //!< all members of the categorical variables
};

//! Reads the linear-regression result in fileName: the input names (numeric, then categorical, each
//! once; the list and its texts from the C allocator, the caller's), the highest exponent, a means
//! block and a coefficient table of column count entries (the caller's; the block is freed with
//! free), the categorical variables and members into variables, and the layout. 0, the status of
//! message 2024 for no file name, of 2038 for a file that cannot be loaded, or of 7219.
short vekReadRegressionTrainingResult(const char* fileName, VEKArray<char*>** inputNames, int& highestExponent,
                                      double** means, VEKStatCoefficients** coefficients, VEKStatVariables& variables,
                                      VEKStatRegressionLayout& layout);
//! Frees a name list from vekReadRegressionTrainingResult with its texts.
void vekFreeNameList(VEKArray<char*>* names);

//! 0 when every training name is among the input names; the status of 7274 (fewer input names) or of
//! 7275 (the missing names, each followed by ","). Input names that training did not use give the
//! warning 7276 and a status message with their names, and 0.
short vekCheckTrainingFields(const VEKArray<char*>& inputNames, const VEKArray<char*>& trainingNames);

//! 1 when one of names equals name exactly (a null element counts as empty), else 0.
int vekContainsName(const char* name, const VEKArray<char*>& names);
//! The position of the first element equal to name; 0 when there is none.
int vekIndexOfName(const char* name, const VEKArray<char*>& names);
