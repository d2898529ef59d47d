// The reading of a document text by the engine's value classes (tasks, mining data): the default text
// for an empty one, the attribute-value repair, the parse, and the messages of component 12 raised on
// the value's own base part. Documents come from outside: the one hardened parser set-up reads them.
#pragma once

#include "common/dm_base.h"
#include "xmldoc/data_mining.h"

//! Parses text into doc for owner. An empty text is first replaced by defaultText. A text failing the
//! attribute check raises 1183; parse results -2, -1 and 1 raise 1181, 1180 and 1182; after a parse of
//! 0 a skipped element raises warning 1184 with its name. With traceResult the line "Parse rc=: " and
//! the parse result is traced (level 4). Returns 0, or -2 after an error.
short vekStpReadDocument(const VEKDMBase& owner, VEKXMLDataMining& doc, VEKString& text, const char* defaultText,
                         bool traceResult);
