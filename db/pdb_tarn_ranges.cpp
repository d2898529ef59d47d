// Partition ranges on the host edition: the partitions of a partitioned table are split over
// several readers, and the limit keys that bound one reader's range become range conditions on
// the columns of the partitioning index. Limit keys are read off the catalog's limit-key texts.
#include <string>

#include "db/pdb_tarn.h"

namespace {

const char* const kTarnRangesClass = "VEKPDbTarn";

bool isQuotedType(int t) {
  return t == VEK_PDB_CHARACTER || t == VEK_PDB_DATE || t == VEK_PDB_GRAPHIC || t == VEK_PDB_TIME ||
         t == VEK_PDB_TIMESTAMP || t == VEK_PDB_VARCHAR || t == VEK_PDB_VARGRAPHIC;
}

// Position just after the quoted literal that opens text (a doubled quote does not close it).
size_t literalEnd(const std::string& text) {
  size_t i = 1;
  while (i < text.size()) {
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos)
    return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

void VEKPDbTarn::partitionRange(int g, int n, int b, int& first, int& last) {
  int h = g / n;
  int r = g % n;
  int count = b < r ? h + 1 : h;
  last = b < r ? (b + 1) * (h + 1) : r + h * (b + 1);
  first = last - count + 1;
  if (first > last || first == 0 || last == 0)
    first = last = 0;
}

short VEKPDbTarn::getParallelWhereClause(const VEKPDbTableInfo& tbl, const VEKString&, const VEKString& currentWhere,
                                         int partCount, int partIndex, VEKString& clause) {
  clause = VEKString();
  if (!tbl.isPartitioned || partCount <= 0)
    return traceReturn(kTarnRangesClass, "getParallelWhereClause", 0);
  clause = currentWhere.empty() ? " WHERE " : " AND ";
  VEKPDbIndexDef key;
  short rc = getPartitioningKey(tbl, key, 0);
  if (rc < 0 || key.partitionCount < 1)
    return traceReturn(kTarnRangesClass, "getParallelWhereClause", raise(4800, tbl.schema.c_str(), tbl.name.c_str()));
  int m = 0;
  int l = 0;
  partitionRange(key.partitionCount, partCount, partIndex, m, l);
  trace(kTarnRangesClass, "getParallelWhereClause", " Low Partition: " + VEKString::fromInt(m));
  trace(kTarnRangesClass, "getParallelWhereClause", " High Partition: " + VEKString::fromInt(l));
  bool haveLow = false;
  bool haveHigh = l == key.partitionCount;
  VEKString lowKey;
  VEKString highKey;
  for (const VEKPDbPartition& p : key.partitions) {
    if (!haveLow && p.partitionNumber == m - 1) {
      lowKey = p.limitKey;
      haveLow = true;
    }
    if (!haveHigh && p.partitionNumber == l) {
      highKey = p.limitKey;
      haveHigh = true;
    }
    if (haveLow && haveHigh)
      break;
  }
  bool upper = haveHigh && l != key.partitionCount;
  VEKString low;
  VEKString high;
  rc = prepareWhereClause(tbl, key, haveLow ? lowKey : VEKString(), upper ? highKey : VEKString(), low, high);
  trace(kTarnRangesClass, "getParallelWhereClause", " Low Where Clause: " + low);
  trace(kTarnRangesClass, "getParallelWhereClause", " High Where Clause: " + high);
  if (m == 0)
    clause += " (  1 = 0  ) "; // a reader without partitions reads nothing
  else if (haveLow && !low.empty())
    clause += upper && !high.empty() ? " ((" + low + ") AND (" + high + " )) " : " (" + low + " ) ";
  else if (upper && !high.empty())
    clause += " (" + high + " ) ";
  else
    clause = VEKString(); // one reader for every partition: no restriction at all
  trace(kTarnRangesClass, "getParallelWhereClause", " Parallel where clause: " + clause);
  return traceReturn(kTarnRangesClass, "getParallelWhereClause", rc);
}

short VEKPDbTarn::prepareWhereClause(const VEKPDbTableInfo& tbl, const VEKPDbIndexDef& key, const VEKString& lowKey,
                                     const VEKString& highKey, VEKString& low, VEKString& high) {
  low = VEKString();
  high = VEKString();
  short rc = 0;
  const std::vector<VEKPDbKeyColumn>& columns = key.columns;
  auto asc = [](const VEKPDbKeyColumn& c) { return c.order != "DESC"; };
  bool comma = std::string(lowKey.c_str()).find(',') != std::string::npos ||
               std::string(highKey.c_str()).find(',') != std::string::npos;
  if (columns.size() > 1 && comma) {
    std::vector<VEKPDbColumnDef> defs;
    rc = getColumnDefs(defs, tbl.name, tbl.schema, 0);
    if (rc < 0)
      return traceReturn(kTarnRangesClass, "prepareWhereClause", rc);
    // The values of a limit key, one per key column in order; a key may name fewer values than the
    // key has columns (the rest then counts as its highest value).
    std::vector<const VEKPDbColumnDef*> columnDefs;
    for (const VEKPDbKeyColumn& c : columns) {
      const VEKPDbColumnDef* def = nullptr;
      for (const VEKPDbColumnDef& d : defs)
        if (d.name == c.columnName)
          def = &d;
      if (def == nullptr)
        rc = raise(4773, c.columnName.c_str(), tbl.schema.c_str(), tbl.name.c_str());
      columnDefs.push_back(def);
    }
    auto limitValues = [&](const VEKString& keyText) {
      std::vector<VEKString> values;
      VEKString text = keyText;
      for (const VEKPDbColumnDef* def : columnDefs) {
        VEKString value;
        if (def == nullptr || text.empty())
          break;
        getNextLimitKey(*def, text, value);
        if (value.empty())
          break;
        values.push_back(value);
      }
      return values;
    };
    // Rows of a partition lie between two limit keys in the order of the whole key, so the conditions
    // compare the key columns as one tuple: (c1 > v1) OR (c1 = v1 AND c2 > v2) OR ..., the last term
    // strict for the lower limit and inclusive for the upper one. Comparing each column on its own
    // would drop every row whose later columns fall outside the limits' own values.
    auto tupleCondition = [&](const std::vector<VEKString>& values, bool lower) {
      VEKString condition;
      for (size_t j = 0; j < values.size(); ++j) {
        VEKString term;
        for (size_t k = 0; k < j; ++k)
          term += (k > 0 ? " AND (" : "(") + columns[k].columnName + "=" + values[k] + ")";
        bool ascending = asc(columns[j]);
        bool last = j + 1 == values.size();
        const char* op = lower ? (ascending ? ">" : "<") : (ascending ? (last ? "<=" : "<") : (last ? ">=" : ">"));
        term += (j > 0 ? " AND (" : "(") + columns[j].columnName + op + values[j] + ")";
        condition += (j > 0 ? " OR (" : " (") + term + ")";
      }
      return condition;
    };
    if (rc >= 0) {
      low = tupleCondition(limitValues(lowKey), true);
      high = tupleCondition(limitValues(highKey), false);
    }
  } else if (!columns.empty()) {
    VEKPDbColumnDef def;
    const VEKString& n = columns[0].columnName;
    rc = getColumnDef(def, n, tbl.name, tbl.schema, 0);
    if (rc < 0)
      return traceReturn(kTarnRangesClass, "prepareWhereClause", rc);
    VEKString lowText = lowKey;
    VEKString highText = highKey;
    VEKString vl;
    VEKString vh;
    getNextLimitKey(def, lowText, vl);
    getNextLimitKey(def, highText, vh);
    if (!lowKey.empty())
      low = n + (asc(columns[0]) ? ">" : "<") + vl;
    if (!highKey.empty())
      high = n + (asc(columns[0]) ? "<=" : ">=") + vh;
  }
  trace(kTarnRangesClass, "prepareWhereClause", " Low Where Clause: " + low);
  trace(kTarnRangesClass, "prepareWhereClause", " High Where Clause: " + high);
  return traceReturn(kTarnRangesClass, "prepareWhereClause", rc);
}

short VEKPDbTarn::getNextLimitKey(const VEKPDbColumnDef& column, VEKString& keyText, VEKString& value) {
  value = VEKString();
  std::string text = keyText.c_str();
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  keyText = VEKString(text.c_str());
  if (text.empty())
    return traceReturn(kTarnRangesClass, "getNextLimitKey", 0);
  const int t = column.typeIndex;
  bool quote = false;
  size_t end = std::string::npos;
  size_t comma = text.find(',');
  if (comma == std::string::npos) {
    end = text.size();
    quote = isQuotedType(t) && text[0] != '\'';
  } else if (isQuotedType(t)) {
    if (text[0] == '\'')
      end = text.find(',', literalEnd(text));
    else {
      end = comma;
      quote = true;
    }
    if (end == std::string::npos)
      end = text.size();
  } else if (t == VEK_PDB_DECIMAL) {
    size_t period = text.find('.');
    if (period == std::string::npos || comma < period) {
      size_t second = text.find(',', comma + 1);
      end = second == std::string::npos ? comma : second;
    } else {
      end = comma;
    }
  } else if (t == VEK_PDB_DOUBLE || t == VEK_PDB_FLOAT || t == VEK_PDB_REAL) {
    size_t e = text.find_first_of("Ee");
    if (e == std::string::npos)
      end = comma;
    else {
      end = text.find(',', e);
      if (end == std::string::npos)
        end = e;
    }
  } else if (t == VEK_PDB_INTEGER || t == VEK_PDB_SMALLINT) {
    end = comma;
  } else {
    return traceReturn(kTarnRangesClass, "getNextLimitKey", 0);
  }
  std::string v = text.substr(0, end);
  keyText = VEKString(end < text.size() ? text.substr(end + 1).c_str() : "");
  value = quote ? quoteLiteral(VEKString(trimmed(v).c_str()), 0) : VEKString(v.c_str());
  return traceReturn(kTarnRangesClass, "getNextLimitKey", 0);
}
