// The parse of the document layer: the system's one hardened parser over a memory block (into the
// parser's tree, or into the compact read-only tree for documents that are only read), the
// encoding chosen by the context (UTF-16BE flag, then an encoding name, else detected from the
// bytes), parser errors reported as message 2497 (recoverable ones as warnings) and the result 0, 1
// or -2. A failed parse leaves the output wrapper as it was.
#include "results/model/dom_parse.h"

#include <sys/mman.h>
#include <unistd.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/message.h"
#include "results/model/dom_compact.h"
#include "results/model/headed_model.h"
#include "xmldoc/hardened_xml.h"

using namespace xercesc;

VEKDOMErrorHandler::VEKDOMErrorHandler(const VEKLangContext& context) : context(context) {}

void VEKDOMErrorHandler::warning(const SAXParseException&) {
  sawWarning = 1;
}

void VEKDOMErrorHandler::error(const SAXParseException& e) {
  sawError = 1;
  report(1, e);
}

void VEKDOMErrorHandler::fatalError(const SAXParseException& e) {
  sawFatalError = 1;
  report(-2, e);
}

void VEKDOMErrorHandler::report(short severity, const SAXParseException& e) {
  VEKDOMDocument texts(DOM_Document(), &context);
  const XMLCh* id = e.getSystemId();
  VEKString systemId = id && *id ? texts.DOMStringToVEKString(id) : VEKString("0");
  VEKString line = VEKString::fromNumber(static_cast<unsigned long>(e.getLineNumber()));
  VEKString column = VEKString::fromNumber(static_cast<unsigned long>(e.getColumnNumber()));
  VEKString message = texts.DOMStringToVEKString(e.getMessage());
  VEKMsg::exception(severity, VEK_COMP_DACC, 2497, systemId.c_str(), line.c_str(), column.c_str(),
                    message.c_str());
}

namespace {

// The in-memory source has no system id of its own: its messages name "0" as the failing entity.
const char* const kSourceId = "";

// A block handed over for one parse (a stored model's text, in UTF-16 twice the size of most
// documents) is read once from front to back: the pages the parser has read are given back to the
// system as it goes, so that the text and the tree made of it are never both whole in memory. Only
// whole pages inside the block go (the allocator's own words at either end stay), and only in steps
// of kGiveBackStep bytes, so that a small document makes no extra calls.
class OneParseStream : public BinInputStream {
public:
  OneParseStream(const XMLByte* bytes, XMLSize_t length)
      : bytes(bytes), length(length), page(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE))),
        givenBack(roundUp(reinterpret_cast<uintptr_t>(bytes))) {}
  XMLFilePos curPos() const override { return read; }
  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    const XMLSize_t n = std::min(maxToRead, length - read);
    std::memcpy(toFill, bytes + read, n);
    read += n;
    const uintptr_t upTo = reinterpret_cast<uintptr_t>(bytes + read) / page * page;
    if (upTo >= givenBack + kGiveBackStep) {
      // The contents of those pages are gone after this; nothing reads them again.
      madvise(reinterpret_cast<void*>(givenBack), upTo - givenBack, MADV_DONTNEED);
      givenBack = upTo;
    }
    return n;
  }
  const XMLCh* getContentType() const override { return nullptr; }

private:
  static constexpr uintptr_t kGiveBackStep = 256 * 1024;
  uintptr_t roundUp(uintptr_t at) const { return (at + page - 1) / page * page; }

  const XMLByte* bytes;
  XMLSize_t length;
  uintptr_t page;
  uintptr_t givenBack;  // pages below this address are given back
  XMLSize_t read = 0;
};

class OneParseSource : public InputSource {
public:
  OneParseSource(const XMLByte* bytes, XMLSize_t length, const char* id)
      : InputSource(id), bytes(bytes), length(length) {}
  BinInputStream* makeStream() const override { return new OneParseStream(bytes, length); }

private:
  const XMLByte* bytes;
  XMLSize_t length;
};

// Calls a block's release once the parse is over, however it ends: a block handed over for one parse
// may have lost what the parser read, and its owner makes the text anew if it needs it again.
class ReleaseAtEnd {
public:
  explicit ReleaseAtEnd(const VEKDMemData& block) : block(block) {}
  ReleaseAtEnd(const ReleaseAtEnd&) = delete;
  ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;
  ~ReleaseAtEnd() { now(); }
  void now() {
    if (block.release != nullptr && !done)
      block.release(block.releaseOwner);
    done = true;
  }

private:
  const VEKDMemData& block;
  bool done = false;
};

short reportXMLException(long number, const XMLException& e) {
  VEKString text(VEKUTF16ptr(e.getMessage()), VEKString::getDefaultConverter());
  return VEKMsg::exception(-2, VEK_COMP_DACC, number, text.c_str());
}

} // namespace

short VEKDOMDocument::parseDocument(VEKDMemData const& buffer, int validate, const VEKLangContext* context,
                                    VEKDOMDocument& out) {
  // PMML of other tools names a public DTD: accepted, never loaded. Validation would need that DTD,
  // so `validate` asks for nothing the hardened parser could do.
  (void)validate;
  return parseInto(buffer, context, false, out);
}

short VEKDOMDocument::parseDocumentReadOnly(VEKDMemData const& buffer, const VEKLangContext* context,
                                            VEKDOMDocument& out) {
  return parseInto(buffer, context, true, out);
}

short VEKDOMDocument::parseInto(VEKDMemData const& buffer, const VEKLangContext* context, bool compact,
                                VEKDOMDocument& out) {
  try {
    vekXMLInitialize();
  } catch (const XMLException& e) {
    return reportXMLException(2496, e);
  } catch (const std::bad_alloc&) {
    return VEKMsg::exception(-2, VEK_COMP_DACC, 1003); // the XML library could not start
  }
  VEKLangContext defaults;
  const VEKLangContext& used = context ? *context : defaults;
  ReleaseAtEnd releaseAtEnd(buffer);
  try {
    VEKDOMErrorHandler handler(used);
    static const XMLByte empty[1] = {0};
    const XMLByte* bytes = buffer.data ? reinterpret_cast<const XMLByte*>(buffer.data) : empty;
    const XMLSize_t length = buffer.data && buffer.length > 0 ? static_cast<XMLSize_t>(buffer.length) : 0;
    std::unique_ptr<InputSource> madeSource;
    if (buffer.release != nullptr) {
      madeSource = std::make_unique<OneParseSource>(bytes, length, kSourceId);
    } else {
      auto memory = std::make_unique<MemBufInputSource>(bytes, length, kSourceId, false);
      // The reader streams from the caller's block, which outlives the parse: by default it would
      // first copy the whole text (for a model as large as the text's UTF-16 form).
      memory->setCopyBufToStream(false);
      madeSource = std::move(memory);
    }
    InputSource& source = *madeSource;
    if (used.isUTF16BE) {
      source.setEncoding(u"UTF-16BE");
    } else if (!used.encodingName.empty()) {
      const UChar* name = used.encodingName.asUTF16(VEKString::getDefaultConverter());
      source.setEncoding(name);
    } else if (const char* sensed = vekSensedEncoding(bytes, length)) {
      // A byte-order mark or UTF-16 bytes decide over a declaration that names another family.
      std::u16string name(sensed, sensed + std::char_traits<char>::length(sensed));
      source.setEncoding(name.c_str());
    }
    DOM_Document tree;
    if (compact) {
      tree = DOM_Document(vekCompactParse(source, handler, VEKXMLDoctype::AcceptWithoutExternal));
    } else {
      std::unique_ptr<VEKXMLDOMParser> parser = vekXMLMakeDOMParser(VEKXMLDoctype::AcceptWithoutExternal);
      parser->setErrorHandler(&handler);
      parser->parse(source);
      if (!handler.getSawFatalError())
        tree = DOM_Document(parser->adoptDocument());
    }
    short status = handler.getSawFatalError() ? -2 : (handler.getSawError() ? 1 : 0);
    if (status < 0 || tree.isNull())
      return -2;
    VEKDOMDocument parsed(tree, &used);
    const XMLCh* declared = tree.get()->getXmlEncoding();
    parsed.setEncoding(declared ? VEKString(VEKUTF16ptr(declared), VEKString::getDefaultConverter())
                                : VEKString());
    out = parsed;
    // The document holds all it read: a text handed over for one parse goes now, before the
    // reader builds its own structures from the document.
    releaseAtEnd.now();
    return status;
  } catch (const SAXException&) {
    return -2; // a refusal of the hardening: the handler has reported it as a fatal error
  } catch (const OutOfMemoryException&) {
    // The parser's own allocations; the compact tree's go through the system's allocation guard,
    // whose exception reaches the caller as any other failed allocation of the call.
    return VEKMsg::exception(-2, VEK_COMP_DACC, 1003); // a document too large for the memory left
  } catch (const XMLException& e) {
    return reportXMLException(2497, e);
  } catch (const DOMException& e) {
    VEKDOMDocument texts(DOM_Document(), &used);
    return texts.reportDOMException(e);
  }
}
