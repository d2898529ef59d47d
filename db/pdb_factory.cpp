// The edition factory: the partitioned edition by its exact DBMS name, the host edition by the
// product name alone, every other server by the version and release of its release text.
#include "db/pdb_factory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/message.h"
#include "db/database_descr_cs.h"
#include "db/pdb_editions.h"
#include "db/pdb_tarn.h"
#include "db/table_descr.h"

const char* const VEK_PDB_PARTITIONED_DBMS_NAME = "ORX/PARTITN";
const char* const VEK_PDB_HOST_DBMS_NAME = "ORX";

namespace {

// The number in the two characters at offset of the release text; 0 when they are not there.
int releaseNumber(const char* release, size_t offset) {
  if (release == nullptr || std::strlen(release) < offset + 2)
    return 0;
  return std::atoi(std::string(release + offset, 2).c_str());
}

template <typename Edition> VEKPDbManager* make(SQLHENV henv, SQLHDBC hdbc) {
  return new (std::nothrow) Edition(henv, hdbc);
}

} // namespace

VEKPDbManager* vekNewPDbManager(const char* dbmsName, const char* release, SQLHENV henv, SQLHDBC hdbc) {
  const std::string name = dbmsName != nullptr ? dbmsName : "";
  const int version = releaseNumber(release, 0);
  const int minor = releaseNumber(release, 3);
  if (name == VEK_PDB_PARTITIONED_DBMS_NAME)
    return version == 1 && minor == 2 ? make<VEKPDbPartitionedV12>(henv, hdbc) : make<VEKPDbPartitionedV11>(henv, hdbc);
  if (name == VEK_PDB_HOST_DBMS_NAME)
    return make<VEKPDbTarn>(henv, hdbc);
  switch (version) {
  case 1:
    return make<VEKPDbSerialV1>(henv, hdbc);
  case 2:
    return make<VEKPDbSerialV2>(henv, hdbc);
  case 5:
    return minor == 2 ? make<VEKPDbServerV52>(henv, hdbc) : make<VEKPDbServerV5>(henv, hdbc);
  default:
    return make<VEKPDbServerV6>(henv, hdbc);
  }
}

int VEKORXTableDescrCS::initPDbManager(VEKORXDatabaseDescrCS* connection) {
  delete ivPDbManager;
  ivPDbManager = nullptr;
  if (connection == nullptr)
    return 0;
  ivPDbManager = vekNewPDbManager(connection->getDbmsName(), connection->getDbmsVersion(), connection->getHenv(),
                                  connection->getHdbc());
  if (ivPDbManager == nullptr) {
    VEKMsg::trace(VEK_COMP_DACC, 1, 2099, "VEKORXTableDescrCS::initPDbManager: no edition manager was created.");
    return 0;
  }
  std::string text = "VEKORXTableDescrCS::initPDbManager: ";
  text += ivPDbManager->getDebugInfo().c_str();
  VEKMsg::trace(VEK_COMP_DACC, 1, 2099, text.c_str());
  return 1;
}
