// The mining-data value: a "DataMining" document with one "MiningData" element (table, optional where
// clause, columns with name, alias and SQL type), kept as text and as an element tree. The flag says
// which is authoritative: not parsed (the text) or parsed (the tree; buildXml rewrites the text).
// Changing operations parse on demand; reading operations demand a parsed document (1111). Columns
// are numbered from 1; texts compare byte by byte.
#pragma once

#include "common/dm_base.h"
#include "xmldoc/data_mining.h"

class VEKDMMiningData : public VEKDMBase {
public:
  //! The base part (null call id; rc its status) and the text, not parsed; an empty text stands for
  //! an empty "DataMining" document, parsed.
  VEKDMMiningData(short& rc, VEKCallType callType, const VEKString& callName, const VEKLocale& locale,
                  const VEKString& codePage, const VEKString& xml);
  //! Releases the document, the text and the base part.
  virtual ~VEKDMMiningData();
  VEKDMMiningData(const VEKDMMiningData&) = delete;
  VEKDMMiningData& operator=(const VEKDMMiningData&) = delete;

  //! The document as text: rebuilt from the tree after a successful (on-demand) parse; the text as it
  //! was after a failed one (rc the parse's status).
  VEKString buildXml(short& rc);
  //! Parses the text (a task document gives its first task's first MiningData): 0, 1184 warning
  //! included, or -2 with 1183, 1180, 1181 or 1182.
  short parse();

  //! Drops every column and sets the table name (name and where clause stay).
  short defMiningData(const VEKString& tableName);
  //! Replaces the columns by those of a text of "Column" elements; a missing alias becomes the name;
  //! names and aliases must not collide (1106, the document unchanged).
  short setColumns(const VEKString& columns);
  //! Sets a column's alias (aliasNull below 0: back to its own name); 1105 unknown column, 1101 the
  //! alias is taken.
  short setFldAlias(const VEKString& column, const VEKString& alias, long aliasNull);
  //! Sets the where clause, or removes it when whereNull is below 0.
  short setWhereClause(const VEKString& whereClause, long whereNull);

  //! The name of the column at a 1-based index (1104 below 1, 1103 past the last).
  short getColumnName(long index, VEKString& name) const;
  //! The alias of the first column of that name (its name when it has none; 1105 unknown).
  short getFldAlias(const VEKString& column, VEKString& alias) const;
  //! The number of columns (0 without any).
  short getNOColumns(long* count) const;
  //! The where clause; whereNull -1 (and the text untouched) when there is none.
  short getWhereClause(VEKString& whereClause, long* whereNull) const;
  //! A bare "LogicalDataSpec" element with one field per column (1102 without columns).
  short genLogDataSpec(VEKString& xml) const;

  //! The document's MiningData for reading; rc -2 when not parsed (1111) or absent (no message).
  VEKXMLMiningData& getMiningData(short& rc) const;
  //! The document's MiningData, made present, for change.
  VEKXMLMiningData& editMiningData();
  //! 1 with the 1-based position of the first column of that name, else 0.
  int findColumnByName(const VEKString& name, long* position) const;
  //! 1 with the 1-based position of the first column of that alias (a column without alias counts
  //! with its name), else 0.
  int findColumnByAlias(const VEKString& alias, long* position) const;

private:
  short checkParsed() const;
  short changePrologue();
  std::vector<VEKXMLColumn>* columns() const;
  int findColumn(bool byAlias, const VEKString& text, long* position) const;

  VEKString text;
  int parsed = 0;  // 1: the tree is authoritative
  mutable VEKXMLDataMining document;
};
