// vek_spgetMiningData: describes the columns of one table or view as a mining-data document, from the
// catalog description alone (no row is read). It returns -1 on every path that ends without a result
// except a null table name, and 0 otherwise; failures reach the caller as SQLSTATE and message.
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/array.h"
#include "common/component.h"
#include "common/database_descr.h"
#include "db/records/orx_cursor.h"
#include "engine/stp_frame.h"
#include "engine/stp_manager.h"
#include "engine/stp_trace.h"
#include "platform/orx/sqludf.h"
#include "xmldoc/escape.h"

namespace {

constexpr VEK_Component kDescribeComponent = VEK_COMP_MODELING;
// Room of the result: a document must be shorter, so that it fits with its terminating zero byte.
constexpr unsigned kResultRoom = 153600;

// An attribute in the document's one form: a blank, the name, "=" and the quoted value.
VEKString attribute(const char* name, const VEKString& value) {
  return VEKString(" ") + name + "=\"" + value + "\"";
}

// The mining-data document of the cursor's fields; the names as the argument gave them.
VEKString miningDataDocument(const VEKORXDataCursorCS& cursor, const VEKString& schema, const VEKString& table) {
  VEKString tableName = schema.empty() ? vekXMLStoreText(table) : vekXMLStoreText(schema) + "." + vekXMLStoreText(table);
  VEKString document = VEKString("<DataMining") + attribute("type", "DM_MiningData") + "><MiningData" +
                       attribute("tableName", tableName) + ">";
  std::unique_ptr<VEKArray<VEKField*>> fields(cursor.getAllFields());
  for (long i = 0; fields && i < fields->getCount(); ++i) {
    const VEKField* field = fields->get(i);
    const VEKFieldDescr* descr = field->getFieldDescr();
    const char* typeName = descr != nullptr && descr->getColumnTypeName() != nullptr ? descr->getColumnTypeName() : "";
    // The type name is the catalog's own word; it needs no escaping.
    document += VEKString("<Column") + attribute("name", vekXMLStoreText(field->getName())) +
                attribute("alias", vekXMLStoreText(field->getAlias())) + attribute("sqlType", typeName) + "/>";
  }
  document += "</MiningData></DataMining>";
  return document;
}

} // namespace

//! (table name, result document): the mining-data document of the table's columns.
VEK_STP_EXPORT int32_t vek_spgetMiningData(const char* tableName, sqludf_lob* result, int16_t* indicators,
                                           char* sqlState, char*, char*, char* msgText, void* dbinfo) {
  int32_t returned = 0;
  VEKStpFrame frame("vek_spgetMiningData", dbinfo, sqlState, msgText);
  const bool completed = frame.run([&] {
    vekStpTrace(2, "Entering vek_spgetMiningData");
    indicators[1] = -1;
    short rc = 0;
    VEKStpManager manager(rc, VEK_CALLTYPE_ROUTINE, "DM_getMiningData", VEKStpFrame::locale(), frame.codePage(),
                          VEKCallId(), sqlState, msgText, 1);
    if (rc < 0) {
      vekStpTrace(2, "Cannot create store procedure manager");
      // A call without its result must not read as a success: the caller gets what the manager's
      // status object holds (the out-of-memory report when it has none).
      manager.reportSQLError();
      returned = -1;
      return;
    }
    const bool nullName = indicators[0] < 0 || tableName == nullptr;
    if (nullName)
      vekStpTrace(4, "Null value found at parameter 0");
    if (vekStpTraceActive(4)) {
      vekStpTrace(4, VEKString("CCSID    : ") + VEKString::fromInt(static_cast<long>(frame.ccsid())));
      vekStpTrace(4, VEKString("TableName: ") + (nullName ? "NULL" : tableName));
    }
    if (nullName) {
      manager.raiseSQLError(-2, kDescribeComponent, 5400);
      return;
    }
    if (vekStpTraceActive(4))
      vekStpTrace(4, VEKString("Searching the columns of table ") + tableName + " ...");
    VEKORXDatabaseDescrCS* descriptor = manager.getDatabaseDescr(rc);
    VEKString schema, table;
    vekSplitQualifiedName(tableName, schema, table);
    VEKString cursorName("temporary");
    VEKORXDataCursorCS cursor(rc, cursorName, descriptor, schema, table, nullptr, nullptr, VEK_CT_0);
    manager.synchronizeWithKernelError();
    if (rc < 0) {
      if (vekStpTraceActive(4))
        vekStpTrace(4, VEKString("Cannot use table ") + tableName + "...");
      manager.reportSQLError();
      returned = -1;
      return;
    }
    const VEKString document = miningDataDocument(cursor, schema, table);
    const unsigned length = document.length();
    if (vekStpTraceActive(4))
      vekStpTrace(4, VEKString::fromInt(static_cast<long>(length)) + " bytes: " + document);
    if (length >= kResultRoom) {
      manager.raiseSQLError(-2, kDescribeComponent, 5000, VEKString::fromInt(static_cast<long>(length)).c_str(),
                            VEKString::fromInt(static_cast<long>(kResultRoom)).c_str());
      returned = -1;
      return;
    }
    std::memcpy(result->data, document.c_str(), length + 1);
    result->length = length;
    indicators[1] = 0;
  });
  if (!completed)
    return -1;
  if (returned == 0)
    frame.leave(2);
  return returned;
}
