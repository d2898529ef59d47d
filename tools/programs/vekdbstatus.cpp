// vekdbstatus reports what a database is enabled for (scoring, modeling) and in which registration mode.
#include <iostream>

#include "tools/tool_program.h"

int main(int argc, char** argv) {
  return vekRunToolProgram(vekCheckProgram(), argc, argv, std::cout, std::cerr);
}
