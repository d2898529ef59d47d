// The row document of the scoring calls: "<row>" column elements "</row>", "<row/>", or column
// elements alone, each "<column name=..." [null="true"] ">value</column>" or ".../>". Here are its
// tokenizer (used by the single-record feeder), the entity decoder into a reusable buffer, the
// writer functions that build column elements and vekRecordPruneRowTags.
#pragma once

//! The tokens of the row document's markup; each starts after any white space.
enum VEKRowToken {
  VEK_RT_ERROR = 0,        //!< any other markup
  VEK_RT_END = 1,          //!< the terminating zero byte
  VEK_RT_CLOSE = 2,        //!< ">"
  VEK_RT_QUOTE = 3,        //!< '"'
  VEK_RT_COLUMN_START = 4, //!< "<column" before white space, ">" or "/>" (which are not taken)
  VEK_RT_NAME = 5,         //!< "name", white space, "="
  VEK_RT_NULL = 6,         //!< "null", white space, "="
  VEK_RT_EMPTY_CLOSE = 7,  //!< "/>"
  VEK_RT_COLUMN_END = 8,   //!< "</column", white space, ">"
  VEK_RT_ROW_START = 9,    //!< "<row", white space, ">"
  VEK_RT_ROW_END = 10,     //!< "</row", white space, ">"
  VEK_RT_EMPTY_ROW = 11    //!< "<row", white space, "/>"
};

//! Reads the token at p (after white space) and moves p behind it; on VEK_RT_ERROR and
//! VEK_RT_END p stays at the token's first byte. Never reads past the terminating zero byte.
VEKRowToken vekRowNextToken(const char*& p);

//! The first "</column" at or after from, before end, that is followed by optional white space and
//! ">"; *after is set behind that ">". Null when there is none.
const char* vekRowFindColumnEnd(const char* from, const char* end, const char** after);

//! Decodes the bytes from begin to end (the five entity references, every other "&" kept) into
//! *buffer, which grows to exactly the decoded size + 1 when *capacity is short; returns *buffer.
//! The buffer is released with delete[].
char* vekXMLUnescapeInto(const char* begin, const char* end, char** buffer, int* capacity);

//! One column element with name and value escaped; a null value gives the missing-value form.
//! Texts returned by these functions are released with vekRecordFree.
char* vekRecordMakeColumn(const char* name, const char* value);
//! row followed by the column element; a null row gives the element alone.
char* vekRecordAddColumn(const char* row, const char* name, const char* value);
//! vekRecordAddColumn with a null value.
char* vekRecordAddNullColumn(const char* row, const char* name);
//! vekRecordAddColumn.
char* vekRecordAddTextColumn(const char* row, const char* name, const char* value);
//! The value in the C form with precision 16 in at most 32 characters, then vekRecordAddColumn;
//! null when it cannot be written.
char* vekRecordAddRealColumn(const char* row, const char* name, double value);
//! Releases a text returned by the functions above.
void vekRecordFree(void* text);
//! The start of the content of a row document and its length in *length (behind "<row>", up to
//! "</row>" without the white space around); the text itself when it has no row tags; null and
//! -1 for a null text.
char* vekRecordPruneRowTags(char* text, long* length);
