// The edition factory: the edition manager for what the server reported about itself at connect
// time (its DBMS name and release text "VV.RR.MMMM").
#pragma once

#include "db/pdb_manager.h"

//! The DBMS name that the partitioned (parallel) edition reports (11 characters).
extern const char* const VEK_PDB_PARTITIONED_DBMS_NAME;
//! The DBMS name that the host edition reports (the product name alone).
extern const char* const VEK_PDB_HOST_DBMS_NAME;

//! A new manager (owned by the caller) for the edition that dbmsName and release name, on the
//! connection's handles; null when it cannot be made (the host edition's manager is not available
//! yet: message 4799).
VEKPDbManager* vekNewPDbManager(const char* dbmsName, const char* release, SQLHENV henv, SQLHDBC hdbc);
