// The error handler of the document layer's parse: it records warnings, recoverable errors and fatal
// errors and reports the two kinds of errors as message 2497 (a warning for recoverable errors, an
// error for fatal ones) with the failing entity's system id, line, column and the parser's text.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

#include "results/model/dom_document.h"

class VEKDOMErrorHandler : public xercesc::ErrorHandler {
public:
  //! Flags 0, an empty context.
  VEKDOMErrorHandler() = default;
  //! Flags 0; texts converted through the context's converter.
  explicit VEKDOMErrorHandler(const VEKLangContext& context);

  //! Sets the warning flag only.
  void warning(const xercesc::SAXParseException& e) override;
  //! Sets the error flag; message 2497 at severity 1.
  void error(const xercesc::SAXParseException& e) override;
  //! Sets the fatal-error flag; message 2497 at severity -2.
  void fatalError(const xercesc::SAXParseException& e) override;
  //! Does nothing.
  void resetErrors() override {}

  //! 1 when a warning was seen.
  int getSawWarning() const { return sawWarning; }
  //! 1 when a recoverable error was seen.
  int getSawError() const { return sawError; }
  //! 1 when a fatal error was seen.
  int getSawFatalError() const { return sawFatalError; }
  //! 1 when an error or a fatal error was seen.
  int getSawErrors() const { return sawError || sawFatalError; }

private:
  void report(short severity, const xercesc::SAXParseException& e);

  int sawWarning = 0;
  int sawError = 0;
  int sawFatalError = 0;
  VEKLangContext context;
};
