// The table of the embedded ORX's own call-level functions.
#include "tools/cli_port.h"

const VEKCliPort& vekOrxCliPort() {
  static const VEKCliPort port = {SQLAllocHandle, SQLFreeHandle,  SQLConnect,    SQLSetConnectAttr,
                                  SQLGetInfo,     SQLDisconnect,  SQLEndTran,    SQLGetDiagRec,
                                  SQLExecDirect,  SQLFetch,       SQLGetData,    SQLBindCol};
  return port;
}
