// vekxml: reads a settings, task or data document file the way the document users do (repair, parse,
// messages 1180 to 1184) and prints the parse status, the document's completeness, whether it holds
// dangling references, the element the parser skipped and the document as the system writes it.
// The file's bytes are read in the thread's code page (UTF-8 unless --codepage names another one).
// Usage: vekxml [--codepage NAME] <file>
#include <unicode/ucnv.h>

#include <iostream>
#include <new>
#include <string>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/component.h"
#include "common/message.h"
#include "common/string.h"
#include "common/whole_file.h"
#include "platform/orx/program_end.h"
#include "xmldoc/data_mining.h"

namespace {

const char* const usageText = "usage: vekxml [--codepage NAME] <file>\n";

int usage() {
  std::cerr << usageText;
  return 2;
}

struct Options {
  std::string codePage = "UTF-8";
  std::string file;
};

bool parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc)
      options.codePage = argv[++i];
    else if (options.file.empty() && arg.rfind("-", 0) != 0)
      options.file = arg;
    else
      return false;
  }
  return !options.file.empty();
}

// The last message raised while reading, as its severity letter, number and text.
void printLastMessage() {
  long number = VEKMsg::getLastMessageNumber();
  if (number == 0)
    return;
  const VEKString args[] = {VEKMsg::getLastMessageArg1(), VEKMsg::getLastMessageArg2(), VEKMsg::getLastMessageArg3()};
  auto arg = [](const VEKString& a) { return a.empty() ? nullptr : a.c_str(); };
  VEKString text = VEKMsg::getFullMessage(number, VEKMsg::getLastErrorType(), arg(args[0]), arg(args[1]),
                                          arg(args[2]));
  std::cerr << std::string(text.c_str(), text.length()) << "\n";
}

// The document as the system writes it: straight from the element tree, so a large document is held
// once more, not three times. Room for what documents usually grow to when written (empty elements get
// end tags), so the text is not copied while it grows.
std::string writtenDocument(VEKXMLDataMining& doc, size_t sizeRead) {
  std::string out;
  out.reserve(sizeRead + sizeRead / 2);
  doc.writeXML(out);
  return out;
}

void printDocument(VEKXMLDataMining& doc, const std::string& written) {
  VEKString skipped = doc.getContext()->getParser()->getSkipHandler().getElementName();
  std::cout << "valid: " << doc.isValid() << "\n"
            << "dangling references: " << doc.hasDanglingReferences() << "\n"
            << "skipped element: " << (skipped.empty() ? std::string("none") : std::string(skipped.c_str()))
            << "\n";
  std::cout.write(written.data(), static_cast<std::streamsize>(written.size())) << "\n";
}

int run(int argc, char** argv) {
  // Asked for, the usage is the answer: on standard output, with success.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usageText;
    return 0;
  }
  Options options;
  if (!parseArguments(argc, argv, options))
    return usage();
  // A converter that could not be had for want of memory is memory that ran out, not a name ICU
  // does not know.
  UErrorCode opened = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(options.codePage.c_str(), &opened);
  if (U_FAILURE(opened)) {
    ucnv_close(converter);
    if (opened == U_MEMORY_ALLOCATION_ERROR)
      throw std::bad_alloc();
    std::cerr << "vekxml: unknown code page " << options.codePage << "\n";
    return 2;
  }
  VEKString::setDefaultConverter(converter);
  // Documents, messages and names are texts of single-byte ASCII in the code page: one that writes
  // every character in two or more bytes (UTF-16, UTF-32) cannot hold them, and no document in it
  // would be read.
  if (ucnv_getMinCharSize(&VEKString::getDefaultConverter()) > 1) {
    std::cerr << "vekxml: documents cannot be read in the code page " << options.codePage
              << ": it does not write ASCII characters as single bytes\n";
    return 2;
  }
  std::string bytes;
  if (!vekReadRegularFile(options.file.c_str(), bytes)) {
    std::cerr << "vekxml: cannot read " << options.file << "\n";
    return 2;
  }
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "vekxml", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  VEKMsg::resetMessage();

  VEKXMLDataMining doc;
  // The document is read over the file's bytes (a repair copies them first) and let go of once read.
  short rc = vekXMLReadDocument(doc, VEKString::linkBuffer(bytes.data(), static_cast<unsigned>(bytes.size())),
                                nullptr);
  const size_t sizeRead = bytes.size();
  std::string().swap(bytes);
  // A document of which nothing was read is no document: an empty file, or one whose elements were
  // all skipped (another root, or bytes that are no text in the code page named).
  std::string written;
  if (rc >= 0) {
    written = writtenDocument(doc, sizeRead);
    bool skipped = !doc.getContext()->getParser()->getSkipHandler().getElementName().empty();
    if (sizeRead == 0 || (skipped && written == "<DataMining></DataMining>")) {
      VEKMsg::resetMessage();
      VEKMsg::exception(-2, VEK_COMP_MODELING, vekXMLParseResultMessage(-1));
      rc = -2;
    }
  }
  std::cout << "status: " << rc << "\n";
  printLastMessage();
  if (rc >= 0)
    printDocument(doc, written);
  VEKMsg::exit();
  return VEKMsg::rcToExitCode(rc);
}

// A failure nothing reports otherwise (memory that runs out) ends with its line and exit code 2 too.
constexpr orx::ProgramEnd kEnd{"vekxml: cannot go on: there is not enough memory\n", "vekxml: cannot go on: ", 2};

// Before the start-up of the libraries' static objects, so that a failure there ends as kEnd says.
__attribute__((constructor(101))) void handleTermination() { orx::endProgramOnTerminate(kEnd); }

}  // namespace

int main(int argc, char** argv) { return orx::runProgram(kEnd, run, argc, argv); }
