// vekappdata: the row-building SQL functions. DM_APPLDATA adds one value to a row document (the 2xml3
// entries take the document, the name and the value; the NI entries start a new document from the name
// and the value), DM_IMPAPPLDATA takes a row document written elsewhere after checking it. The F entries
// take and return the documents by value, the others through locators: each entry is one line over the
// generic body of its family, the form chosen by the types of its document arguments.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/appdata/row_builder.h"
#include "platform/appdata/row_columns_run.h"
#include "platform/orx/sqludf.h"

#define VEK_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The outputs of one call: result indicator, SQLSTATE and message.
struct Outputs {
  short* resultInd;
  char* sqlstate;
  char* message;

  bool fail(const std::string& state, const std::string& text) {
    *resultInd = -1;
    std::memcpy(sqlstate, state.c_str(), 5);
    sqlstate[5] = 0;
    size_t n = std::min<size_t>(text.size(), 69);
    std::memcpy(message, text.data(), n);
    message[n] = 0;
    return false;
  }
  bool locatorFailure(const char* function, int code) {
    return fail("38A00", std::string(function) + " failed with return code " + std::to_string(code) + ".");
  }
  bool failed(const appdata::RowStatus& status) { return fail(status.sqlstate, status.message); }
};

// A document by value: its bytes (valid for the call; kept is not used).
bool read(const sqludf_lob* lob, std::string_view& text, std::string&, Outputs&) {
  text = std::string_view(lob->data, lob->length);
  return true;
}

// A character argument is a NUL-terminated text.
bool read(const char* text, std::string_view& out, std::string&, Outputs&) {
  out = text;
  return true;
}

// A document by locator: its bytes, read into kept; false (reported) when it cannot be read.
bool read(const sqludf_locator* locator, std::string_view& text, std::string& kept, Outputs& out) {
  sqludf_locator l = *locator;
  int32_t length = 0;
  int rc = sqludf_length(&l, &length);
  if (rc != 0)
    return out.locatorFailure("sqludf_length", rc);
  kept.assign(static_cast<size_t>(length), '\0');
  int32_t got = 0;
  rc = length > 0 ? sqludf_substr(&l, 1, length, reinterpret_cast<unsigned char*>(&kept[0]), &got) : 0;
  if (rc != 0)
    return out.locatorFailure("sqludf_substr", rc);
  kept.resize(static_cast<size_t>(got));
  text = kept;
  return true;
}

// The result by value into a large object whose length word holds its capacity.
[[gnu::cold, gnu::noinline]] bool tooLong(size_t size, uint32_t capacity, Outputs& out) {
  return out.fail("22001", "The row document of " + std::to_string(size) + " bytes is longer than the " +
                               std::to_string(capacity) + " bytes it may have.");
}

bool write(std::string_view text, sqludf_lob* result, Outputs& out) {
  if (text.size() > result->length)
    return tooLong(text.size(), result->length, out);
  std::memcpy(result->data, text.data(), text.size());
  result->length = static_cast<uint32_t>(text.size());
  *out.resultInd = 0;
  return true;
}

// The result through a new locator.
bool write(std::string_view text, sqludf_locator* result, Outputs& out) {
  int rc = sqludf_create_locator(SQLUDF_LOCATOR_CLOB, result);
  if (rc != 0)
    return out.locatorFailure("sqludf_create_locator", rc);
  int32_t length = 0;
  rc = sqludf_append(result, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()),
                     &length);
  if (rc != 0) {
    sqludf_free_locator(result);
    return out.locatorFailure("sqludf_append", rc);
  }
  *out.resultInd = 0;
  return true;
}

// The value of a column as text (number points at room for it); false (reported) for a number that has
// none. The text of a number holds nothing to escape.
[[gnu::cold, gnu::noinline]] bool notFinite(Outputs& out) {
  return out.fail("22003", "A value of a row document must be a finite number.");
}

[[gnu::always_inline]] inline bool valueText(const double* value, char (&number)[32], appdata::ScannedText& text,
                                             Outputs& out) {
  size_t size = 0;
  if (!appdata::numberText(*value, number, size))
    return notFinite(out);
  text.text = std::string_view(number, size);
  text.special = false;
  return true;
}

bool valueText(const char* value, char (&)[32], appdata::ScannedText& text, Outputs&) {
  appdata::scanText(value, text);
  return true;
}

// The double a value is, for a number; null for a text.
const double* numberOf(const double* value) { return value; }
const double* numberOf(const char*) { return nullptr; }

// What one thread keeps between calls: the documents it built last, and the buffers of a call (their
// room is reused, so a call allocates nothing once the documents stop growing).
struct ThreadState {
  appdata::BuiltDocuments built;
  VEKBuiltRowIndex index;  // the room of the index handed to a reader
  std::string document;
  std::string kept;
};

// Every call reaches the state of its thread: through a pointer of the initial-exec model that is read
// from the thread pointer (eight bytes of static TLS, with no initialisation guard), instead of a lookup
// of the general model per call. The owner, reached only once per thread, frees the state at its exit.
__attribute__((tls_model("initial-exec"))) thread_local ThreadState* tlAppdataState = nullptr;

// Owns the state of a thread; at the thread's end it frees the state and forgets it.
struct ThreadStateOwner {
  std::unique_ptr<ThreadState> state;
  ~ThreadStateOwner() { tlAppdataState = nullptr; }
};

ThreadState& createThreadState() {
  thread_local ThreadStateOwner owner;
  owner.state = std::make_unique<ThreadState>();
  tlAppdataState = owner.state.get();
  return *owner.state;
}

ThreadState& threadState() {
  ThreadState* state = tlAppdataState;
  return __builtin_expect(state != nullptr, 1) ? *state : createThreadState();
}

// The value of a column as the document takes it, its name not null: false (reported) for a null name
// or a number that has no text. number is the room of a number's text.
template <class Value>
[[gnu::always_inline]] inline bool valueArgument(const Value* value, short nameInd, short valueInd, char (&number)[32],
                                                 appdata::ScannedText& text, Outputs& out) {
  if (nameInd < 0)
    return out.fail("22004", "The name of a column of a row document must not be null.");
  return valueInd < 0 || valueText(value, number, text, out);
}

// The name and value of a column as the document takes them (see valueArgument).
template <class Value>
[[gnu::always_inline]] inline bool columnArguments(const char* name, const Value* value, short nameInd, short valueInd,
                                                   char (&number)[32], appdata::ScannedText& scannedName,
                                                   appdata::ScannedText& text, Outputs& out) {
  if (!valueArgument(value, nameInd, valueInd, number, text, out))
    return false;
  appdata::scanText(name, scannedName);
  return true;
}

// The name of a step of a run, scanned: a name that stays the same from run to run is read only once.
[[gnu::always_inline]] inline void stepName(VEKRowColumnStep& step, appdata::ScannedText& scanned) {
  if (step.nameKnown) {
    scanned.text = std::string_view(step.name, step.nameLength);
    scanned.special = step.nameSpecial != 0;
    return;
  }
  appdata::scanText(step.name, scanned);
  if (step.constantName && scanned.text.size() <= UINT32_MAX) {
    step.nameLength = static_cast<uint32_t>(scanned.text.size());
    step.nameSpecial = scanned.special ? 1 : 0;
    step.nameKnown = 1;
  }
}

// The name and value of a step of a run (see valueArgument).
template <class Value>
[[gnu::always_inline]] inline bool stepArguments(VEKRowColumnStep& step, char (&number)[32],
                                                 appdata::ScannedText& scannedName, appdata::ScannedText& text,
                                                 Outputs& out) {
  if (!valueArgument(static_cast<const Value*>(step.value), *step.nameInd, *step.valueInd, number, text, out))
    return false;
  stepName(step, scannedName);
  return true;
}

// The document of this thread that input (the document argument of a call, empty when null) is
// extended into; null (reported) when it is not a row document.
[[gnu::always_inline]] inline appdata::BuiltDocument* documentFor(ThreadState& state, std::string_view input,
                                                                  Outputs& out) {
  // The document this thread built last comes back as the argument of the next call: its remembered
  // copy is extended where it stands, so that nothing is copied but the result.
  appdata::BuiltDocument* document = input.empty() ? nullptr : state.built.find(input);
  if (document == nullptr && input.empty()) {
    document = &state.built.fresh();
    document->start();
  } else if (document == nullptr) {
    appdata::RowStatus status;
    std::string& opened = state.document;
    opened.clear();
    if (!appdata::openDocument(input, opened, status)) {
      out.failed(status);
      return nullptr;
    }
    opened += appdata::kRowEndTag;
    document = &state.built.fresh();
    document->assign(opened);
  }
  return document;
}

// Adds the column to document; a document left half written (memory ran out) is no document of this
// thread's.
template <class Value>
[[gnu::always_inline]] inline void addTo(appdata::BuiltDocument& document, const appdata::ScannedText& name,
                                         const appdata::ScannedText& text, short valueInd, const Value* value) {
  try {
    const bool missing = valueInd < 0;
    document.add(name, missing ? nullptr : &text, missing ? nullptr : numberOf(value));
  } catch (...) {
    document.clear();
    throw;
  }
}

// DM_APPLDATA(document, name, value): the document with one more column (a null document starts one).
// A document this thread built itself is extended as it stands; one from elsewhere is checked first.
template <class Document, class Value>
void addColumn(const Document* doc, const char* name, const Value* value, Document* result, const short* docInd,
               const short* nameInd, const short* valueInd, short* resultInd, char* sqlstate, char* message) {
  Outputs out{resultInd, sqlstate, message};
  char number[32];
  appdata::ScannedText text{}, scannedName{};
  if (!columnArguments(name, value, *nameInd, *valueInd, number, scannedName, text, out))
    return;
  ThreadState& state = threadState();
  std::string_view input;
  if (*docInd >= 0 && !read(doc, input, state.kept, out))
    return;
  appdata::BuiltDocument* document = documentFor(state, input, out);
  if (document == nullptr)
    return;
  addTo(*document, scannedName, text, *valueInd, value);
  // A document not handed back is no document of this thread's either.
  if (!write(document->bytes.view(), result, out))
    document->clear();
}

// One call of a run after the first: its column added to the document the call before built, which
// is where a find of that call's result finds it.
template <class Value>
bool runStep(ThreadState& state, appdata::BuiltDocument*& document, VEKRowColumnStep& step, Outputs& out) {
  char number[32];
  appdata::ScannedText text{}, scannedName{};
  const Value* value = static_cast<const Value*>(step.value);
  if (!stepArguments<Value>(step, number, scannedName, text, out))
    return false;
  document = &state.built.again(*document);
  addTo(*document, scannedName, text, *step.valueInd, value);
  return true;
}

// The first call of a run: as the single call, up to its result.
template <class Value>
bool firstRunStep(ThreadState& state, appdata::BuiltDocument*& document, std::string_view input,
                  VEKRowColumnStep& step, Outputs& out) {
  char number[32];
  appdata::ScannedText text{}, scannedName{};
  const Value* value = static_cast<const Value*>(step.value);
  if (!stepArguments<Value>(step, number, scannedName, text, out))
    return false;
  document = documentFor(state, input, out);
  if (document == nullptr)
    return false;
  addTo(*document, scannedName, text, *step.valueInd, value);
  return true;
}

// A run of DM_APPLDATA calls (see row_columns_run.h): each call's checks and failures as its own, and
// each intermediate document held to the length of its call's result as when it is written out.
void runColumns(const char* doc, size_t length, const int16_t* docInd, VEKRowColumnStep* steps, size_t count,
                sqludf_lob* result, int16_t* resultInd, char* sqlstate, char* message, size_t* failed) {
  Outputs out{resultInd, sqlstate, message};
  ThreadState& state = threadState();
  appdata::BuiltDocument* document = nullptr;
  const std::string_view input = *docInd >= 0 ? std::string_view(doc, length) : std::string_view();
  for (size_t k = 0; k < count; ++k) {
    *failed = k;
    VEKRowColumnStep& step = steps[k];
    bool ok;
    if (k == 0)
      ok = step.text ? firstRunStep<char>(state, document, input, step, out)
                     : firstRunStep<double>(state, document, input, step, out);
    else
      ok = step.text ? runStep<char>(state, document, step, out) : runStep<double>(state, document, step, out);
    if (!ok)
      return;
    const size_t size = document->bytes.size();
    if (size > step.capacity) {
      tooLong(size, step.capacity, out);
      document->clear();
      return;
    }
  }
  write(document->bytes.view(), result, out);
}

// DM_APPLDATA(name, value): a new document of one column.
template <class Document, class Value>
void newDocument(const char* name, const Value* value, Document* result, const short* nameInd, const short* valueInd,
                 short* resultInd, char* sqlstate, char* message) {
  const short none = -1;
  addColumn<Document, Value>(nullptr, name, value, result, &none, nameInd, valueInd, resultInd, sqlstate, message);
}

// DM_IMPAPPLDATA(text): a row document written elsewhere, taken when it is one.
template <class Text, class Document>
void import(const Text* text, Document* result, const short* textInd, short* resultInd, char* sqlstate, char* message) {
  Outputs out{resultInd, sqlstate, message};
  *resultInd = -1;
  std::string kept;
  std::string_view document;
  appdata::RowStatus status;
  if (*textInd < 0 || !read(text, document, kept, out))
    return;
  if (!appdata::checkRowDocument(document, status)) {
    out.failed(status);
    return;
  }
  write(document, result, out);
}

} // namespace

#define VEK_ADD_COLUMN(entry, Document, Value)                                                                  \
  VEK_ENTRY void entry(Document* doc, char* name, Value* value, Document* result, short* docInd, short* nameInd, \
                       short* valueInd, short* resultInd, char* sqlstate, char*, char*, char* message) {         \
    addColumn(doc, name, value, result, docInd, nameInd, valueInd, resultInd, sqlstate, message);               \
  }
#define VEK_NEW_DOCUMENT(entry, Document, Value)                                                                \
  VEK_ENTRY void entry(char* name, Value* value, Document* result, short* nameInd, short* valueInd,            \
                       short* resultInd, char* sqlstate, char*, char*, char* message) {                         \
    newDocument(name, value, result, nameInd, valueInd, resultInd, sqlstate, message);                          \
  }
#define VEK_IMPORT(entry, Text, Document)                                                                       \
  VEK_ENTRY void entry(Text* text, Document* result, short* textInd, short* resultInd, char* sqlstate, char*,   \
                       char*, char* message) {                                                                  \
    import(text, result, textInd, resultInd, sqlstate, message);                                               \
  }

// The index of a document this thread built last, for a reader in this process (see built_row_index.h).
VEK_ENTRY const VEKBuiltRowIndex* vekBuiltRowIndex(const char* document, size_t length) {
  ThreadState& state = threadState();
  const appdata::BuiltDocument* built = state.built.find(std::string_view(document, length));
  return built != nullptr ? built->index(state.index) : nullptr;
}

// A run of DM_APPLDATA calls in one (see row_columns_run.h).
VEK_ENTRY void vekRowColumns(const char* doc, size_t length, const int16_t* docInd, VEKRowColumnStep* steps,
                             size_t count, sqludf_lob* result, int16_t* resultInd, char* sqlstate, char* message,
                             size_t* failed) {
  runColumns(doc, length, docInd, steps, count, result, resultInd, sqlstate, message, failed);
}

VEK_ADD_COLUMN(udf_double2xml3F, sqludf_lob, double)
VEK_ADD_COLUMN(udf_double2xml3, sqludf_locator, double)
VEK_ADD_COLUMN(udf_char2xml3F, sqludf_lob, char)
VEK_ADD_COLUMN(udf_char2xml3, sqludf_locator, char)
VEK_NEW_DOCUMENT(udf_double2xml3NIF, sqludf_lob, double)
VEK_NEW_DOCUMENT(udf_double2xml3NI, sqludf_locator, double)
VEK_NEW_DOCUMENT(udf_char2xml3NIF, sqludf_lob, char)
VEK_NEW_DOCUMENT(udf_char2xml3NI, sqludf_locator, char)
VEK_IMPORT(udf_clobImportF, sqludf_lob, sqludf_lob)
VEK_IMPORT(udf_clobImport, sqludf_locator, sqludf_locator)
VEK_IMPORT(udf_charImportF, char, sqludf_lob)
VEK_IMPORT(udf_charImport, char, sqludf_locator)

// Which entries a run may take (see row_columns_run.h): those that take and return documents by value.
VEK_ENTRY uint32_t vekRowColumnKind(const void* entry) {
  if (entry == reinterpret_cast<const void*>(&udf_double2xml3F))
    return kVEKRowColumnDocument | kVEKRowColumnByValue;
  if (entry == reinterpret_cast<const void*>(&udf_char2xml3F))
    return kVEKRowColumnDocument | kVEKRowColumnText | kVEKRowColumnByValue;
  if (entry == reinterpret_cast<const void*>(&udf_double2xml3NIF))
    return kVEKRowColumnByValue;
  if (entry == reinterpret_cast<const void*>(&udf_char2xml3NIF))
    return kVEKRowColumnText | kVEKRowColumnByValue;
  return 0;
}
