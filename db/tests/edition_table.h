// The client-server editions the tests drive: the class the factory must pick and the DBMS name and
// release text with which the server reports that edition.
#pragma once

namespace db_test {

struct Edition {
  const char* className;
  const char* dbmsName;
  const char* release;
};

inline constexpr Edition kEditions[] = {
    {"VEKPDbSerialV1", "ORX/LINUX", "01.01.0000"},       {"VEKPDbSerialV2", "ORX/LINUX", "02.01.0000"},
    {"VEKPDbServerV5", "ORX/LINUX", "05.01.0000"},       {"VEKPDbServerV52", "ORX/LINUX", "05.02.0000"},
    {"VEKPDbServerV6", "ORX/LINUX", "08.02.0000"},       {"VEKPDbPartitionedV12", "ORX/PARTITN", "01.02.0000"},
    {"VEKPDbPartitionedV11", "ORX/PARTITN", "02.01.0000"},
};

} // namespace db_test
