// Result-type sniffing: the kind of a stored result from its first characters, without parsing it
// (a result text file by its type line, a statistics text by its fixed first line, a PMML document
// by its XML declaration), and the reader of the additional model data that the scoring libraries
// keep as a CDATA section inside an X-VEKCheckSection element of a PMML document.
#pragma once

#include <iosfwd>

class VEKDOMDocument;

class VEKDResTypeCheck {
public:
  //! The most characters the stream constructor reads.
  static constexpr long STREAM_PEEK_LENGTH = 999;
  //! The first line of a statistics text of the statistics engine.
  static const char* const STATISTICS_HEADER;

  //! kind = analyse(text, length); a negative length: text is NUL-terminated.
  VEKDResTypeCheck(const char* text, long length);
  //! Reads (and consumes) at most 999 characters of the stream, up to a NUL, then analyses them.
  explicit VEKDResTypeCheck(std::istream& in);

  //! Sets the kind of a text: 0 nothing recognised, 1 to 9 result text kinds, 10 an XML document.
  //! The text is never read beyond length characters (nor beyond its NUL when length < 0).
  void analyse(const char* text, long length);
  //! The kind of a result type code; 0 for a code no kind covers.
  static long kindOfResultType(long type);

  //! The kind found.
  long kind = 0;
};

//! The text of the document's first X-VEKCheckSection element (its CDATA section) as a new C text
//! in the document's code page (delete[] it); null when there is no such element or it has no
//! text child.
char* vekGetCheckSectionText(const VEKDOMDocument& document);
