// The statistics that accompany a regression model as PMML extensions: the analysis-of-variance table
// (regression, residual and total rows) and a general table of named columns, used for the fitting
// table. Each writes itself with the XML writer and reads itself back from a parsed document. A table
// read from a document holds texts only, whatever the writer wrote: the document does not say which
// columns were numbers.
#pragma once

#include <memory>
#include <vector>

#include "common/array.h"
#include "common/matrix.h"
#include "common/string.h"
#include "common/xml_ostream.h"
#include "results/model/dom_document.h"

//! The analysis-of-variance table: 3 rows (regression, residual, total) of 5 double cells.
class VEKAnovaTable {
public:
  //! A 3 x 5 table of 0.0.
  VEKAnovaTable();
  //! A copy of the matrix (any size; cells outside it read as 0.0 and are not stored).
  explicit VEKAnovaTable(const VEKMatrix0<double>& matrix);
  VEKAnovaTable(const VEKAnovaTable&) = delete;
  VEKAnovaTable& operator=(const VEKAnovaTable&) = delete;
  ~VEKAnovaTable();

  void getRegressionRow(double& degreesOfFreedom, double& sumOfSquares, double& meanSquares, double& fValue,
                        double& fProbability) const;
  void getResidualRow(double& degreesOfFreedom, double& sumOfSquares, double& meanSquares) const;
  void getTotalRow(double& degreesOfFreedom, double& sumOfSquares) const;
  void setRegressionRow(double degreesOfFreedom, double sumOfSquares, double meanSquares, double fValue,
                        double fProbability);
  void setResidualRow(double degreesOfFreedom, double sumOfSquares, double meanSquares);
  void setTotalRow(double degreesOfFreedom, double sumOfSquares);
  //! The cells.
  const VEKMatrix0<double>& getMatrix() const { return *matrix; }

  //! Writes the "X-anovaTable" element (values in the stream's default real formatting).
  void writeXML(VEKUXMLostream& out) const;
  //! Reads the "X-anovaTable" child of parent: 0, or the status of message 7500 naming what is
  //! missing; the rows read before the failure stay, the later ones are 0.0.
  short readXML(VEKDOMDocument document, DOM_Node parent);

private:
  double cell(long row, long column) const;
  void setCell(long row, long column, double value);

  std::unique_ptr<VEKMatrix0<double>> matrix;
};

//! A table of named columns, each of numbers or of texts; columns may hold different numbers of values.
class VEKStatTable {
public:
  //! The most columns a document may declare: a count beyond it is refused as unreadable.
  static constexpr long kMaxColumns = 65536;

  //! A table without columns.
  VEKStatTable() = default;
  //! A deep copy of names, kinds and values.
  VEKStatTable(const VEKStatTable& other);
  VEKStatTable& operator=(const VEKStatTable&) = delete;
  ~VEKStatTable() { clear(); }

  //! Drops everything, then room for n columns: no names, every column numeric and without values list.
  void init(long n);
  //! Drops names, kinds and values.
  void clear();
  //! Sets name i (the name array grows as needed); null gives the empty name.
  void setColumnName(long i, const char* text);
  //! Makes column i a new empty column of texts.
  void setStringColumn(long i);
  //! Makes column i a new empty column of numbers.
  void setNumericColumn(long i);
  //! Appends a text (null counts as empty) to a text column; nothing for a numeric one.
  void addString(long i, const char* text);
  //! Appends a number to a numeric column; nothing for a text column.
  void addNumber(long i, double value);
  //! 1 when column i holds numbers (a column beyond the table counts as numeric).
  int isNumericColumn(long i) const;
  int isTextColumn(long i) const { return isNumericColumn(i) ? 0 : 1; }
  //! Name i, or the empty name.
  VEKString getColumnName(long i) const;
  //! The number at a row of a numeric column; 0.0 outside its values and for a text column.
  double getNumber(long row, long column) const;
  //! The text at a row of a text column ("" outside its values); null for a numeric column.
  const char* getString(long row, long column) const;
  //! The number of values of the last column (0 without columns).
  long getRowCount() const;
  long getColumnCount() const;
  void getSize(long& rows, long& columns) const;

  //! Writes the "X-StatTable" element.
  void writeXML(VEKUXMLostream& out) const;
  //! Reads the "X-StatTable" child of parent into text columns: 0, or the status of message 7500.
  short readXML(VEKDOMDocument document, DOM_Node parent);

private:
  //! The values of one column: numbers or texts, as its kind flag says.
  struct Column {
    std::vector<double> numbers;
    std::vector<VEKString> texts;
  };
  void makeColumn(long i, long kind);
  const Column* column(long i) const { return columns ? columns->get(i) : nullptr; }

  VEKArray<VEKString>* columnNames = nullptr;
  VEKArray<long>* columnTypes = nullptr;
  VEKArray<Column*>* columns = nullptr;
};
