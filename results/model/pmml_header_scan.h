// One header scan of a PMML document held in memory: the hardened SAX2 reader of the system, with
// the scanner as content and error handler. A DOCTYPE naming a DTD is accepted (other tools write
// one) but the DTD is never loaded, and no external entity is ever resolved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "results/model/pmml_header_scanner.h"

//! Scans length bytes of a PMML document into scanner.info. encoding, when not null, names the
//! encoding of the bytes and overrides the document's declaration (stored PMML is always parsed as
//! "UTF-16BE"); null lets the parser detect it. Returns the record's status (-1: the document could
//! not be parsed to its end; -3: memory ran out, in the scanner, the reader or the XML library's start).
short vekScanPMMLHeader(VEKPMMLHeaderScanner& scanner, const uint8_t* bytes, size_t length, const char* encoding);
