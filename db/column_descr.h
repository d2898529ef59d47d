// One column of a table description and the column type table that decides how the engine fetches
// it: as a character value (C type 1) or as a double (C type 8), with which buffer length. Lengths
// are held at full width, so a large-object or long character length never wraps.
#pragma once

#include "common/string.h"

class VEKORXColumnDescr {
public:
  //! Four empty texts, everything else 0.
  VEKORXColumnDescr();
  //! A catalog column; kind, buffer length, C type and SQL type are set by checkType. Null texts
  //! give empty strings.
  VEKORXColumnDescr(const char* name, const char* typeName, const char* distinctType,
                    const char* distinctSchema, char nullable, long length, short scale);
  //! An output column, fully given.
  VEKORXColumnDescr(const char* name, const char* typeName, const char* distinctType,
                    const char* distinctSchema, char nullable, long length, short scale, int kind,
                    long bufferLength, short cType, short sqlType);

  //! Looks the column up in the column type table for field kind `kind` (3: its natural kind);
  //! 1 on a match, else 0 (message 2322 or 2307; no message for a kind above 5).
  int checkType(unsigned kind);

  VEKString ivName;           //!< column name
  VEKString ivTypeName;       //!< catalog type name (for a distinct type: its source type)
  VEKString ivDistinctType;   //!< distinct type name; empty for built-in types
  VEKString ivDistinctSchema; //!< distinct type schema; empty for built-in types
  char ivNullable = 0;        //!< 'Y' or 'N' as the catalog gives it
  long ivLength = 0;          //!< length or precision, full width
  short ivScale = 0;          //!< scale
  int ivKind = 0;             //!< field kind: 0/5 character, 1/2/4 numeric (3 before checkType)
  long ivBufferLength = 0;    //!< bytes of the fetch or bind buffer
  short ivCType = 0;          //!< C type: 1 character, 8 double
  short ivSqlType = 0;        //!< SQL type code
  int ivReserved = 0;         //!< always 0
};

//! The SELECT-list expression of a column: its name delimited (quotes doubled, trailing blanks
//! kept); a DATE or TIMESTAMP of a numeric kind as DAYS ("C"), a TIME as MIDNIGHT_SECONDS ("C").
void vekColumnExpression(VEKString* result, const VEKORXColumnDescr* column);
