// vekdbsetup enables a database: the schema VEKMX with the types, functions, methods and procedures of what is installed beside it.
#include <iostream>

#include "tools/tool_program.h"

int main(int argc, char** argv) {
  return vekRunToolProgram(vekEnableProgram(), argc, argv, std::cout, std::cerr);
}
