// The kind of caller a call's status object serves. It selects the rule by which a message number
// becomes the external code handed back to that caller (an SQLSTATE, or the number in five digits).
#pragma once

enum VEKCallType {
  VEK_CALLTYPE_ROUTINE = 0,    //!< stored procedures and SQL functions: SQLSTATEs 01HM0/38M00/38M01
  VEK_CALLTYPE_EXTERNAL = 1,   //!< a further caller kind with codes of its own (20100/20101/20102)
  VEK_CALLTYPE_CONSOLE = 2,    //!< the console programs: the message number in five digits
  VEK_CALLTYPE_CONVERSION = 3  //!< model (PMML) conversion: the message number in five digits
};
