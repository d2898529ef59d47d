// One header scan of a PMML document held in memory, through the system's hardened SAX2 reader.
#include "results/model/pmml_header_scan.h"

#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "xmldoc/hardened_xml.h"

using namespace xercesc;

short vekScanPMMLHeader(VEKPMMLHeaderScanner& scanner, const uint8_t* bytes, size_t length, const char* encoding) {
  // Memory that runs out anywhere in the scan (the start of the XML library, the reader, the parse)
  // ends it with status -3: the document is not at fault, and is not told as one that cannot be parsed.
  try {
    vekXMLInitialize();
    VEKXMLSAXReader reader(scanner, &scanner, nullptr, VEKXMLDoctype::AcceptWithoutExternal);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes), length, "", false);
    source.setCopyBufToStream(false); // the text outlives the scan: no copy of it
    if (encoding != nullptr) {
      XMLCh* name = XMLString::transcode(encoding);
      source.setEncoding(name);
      XMLString::release(&name);
    }
    // A fatal error reaches the scanner first, which sets the status; anything the reader throws
    // without telling the scanner ends the scan the same way.
    try {
      reader.parse(source);
    } catch (const SAXException& e) {
      scanner.noteFailure(e.getMessage(), 0, 0);
      scanner.info.status = -1;
    } catch (const XMLException& e) {
      scanner.noteFailure(e.getMessage(), 0, 0);
      scanner.info.status = -1;
    }
  } catch (const OutOfMemoryException&) {
    scanner.info.status = -3;
  } catch (const std::bad_alloc&) {
    scanner.info.status = -3;
  }
  return static_cast<short>(scanner.info.status);
}
