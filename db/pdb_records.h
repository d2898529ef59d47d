// The records that the edition managers exchange with the table description and the cursors: one
// table, column, index (or partitioning key), key column, table space, partition and node as the
// catalog of an ORX edition describes them, and the column type index that every type-related
// operation uses. Plain value records with copy semantics.
#pragma once

#include <vector>

#include "common/string.h"

//! The column type index of the edition managers. 22 to 26 are alternative catalog names that
//! column-definition building folds into 12, 13, 19, 21 and 2.
enum VEK_PDbColumnType {
  VEK_PDB_NONE = 0,
  VEK_PDB_BLOB = 1,
  VEK_PDB_CHARACTER = 2,
  VEK_PDB_CLOB = 3,
  VEK_PDB_DATE = 4,
  VEK_PDB_DBCLOB = 5,
  VEK_PDB_DECIMAL = 6,
  VEK_PDB_DISTINCT = 7,
  VEK_PDB_DOUBLE = 8,
  VEK_PDB_FLOAT = 9,
  VEK_PDB_GRAPHIC = 10,
  VEK_PDB_INTEGER = 11,
  VEK_PDB_LONG_VARCHAR = 12,
  VEK_PDB_LONG_VARGRAPHIC = 13,
  VEK_PDB_NUMERIC = 14,
  VEK_PDB_REAL = 15,
  VEK_PDB_SMALLINT = 16,
  VEK_PDB_BIGINT = 17,
  VEK_PDB_TIME = 18,
  VEK_PDB_TIMESTAMP = 19,
  VEK_PDB_VARCHAR = 20,
  VEK_PDB_VARGRAPHIC = 21,
  VEK_PDB_LONGVAR = 22,
  VEK_PDB_LONGVARG = 23,
  VEK_PDB_TIMESTMP = 24,
  VEK_PDB_VARG = 25,
  VEK_PDB_CHAR = 26
};

//! Number of entries of a type-name table (one per VEK_PDbColumnType value).
constexpr int VEK_PDB_TYPE_COUNT = 27;

//! 1 for the character types 2, 10, 12, 13, 20, 21 and their alternative names.
int vekIsCharacterType(int typeIndex);
//! 1 for the numeric types 6, 8, 9, 11, 14, 15, 16, 17.
int vekIsNumericType(int typeIndex);

//! One table or view as the catalog describes it.
struct VEKPDbTableInfo {
  VEKString name;             //!< table name (not quoted)
  VEKString schema;           //!< schema (creator); empty means the current user
  char type = 0;              //!< 'T' table, 'V' view, as the catalog's TYPE column gives it
  VEKString tablespace;       //!< table space
  int isPartitioned = 0;      //!< 1 when the table is partitioned
  int numberOfPartitions = 0; //!< partition count of its table space
  VEKString ngName;           //!< node group
  VEKString database;         //!< database (editions with databases)
};

//! One column of a table, with its text for CREATE TABLE.
struct VEKPDbColumnDef {
  VEKString name;       //!< column name, leading and trailing blanks removed
  int typeIndex = 0;    //!< VEK_PDbColumnType value
  VEKString udtName;    //!< user-defined type name, or ""
  VEKString udtSchema;  //!< its schema, or ""
  int length = -1;      //!< length or precision; -1 when the type has none
  int scale = -1;       //!< scale; -1 when the type has none
  int nullable = 0;     //!< 1 when the catalog's NULLS value is 'Y'
  int isNumeric = 0;    //!< 1 for DECIMAL, DOUBLE, FLOAT, REAL, INTEGER, SMALLINT, BIGINT
  VEKString definition; //!< the column's text for CREATE TABLE
};

//! A column of an index or of a partitioning key.
struct VEKPDbKeyColumn {
  VEKString columnName; //!< column name
  VEKString order;      //!< "ASC", "DESC", "INC" (include column, not in the key); "" in a key
};

//! One partition of an index or of a table space.
struct VEKPDbPartition {
  int partitionNumber = 0;   //!< partition number (from 1; 0 for a non-partitioned space)
  int primaryQuantity = 0;   //!< kilobytes
  int secondaryQuantity = 0; //!< kilobytes
  VEKString limitKey;        //!< limit key text as the catalog holds it
};

//! One index; also the record in which a partitioning key is returned (its columns in key order).
struct VEKPDbIndexDef {
  VEKString name;                       //!< index name
  VEKString creator;                    //!< index schema
  std::vector<VEKPDbKeyColumn> columns; //!< key and include columns in catalog order
  int isUnique = 0;                     //!< UNIQUE index
  int isPrimaryKey = 0;                 //!< the index implements the primary key
  //! Partitioned clustering index (host edition); in a partitioning-key record: 1 when the key
  //! query found key columns (the table is partitioned by them).
  int isPartitionedCluster = 0;
  int pctFree = 10;                            //!< PCTFREE value; below 0: none
  VEKString indexType;                         //!< index type ("CLUS" for a clustering index)
  short reverseScans = 0;                      //!< 'Y' when reverse scans are allowed
  short minPctUsed = 50;                       //!< MINPCTUSED value
  VEKString bufferPool;                        //!< buffer pool
  char closeRule = 0;                          //!< 'Y' or 'N'
  int partitionCount = 0;                      //!< number of index partitions
  std::vector<VEKPDbPartition> partitions;     //!< index partitions
};

//! One table space.
struct VEKPDbTableSpaceInfo {
  VEKString name;                          //!< table-space name
  int isPartitioned = 0;                   //!< 1 when partitionCount is above 0
  int tableCount = 0;                      //!< number of tables in it
  VEKString database;                      //!< database
  VEKString bufferPool;                    //!< buffer pool
  char closeRule = 0;                      //!< 'Y' or 'N'
  int isImplicit = 0;                      //!< 1 when the catalog's IMPLICIT value is 'Y'
  int partitionCount = 0;                  //!< partitions (server editions: nodes of its node group)
  std::vector<VEKPDbPartition> partitions; //!< its partitions
};

//! One database node of a node group.
struct VEKPDbNode {
  VEKString nodeName; //!< node name ("" when the edition does not report it)
  int nodeNumber = 0; //!< node number
};
