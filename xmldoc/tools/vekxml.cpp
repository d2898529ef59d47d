// vekxml: reads a settings, task or data document file the way the document users do (repair, parse,
// messages 1180 to 1184) and prints the parse status, the document's completeness, whether it holds
// dangling references, the element the parser skipped and the document as the system writes it.
// The file's bytes are read in the thread's code page (UTF-8 unless --codepage names another one).
// Usage: vekxml [--codepage NAME] <file>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "common/call_id.h"
#include "common/call_type.h"
#include "common/message.h"
#include "common/string.h"
#include "xmldoc/data_mining.h"

namespace {

int usage() {
  std::cerr << "usage: vekxml [--codepage NAME] <file>\n";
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
    else if (options.file.empty() && arg.rfind("--", 0) != 0)
      options.file = arg;
    else
      return false;
  }
  return !options.file.empty();
}

// The whole file, byte for byte; false when it cannot be read. Only a regular file is read: a
// directory fails its first read, and a pipe or device could block or never end.
bool readFile(const std::string& path, std::string& bytes) {
  struct stat s;
  if (::stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !in.bad();
}

// The message raised while reading, as its severity letter, number and text.
void printLastMessage() {
  long number = VEKMsg::getLastMessageNumber();
  if (number == 0)
    return;
  VEKString arg1 = VEKMsg::getLastMessageArg1();
  VEKString text = VEKMsg::getFullMessage(number, VEKMsg::getLastErrorType(),
                                          arg1.empty() ? nullptr : arg1.c_str());
  std::cerr << std::string(text.c_str(), text.length()) << "\n";
}

void printDocument(VEKXMLDataMining& doc) {
  VEKString skipped = doc.getContext()->getParser()->getSkipHandler().getElementName();
  std::cout << "valid: " << doc.isValid() << "\n"
            << "dangling references: " << doc.hasDanglingReferences() << "\n"
            << "skipped element: " << (skipped.empty() ? std::string("none") : std::string(skipped.c_str()))
            << "\n";
  VEKString out;
  doc.toXML(out);
  std::cout << std::string(out.c_str(), out.length()) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArguments(argc, argv, options))
    return usage();
  if (VEKString::setDefaultConverter(VEKString(options.codePage.c_str())) != 0) {
    std::cerr << "vekxml: unknown code page " << options.codePage << "\n";
    return 2;
  }
  std::string bytes;
  if (!readFile(options.file, bytes)) {
    std::cerr << "vekxml: cannot read " << options.file << "\n";
    return 2;
  }
  VEKMsg::init(VEK_CALLTYPE_CONSOLE, "vekxml", VEKCallId(), nullptr, "NONE", nullptr, nullptr,
               &VEKString::getDefaultConverter(), nullptr);
  VEKMsg::resetMessage();

  VEKXMLDataMining doc;
  short rc = vekXMLReadDocument(doc, VEKString(bytes.data(), static_cast<unsigned>(bytes.size())), nullptr);
  std::cout << "status: " << rc << "\n";
  printLastMessage();
  if (rc >= 0)
    printDocument(doc);
  VEKMsg::exit();
  return VEKMsg::rcToExitCode(rc);
}
