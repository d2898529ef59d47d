// The logical-data-specification functions: add, remove, type and describe the fields of a
// specification, compare two specifications, and keep its name mappings, taxonomies and category maps.
// Every entry is one line over a generic body per argument layout; the value class makes every check.
// Three entries trace their input, the status after parsing and their output; the others trace nothing.
#include <cstdint>

#include "settings/entry.h"
#include "settings/steps.h"
#include "xmldoc/dm_logical_data_spec.h"

namespace {

using Spec = VEKDMLogicalDataSpec;

//! The trace lines of an entry that traces (all null for the others).
struct Traces {
  const char* nullInput = nullptr;  //!< the "returns the subject" path, followed by the result
  const char* in = nullptr;         //!< followed by the subject document
  const char* parsed = nullptr;     //!< followed by the status after parsing
  const char* out = nullptr;        //!< followed by the result
};

constexpr Traces kNoTraces{};
constexpr Traces kAddFieldTraces{"udf_addDataSpecFld: NULL input, xmlOut=", "udf_addDataSpecFld: xmlIn=",
                                 "udf_addDataSpecFld: rc after parse = ", "udf_addDataSpecFld: xmlOut="};
constexpr Traces kSetTypeTraces{"udf_setFieldType: fieldName NULL, xmlOut=", "udf_setFieldType: xmlIn =",
                                "udf_setFieldType: rc after parse = ", "udf_setFieldType: xmlOut="};
constexpr Traces kGetTypeTraces{nullptr, "udf_getFieldType: xmlIn=", "udf_getFieldType: rc after parse = ",
                                "udf_getFieldType: *pOut="};

// The steps on the subject with parse traced between them: body(spec) reports its own status.
template <class Body>
short onSpec(VEKSettingsCall& c, const VEKString& doc, const Traces& t, Body body) {
  if (t.in != nullptr)
    VEKSettingsCall::trace(t.in, doc);
  return vekSettingsSteps<Spec>(c, doc, false, [&](Spec& spec) {
    short rc = spec.parse();
    if (t.parsed != nullptr)
      VEKSettingsCall::trace(t.parsed, rc);
    rc = c.report(rc, spec);
    return rc < 0 ? rc : body(spec);
  });
}

// A change: change(spec) is the method's status; the rebuilt document is the result.
template <class Change>
void changeSpec(VEKSettingsCall& c, const VEKString& doc, sqludf_lob* result, const Traces& t, Change change) {
  VEKString out;
  short rc = onSpec(c, doc, t, [&](Spec& spec) {
    short status = c.report(change(spec), spec);
    if (status >= 0) {
      out = spec.buildXml(status);
      c.report(status, spec);
    }
    return status;
  });
  if (rc < 0)
    return;
  const bool fits = out.length() <= result->length;
  c.putDocument(out, result);
  if (fits && t.out != nullptr)
    VEKSettingsCall::trace(t.out, out);
}

// A reading: get(spec, property, nullFlag) is the method's status; put(property) writes the result
// unless the null flag came back negative (the property is absent).
template <class T, class Get, class Put>
void readSpec(VEKSettingsCall& c, const VEKString& doc, const Traces& t, Get get, Put put) {
  T property{};
  long nullFlag = 0;
  short rc = onSpec(c, doc, t, [&](Spec& spec) { return c.report(get(spec, property, nullFlag), spec); });
  if (rc >= 0 && nullFlag >= 0)
    put(property);
}

// The path of a null argument that returns the subject unchanged, without reading it.
void returnSubject(VEKSettingsCall& c, const sqludf_lob* subject, const int16_t* ind, const int16_t* ind2,
                   sqludf_lob* result, const Traces& t) {
  c.putSubject(subject, ind, ind2, result);
  if (t.nullInput != nullptr)
    VEKSettingsCall::trace(t.nullInput, VEKSettingsCall::document(subject, ind, ind2));
}

// The output trace of a reading: only a number that was written is traced.
void traceOut(const Traces& t, long value, int16_t resultInd) {
  if (t.out != nullptr && resultInd == 0)
    VEKSettingsCall::trace(t.out, value);
}
void traceOut(const Traces&, const VEKString&, int16_t) {}
void traceOut(const Traces&, double, int16_t) {}

// A result of a reading, by its C type.
void put(VEKSettingsCall& c, const VEKString& text, char* result) { c.putText(text, result, kVEKNameLimit); }
void put(VEKSettingsCall& c, long value, int32_t* result) { c.putNumber(static_cast<int32_t>(value), result); }
void put(VEKSettingsCall& c, long value, int16_t* result) { c.putNumber(static_cast<int16_t>(value), result); }
void put(VEKSettingsCall& c, double value, double* result) { c.putNumber(value, result); }

// The property type a reading fills for a result of C type R.
template <class R> struct PropertyOf { using type = long; };
template <> struct PropertyOf<char> { using type = VEKString; };
template <> struct PropertyOf<double> { using type = double; };

} // namespace

// The subject is always the first argument with its two indicators; the result (and for a document its
// second indicator) follows the arguments. A change whose name (or position) is null gives the subject
// back untouched, a null subject staying null; a reading with a null name or position gives null.

// A change by one name that returns the subject when the name is null.
#define VEK_LDS_CHANGE_BY_NAME(entry, method, traces)                                                                \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* name, sqludf_lob* result, int16_t* subjectInd,               \
                       int16_t* subjectInd2, int16_t* nameInd, int16_t* resultInd, int16_t* resultInd2,              \
                       VEK_TAIL) {                                                                                   \
    const Traces& t = traces;                                                                                        \
    VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);                                    \
    c.guarded([&] {                                                                                                  \
      if (*nameInd < 0)                                                                                              \
        return returnSubject(c, subject, subjectInd, subjectInd2, result, t);                                        \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      VEKString n = VEKSettingsCall::text(name);                                                                     \
      changeSpec(c, doc, result, t, [&](Spec& spec) { return spec.method(n); });                                     \
    });                                                                                                              \
  }

VEK_LDS_CHANGE_BY_NAME(udf_addDataSpecFld, addDataSpecFld, kAddFieldTraces)
VEK_LDS_CHANGE_BY_NAME(udf_remDataSpecFld, remDataSpecFld, kNoTraces)
VEK_LDS_CHANGE_BY_NAME(udf_remNmp, remNmp, kNoTraces)
VEK_LDS_CHANGE_BY_NAME(udf_remTax, remTax, kNoTraces)

// A change of a field by its name and one more value with its null flag (passed on to the method).
#define VEK_LDS_CHANGE_FIELD(entry, type, convert, method, traces)                                                   \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* field, type value, sqludf_lob* result,                       \
                       int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd, int16_t* valueInd,              \
                       int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {                                          \
    const Traces& t = traces;                                                                                        \
    VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);                                    \
    c.guarded([&] {                                                                                                  \
      if (*fieldInd < 0)                                                                                             \
        return returnSubject(c, subject, subjectInd, subjectInd2, result, t);                                        \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      VEKString name = VEKSettingsCall::text(field);                                                                 \
      changeSpec(c, doc, result, t, [&](Spec& spec) {                                                                \
        return spec.method(name, convert, VEKSettingsCall::flag(valueInd));                                          \
      });                                                                                                            \
    });                                                                                                              \
  }

// The type is passed as it stands also when null: the value class then makes the field categorical.
VEK_LDS_CHANGE_FIELD(udf_setFieldType, const int32_t*, static_cast<long>(*value), setFieldType, kSetTypeTraces)
VEK_LDS_CHANGE_FIELD(udf_setFldNmp, const char*, VEKSettingsCall::text(value, valueInd), setFldNmp, kNoTraces)
VEK_LDS_CHANGE_FIELD(udf_setFldTax, const char*, VEKSettingsCall::text(value, valueInd), setFldTax, kNoTraces)

VEK_ENTRY void udf_setFldOutlLim(sqludf_lob* subject, const char* field, const double* lower, const double* upper,
                                 sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2, int16_t* fieldInd,
                                 int16_t* lowerInd, int16_t* upperInd, int16_t* resultInd, int16_t* resultInd2,
                                 VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (*fieldInd < 0)
      return returnSubject(c, subject, subjectInd, subjectInd2, result, {});
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString name = VEKSettingsCall::text(field);
    // A null limit's value is passed as it stands: the value class looks only at its flag then.
    changeSpec(c, doc, result, {}, [&](Spec& spec) {
      return spec.setFldOutlLim(name, *lower, *upper, VEKSettingsCall::flag(lowerInd),
                                VEKSettingsCall::flag(upperInd));
    });
  });
}

VEK_ENTRY void udf_remTaxMap(sqludf_lob* subject, const char* taxonomy, const int32_t* index, sqludf_lob* result,
                             int16_t* subjectInd, int16_t* subjectInd2, int16_t* taxonomyInd, int16_t* indexInd,
                             int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (*taxonomyInd < 0 || *indexInd < 0)
      return returnSubject(c, subject, subjectInd, subjectInd2, result, {});
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString name = VEKSettingsCall::text(taxonomy);
    changeSpec(c, doc, result, {}, [&](Spec& spec) { return spec.remTaxMap(name, *index); });
  });
}

VEK_ENTRY void udf_addNmp(sqludf_lob* subject, const char* name, const char* table, const char* valueCol,
                          const char* displayCol, sqludf_lob* result, int16_t* subjectInd, int16_t* subjectInd2,
                          int16_t* nameInd, int16_t* tableInd, int16_t* valueInd, int16_t* displayInd,
                          int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {
  using C = VEKSettingsCall;
  VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);
  c.guarded([&] {
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    changeSpec(c, doc, result, {}, [&](Spec& spec) {
      return spec.addNmp(C::text(name, nameInd), C::text(table, tableInd), C::text(valueCol, valueInd),
                         C::text(displayCol, displayInd), C::flag(nameInd), C::flag(tableInd), C::flag(valueInd),
                         C::flag(displayInd));
    });
  });
}

// A new taxonomy or a new category map of one: every argument null or not is passed on.
#define VEK_LDS_ADD_MAP(entry, method)                                                                               \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* taxonomy, const char* table, const char* childCol,           \
                       const char* parentCol, const char* nameMapping, const int32_t* mapType, sqludf_lob* result,   \
                       int16_t* subjectInd, int16_t* subjectInd2, int16_t* taxonomyInd, int16_t* tableInd,           \
                       int16_t* childInd, int16_t* parentInd, int16_t* nameMappingInd, int16_t* mapTypeInd,          \
                       int16_t* resultInd, int16_t* resultInd2, VEK_TAIL) {                                          \
    using C = VEKSettingsCall;                                                                                       \
    VEKSettingsCall c(routine, resultInd, resultInd2, sqlstate, message, dbinfo);                                    \
    c.guarded([&] {                                                                                                  \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      changeSpec(c, doc, result, {}, [&](Spec& spec) {                                                               \
        return spec.method(C::text(taxonomy, taxonomyInd), C::text(table, tableInd), C::text(childCol, childInd),    \
                           C::text(parentCol, parentInd), C::text(nameMapping, nameMappingInd), *mapType,            \
                           C::flag(taxonomyInd), C::flag(tableInd), C::flag(childInd), C::flag(parentInd),           \
                           C::flag(nameMappingInd), C::flag(mapTypeInd));                                            \
      });                                                                                                            \
    });                                                                                                              \
  }

VEK_LDS_ADD_MAP(udf_addTax, addTax)
VEK_LDS_ADD_MAP(udf_addTaxMap, addTaxMap)

// A count of the whole specification: no argument.
#define VEK_LDS_COUNT(entry, method)                                                                                 \
  VEK_ENTRY void entry(sqludf_lob* subject, int32_t* result, int16_t* subjectInd, int16_t* subjectInd2,              \
                       int16_t* resultInd, VEK_TAIL) {                                                               \
    VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);                                       \
    c.guarded([&] {                                                                                                  \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      readSpec<long>(                                                                                                \
          c, doc, {}, [](Spec& spec, long& count, long&) { return spec.method(&count); },                            \
          [&](long count) { put(c, count, result); });                                                               \
    });                                                                                                              \
  }

VEK_LDS_COUNT(udf_getNOFields, getNOFields)
VEK_LDS_COUNT(udf_getNONmp, getNONmp)
VEK_LDS_COUNT(udf_getNOTax, getNOTax)

// A name at a 1-based position; a null position gives null.
#define VEK_LDS_NAME_AT(entry, method)                                                                               \
  VEK_ENTRY void entry(sqludf_lob* subject, const int32_t* index, char* result, int16_t* subjectInd,                 \
                       int16_t* subjectInd2, int16_t* indexInd, int16_t* resultInd, VEK_TAIL) {                      \
    VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);                                       \
    c.guarded([&] {                                                                                                  \
      if (*indexInd < 0)                                                                                             \
        return;                                                                                                      \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      readSpec<VEKString>(                                                                                           \
          c, doc, {}, [&](Spec& spec, VEKString& name, long&) { return spec.method(*index, name); },                 \
          [&](const VEKString& name) { put(c, name, result); });                                                     \
    });                                                                                                              \
  }

VEK_LDS_NAME_AT(udf_getFieldName, getFieldName)
VEK_LDS_NAME_AT(udf_getNmpName, getNmpName)
VEK_LDS_NAME_AT(udf_getTaxName, getTaxName)

// A property read by one name; a null name gives null. call(spec, name, value, nullFlag) reads it.
#define VEK_LDS_READ_BY_NAME(entry, resultType, call, traces)                                                        \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* name, resultType* result, int16_t* subjectInd,               \
                       int16_t* subjectInd2, int16_t* nameInd, int16_t* resultInd, VEK_TAIL) {                       \
    using T = PropertyOf<resultType>::type;                                                                          \
    const Traces& t = traces;                                                                                        \
    VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);                                       \
    c.guarded([&] {                                                                                                  \
      if (*nameInd < 0)                                                                                              \
        return;                                                                                                      \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      VEKString n = VEKSettingsCall::text(name);                                                                     \
      readSpec<T>(                                                                                                   \
          c, doc, t,                                                                                                 \
          [&](Spec& spec, T& value, [[maybe_unused]] long& nullFlag) { return call; },                               \
          [&](const T& value) {                                                                                      \
            put(c, value, result);                                                                                   \
            traceOut(t, value, *resultInd);                                                                          \
          });                                                                                                        \
    });                                                                                                              \
  }

// A field without a type reads as null without an error: the value class gives a negative status
// without raising a message, so the SQLSTATE receives the "no error" state.
VEK_LDS_READ_BY_NAME(udf_getFieldType, int16_t, spec.getFieldType(n, &value), kGetTypeTraces)
VEK_LDS_READ_BY_NAME(udf_getFldNmp, char, spec.getFldNmp(n, value, &nullFlag), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getFldTax, char, spec.getFldTax(n, value, &nullFlag), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getFldOutlLimLo, double, spec.getFldOutlLimLo(n, &value, &nullFlag), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getFldOutlLimUp, double, spec.getFldOutlLimUp(n, &value, &nullFlag), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getNmpTabName, char, spec.getNmpTabName(n, value), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getNmpValCol, char, spec.getNmpValCol(n, value), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getNmpMapValCol, char, spec.getNmpMapValCol(n, value), kNoTraces)
VEK_LDS_READ_BY_NAME(udf_getNOTaxMap, int32_t, spec.getNOTaxMap(n, &value), kNoTraces)

// A property of a taxonomy's category map at a 1-based position; a null name or position gives null.
#define VEK_LDS_READ_MAP(entry, resultType, call)                                                                    \
  VEK_ENTRY void entry(sqludf_lob* subject, const char* taxonomy, const int32_t* index, resultType* result,          \
                       int16_t* subjectInd, int16_t* subjectInd2, int16_t* taxonomyInd, int16_t* indexInd,           \
                       int16_t* resultInd, VEK_TAIL) {                                                               \
    using T = PropertyOf<resultType>::type;                                                                          \
    VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);                                       \
    c.guarded([&] {                                                                                                  \
      if (*taxonomyInd < 0 || *indexInd < 0)                                                                         \
        return;                                                                                                      \
      VEKString doc = c.subject(subject, subjectInd, subjectInd2);                                                   \
      VEKString n = VEKSettingsCall::text(taxonomy);                                                                 \
      readSpec<T>(                                                                                                   \
          c, doc, {},                                                                                                \
          [&](Spec& spec, T& value, [[maybe_unused]] long& nullFlag) { return call; },                               \
          [&](const T& value) { put(c, value, result); });                                                           \
    });                                                                                                              \
  }

VEK_LDS_READ_MAP(udf_getTaxTabName, char, spec.getTaxTabName(n, *index, value, &nullFlag))
VEK_LDS_READ_MAP(udf_getTaxChildCol, char, spec.getTaxChildCol(n, *index, value, &nullFlag))
VEK_LDS_READ_MAP(udf_getTaxParentCol, char, spec.getTaxParentCol(n, *index, value, &nullFlag))
VEK_LDS_READ_MAP(udf_getTaxParentNmp, char, spec.getTaxNameMap(n, *index, value, &nullFlag))
VEK_LDS_READ_MAP(udf_getTaxMapType, int32_t, spec.getTaxMapType(n, *index, &value, &nullFlag))

// Whether every field of the subject is in the second specification with the same type. A null second
// specification is compatible with anything, and neither document is read then.
VEK_ENTRY void udf_compatibleData(sqludf_lob* subject, sqludf_lob* second, int32_t* result, int16_t* subjectInd,
                                  int16_t* subjectInd2, int16_t* secondInd, int16_t* secondInd2, int16_t* resultInd,
                                  VEK_TAIL) {
  VEKSettingsCall c(routine, resultInd, nullptr, sqlstate, message, dbinfo);
  c.guarded([&] {
    if (*secondInd < 0)
      return put(c, 1L, result);
    VEKString doc = c.subject(subject, subjectInd, subjectInd2);
    VEKString other = VEKSettingsCall::document(second, secondInd, secondInd2);
    readSpec<long>(
        c, doc, {}, [&](Spec& spec, long& compatible, long&) { return spec.compatibleData(other, &compatible); },
        [&](long compatible) { put(c, compatible, result); });
  });
}
