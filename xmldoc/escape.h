// Escaping of attribute texts and the repair of attribute values before a document is parsed.
// Element attributes are stored in one canonical form (every one of & < > ' " as its entity, nothing
// else changed) and read back by decoding exactly one level, so any value survives set/get and
// parse/write unchanged. vekXMLEscape/vekXMLUnescape keep entities already present (idempotent).
#pragma once

#include "common/string.h"

//! The text with < > ' " and bare ampersands as entities; entities already present are kept.
VEKString vekXMLEscape(const VEKString& text);
//! The text with &amp; then &quot; &apos; &lt; &gt; turned back into characters, in that order.
VEKString vekXMLUnescape(const VEKString& text);
//! Repairs bare & < > inside double-quoted attribute values of start tags, in place (entities and
//! character references stay as they are): 0, or -2 when
//! a value's closing quote is missing (repairs made before stay).
short vekXMLCheckAttributeValues(VEKString& text);

//! The canonical stored form of an attribute text: every & < > ' " as its entity.
VEKString vekXMLStoreText(const VEKString& text);
//! The value of a stored text: each of the five entities decoded once, all else kept.
VEKString vekXMLLoadText(const VEKString& stored);
