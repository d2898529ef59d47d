// vekdbremove disables a database: removes what vekdbsetup created.
#include <iostream>

#include "tools/tool_program.h"

int main(int argc, char** argv) {
  return vekRunToolProgram(vekDisableProgram(), argc, argv, std::cout, std::cerr);
}
