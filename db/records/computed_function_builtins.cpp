// The built-in functions of the two libraries. A function is declared by a table row: name,
// argument types, count, locality, a width rule and an evaluator; one template per result type
// turns a width rule and an evaluator into the event-driven function the computed fields call.
// "movingAverage" keeps a window between records and is written out in full.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "fields/field.h"
#include "common/number_text.h"
#include "db/records/computed_function.h"
#include "db/records/data_source_input.h"

namespace {

// ---- reading arguments --------------------------------------------------------------------------

long widthOf(VEKField** a, long n, long i) { return i < n && a[i] != nullptr ? a[i]->getFieldWidth() : 0; }

// The argument's value as a real; 1 when present.
int realOf(VEKField* f, double& v) {
  v = 0;
  return f->getValueReal(v) && f->isValidValue();
}

// The argument's value as a text (never null); 1 when present.
int textOf(VEKField* f, const char*& t) {
  t = nullptr;
  int present = f->getValueText(t) && f->isValidValue();
  if (t == nullptr)
    t = "";
  return present;
}

// ---- width rules (the result's display width, set at open) --------------------------------------

template <long I>
long argWidth(VEKField** a, long n) { return widthOf(a, n, I); }
template <long W>
long fixedWidth(VEKField**, long) { return W; }
long firstWidthPlus3(VEKField** a, long n) { return widthOf(a, n, 0) + 3; }
long maxWidth(VEKField** a, long n) {
  long w = 0;
  for (long i = 0; i < n; ++i)
    w = std::max(w, widthOf(a, n, i));
  return w;
}
long sumWidth(VEKField** a, long n) {
  long w = 0;
  for (long i = 0; i < n; ++i)
    w += widthOf(a, n, i);
  return w;
}
// Room for the carries of n addends: one more digit per decimal digit of n.
long maxWidthPlusDigits(VEKField** a, long n) {
  long digits = 1;
  for (long k = n; k >= 10; k /= 10)
    ++digits;
  return maxWidth(a, n) + digits;
}
long choiceWidth(VEKField** a, long n) { return std::max(widthOf(a, n, 1), widthOf(a, n, 2)); }

// ---- real evaluators: value into v, 1 when present ----------------------------------------------

template <double (*F)(double)>
int unary(VEKField** a, long, double& v) {
  double x;
  if (!realOf(a[0], x))
    return 0;
  v = F(x);
  return 1;
}
// Halves go toward zero.
double roundHalfTowardZero(double x) { return x >= 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }
double absolute(double x) { return std::fabs(x); }
double squareRoot(double x) { return std::sqrt(x); }
double naturalLog(double x) { return std::log(x); }
double decimalLog(double x) { return std::log10(x); }
double exponential(double x) { return std::exp(x); }
double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double tangent(double x) { return std::tan(x); }

template <double (*F)(double), bool (*Domain)(double)>
int unaryIn(VEKField** a, long n, double& v) {
  double x;
  if (!realOf(a[0], x) || !Domain(x))
    return 0;
  return unary<F>(a, n, v);
}
bool notNegative(double x) { return x >= 0; }
bool positive(double x) { return x > 0; }

template <bool (*Test)(double, double)>
int comparison(VEKField** a, long, double& v) {
  double x, y;
  if (!realOf(a[0], x) || !realOf(a[1], y))
    return 0;
  v = Test(x, y) ? 1.0 : 0.0;
  return 1;
}
bool eq(double x, double y) { return x == y; }
bool ne(double x, double y) { return x != y; }
bool le(double x, double y) { return x <= y; }
bool lt(double x, double y) { return x < y; }

template <bool (*Valid)(double, double), double (*F)(double, double)>
int binary(VEKField** a, long, double& v) {
  double x, y;
  if (!realOf(a[0], x) || !realOf(a[1], y) || !Valid(x, y))
    return 0;
  v = F(x, y);
  return 1;
}
bool always(double, double) { return true; }
bool divisorNotZero(double, double y) { return y != 0; }
double minus(double x, double y) { return x - y; }
double quotient(double x, double y) { return x / y; }
double percentage(double x, double y) { return x / y * 100; }

// The first present argument that Better prefers to every other present one.
template <bool (*Better)(double, double)>
int extreme(VEKField** a, long n, double& v) {
  int found = 0;
  for (long i = 0; i < n; ++i) {
    double x;
    if (realOf(a[i], x) && (!found || Better(x, v))) {
      v = x;
      found = 1;
    }
  }
  if (!found)
    v = 0;
  return found;
}
bool smaller(double x, double y) { return x < y; }
bool larger(double x, double y) { return x > y; }

// All arguments folded from start; a missing argument makes the result missing (0.0).
template <long Start, double (*Fold)(double, double)>
int foldAll(VEKField** a, long n, double& v) {
  v = static_cast<double>(Start);
  for (long i = 0; i < n; ++i) {
    double x;
    if (!realOf(a[i], x)) {
      v = 0;
      return 0;
    }
    v = Fold(v, x);
  }
  return 1;
}
double plus(double x, double y) { return x + y; }
double times(double x, double y) { return x * y; }

int average(VEKField** a, long n, double& v) {
  double sum = 0;
  long present = 0;
  for (long i = 0; i < n; ++i) {
    double x;
    if (realOf(a[i], x)) {
      sum += x;
      ++present;
    }
  }
  v = present > 0 ? sum / present : 0;
  return present > 0;
}

// The argument that the first argument chooses: 1 when nonzero, else 2.
int ifReal(VEKField** a, long, double& v) {
  double c;
  if (!realOf(a[0], c))
    return 0;
  return realOf(a[c != 0 ? 1 : 2], v);
}
// Argument 1 when argument 0 is present, else argument 2.
int ifRealValid(VEKField** a, long, double& v) { return realOf(a[a[0]->isValidValue() ? 1 : 2], v); }

int stringToReal(VEKField** a, long, double& v) {
  const char* t;
  if (!textOf(a[0], t))
    return 0;
  int ok = 0;
  v = vekStringToReal(t, ok);
  if (!ok)
    v = 0;
  return ok;
}

int stringEqual(VEKField** a, long, double& v) {
  const char *x, *y;
  if (!textOf(a[0], x) || !textOf(a[1], y))
    return 0;
  v = std::strcmp(x, y) == 0 ? 1.0 : 0.0;
  return 1;
}

using WidthRule = long (*)(VEKField**, long);
using RealEvaluator = int (*)(VEKField**, long, double&);

template <WidthRule Width, RealEvaluator Eval>
int realFunction(VEKField** a, long n, long event, void* value, long* width, void**) {
  if (event == VEK_EV_OPEN)
    *width = Width(a, n);
  if (event != VEK_EV_RECORD)
    return 0;
  double v = 0;
  const int present = Eval(a, n, v);
  *static_cast<double*>(value) = present ? v : 0;
  return present;
}

// ---- movingAverage ------------------------------------------------------------------------------

// The last n values of the second argument; a rejected record's value is taken back. The ring
// grows with the values it holds, so a huge window length costs nothing until values arrive.
struct Window {
  long length;
  std::vector<double> ring;
  double sum = 0;
  long held = 0;
  long last = -1;       // slot written last; -1 none
  double previous = 0;  // what that slot held before
  bool grew = false;    // the last write added a value rather than replacing one

  explicit Window(long n) : length(n) {}
  void clear() {
    ring.clear();
    sum = 0;
    held = 0;
    last = -1;
    grew = false;
  }
  void add(double x) {
    const long slot = (last + 1) % length;
    grew = held < length;
    previous = grew ? 0.0 : ring[static_cast<size_t>(slot)];
    if (slot < static_cast<long>(ring.size()))
      ring[static_cast<size_t>(slot)] = x;
    else
      ring.push_back(x);
    sum += x - previous;
    held += grew ? 1 : 0;
    last = slot;
  }
  void takeBack() {
    if (last < 0)
      return;
    double& slot = ring[static_cast<size_t>(last)];
    sum += previous - slot;
    slot = previous;
    held -= grew ? 1 : 0;
    last = last == 0 ? length - 1 : last - 1;
    if (held == 0)
      clear();
  }
};

Window* openWindow(VEKField** a, long n, void** state) {
  delete static_cast<Window*>(*state);
  double length = 0;
  long size = 10;
  if (n > 0 && realOf(a[0], length) && length >= 1)
    size = length < 2147483647.0 ? static_cast<long>(length) : 2147483647L;
  auto* window = new Window(size);
  *state = window;
  return window;
}

int movingAverage(VEKField** a, long n, long event, void* value, long* width, void** state) {
  auto* window = static_cast<Window*>(*state);
  switch (event) {
  case VEK_EV_OPEN:
    *width = widthOf(a, n, 1);
    openWindow(a, n, state);
    return 0;
  case VEK_EV_RECORD:
    if (window == nullptr)
      window = openWindow(a, n, state);
    window->add(n > 1 ? a[1]->getValueReal() : 0.0);
    *static_cast<double*>(value) = window->sum / static_cast<double>(window->held);
    return 1;
  case VEK_EV_REJECTED:
    if (window != nullptr)
      window->takeBack();
    return 0;
  case VEK_EV_REWIND:
    if (window != nullptr)
      window->clear();
    return 0;
  case VEK_EV_CLOSE:
    delete window;
    *state = nullptr;
    return 0;
  default:
    return 0;
  }
}

// ---- text evaluators: append to out (cut to its room), 1 when present ---------------------------

// The result buffer of a text function: width + 1 bytes, the text always terminated.
struct TextOut {
  char* buffer;
  long room;
  long length = 0;

  void append(const char* s, long n) {
    const long take = std::min(n, room - length);
    if (take <= 0)
      return;
    std::memcpy(buffer + length, s, static_cast<size_t>(take));
    length += take;
    buffer[length] = '\0';
  }
  void append(const char* s) { append(s, static_cast<long>(std::strlen(s))); }
  void clear() {
    length = 0;
    buffer[0] = '\0';
  }
};

template <int (*Convert)(int)>
int mapBytes(VEKField** a, long, TextOut& out) {
  const char* t;
  const int present = textOf(a[0], t);
  for (; *t != '\0' && out.length < out.room; ++t) {
    const char c = static_cast<char>(Convert(static_cast<unsigned char>(*t)));
    out.append(&c, 1);
  }
  return present;
}
int upper(int c) { return std::toupper(c); }
int lower(int c) { return std::tolower(c); }

int realToString(VEKField** a, long, TextOut& out) {
  double x;
  if (!realOf(a[0], x))
    return 0;
  char text[11];
  if (!vekRealToString(x, 10, 10, text))
    return 0;
  out.append(text);
  return 1;
}

int appendChosen(VEKField* f, TextOut& out) {
  const char* t;
  const int present = textOf(f, t);
  out.append(t);
  return present;
}
int ifText(VEKField** a, long, TextOut& out) {
  double c;
  if (!realOf(a[0], c))
    return 0;
  return appendChosen(a[c != 0 ? 1 : 2], out);
}
int ifTextValid(VEKField** a, long, TextOut& out) {
  return appendChosen(a[a[0]->isValidValue() ? 1 : 2], out);
}

int concat(VEKField** a, long n, TextOut& out) {
  for (long i = 0; i < n; ++i) {
    const char* t;
    if (!textOf(a[i], t)) {
      out.clear();
      return 0;
    }
    out.append(t);
  }
  return 1;
}

// n characters from position s (from 1); any other s or n gives the empty text.
int subString(VEKField** a, long, TextOut& out) {
  const char* t;
  const int present = textOf(a[0], t);
  double s, n;
  if (!realOf(a[1], s) || !realOf(a[2], n))
    return 1;
  const double length = static_cast<double>(std::strlen(t));
  s = std::trunc(s);
  n = std::trunc(n);
  if (s < 1 || s > length || n < 0)
    return 1;
  out.append(t + static_cast<long>(s) - 1, static_cast<long>(std::min(n, length - s + 1)));
  return present;
}

using TextEvaluator = int (*)(VEKField**, long, TextOut&);

// The state of a text function: its result buffer of width + 1 bytes.
struct TextBuffer {
  long width;
  std::vector<char> bytes;
  explicit TextBuffer(long w) : width(w), bytes(static_cast<size_t>(w) + 1, '\0') {}
};

template <WidthRule Width, TextEvaluator Eval>
int textFunction(VEKField** a, long n, long event, void* value, long* width, void** state) {
  auto* buffer = static_cast<TextBuffer*>(*state);
  if (event == VEK_EV_CLOSE) {
    delete buffer;
    *state = nullptr;
    return 0;
  }
  if (event == VEK_EV_OPEN || (event == VEK_EV_RECORD && buffer == nullptr)) {
    delete buffer;
    const long w = std::max(Width(a, n), 0L);
    buffer = new TextBuffer(w);
    *state = buffer;
    if (event == VEK_EV_OPEN)
      *width = w;
  }
  if (event != VEK_EV_RECORD)
    return 0;
  TextOut out{buffer->bytes.data(), buffer->width};
  out.clear();
  const int present = Eval(a, n, out);
  *static_cast<const char**>(value) = buffer->bytes.data();
  return present;
}

// ---- declarations -------------------------------------------------------------------------------

struct ArgType {
  long dataType; // 0 text, 1 real, 2 either; every built-in argument is single
};

struct Declaration {
  const char* name;
  VEKComputedFunctionPtr function;
  long count;      // 0: any number
  long local;
  std::vector<ArgType> types; // the last one also covers every later argument
};

void declareAll(VEK_FunctionResult result, const std::vector<Declaration>& table) {
  for (const Declaration& d : table) {
    auto* types = new VEKExtendedFieldTypes(nullptr, 2);
    for (const ArgType& t : d.types)
      types->add(new VEKExtendedFieldType(0, t.dataType));
    short rc = 0;
    // Owned by its library for the life of the process.
    new VEKComputedFunction(rc, result, d.name, d.function, types, d.count, d.local, 0);
  }
}

constexpr ArgType kReal{VEK_DT_NUMERIC};
constexpr ArgType kText{VEK_DT_CATEGORICAL};
constexpr ArgType kEither{VEK_DT_OTHER};

}  // namespace

void vekDeclareBuiltInRealFunctions() {
  declareAll(VEK_FR_REAL, {
      {"abs", realFunction<argWidth<0>, unary<absolute>>, 1, 1, {kReal}},
      {"round", realFunction<argWidth<0>, unary<roundHalfTowardZero>>, 1, 1, {kReal}},
      {"sqrt", realFunction<fixedWidth<10>, unaryIn<squareRoot, notNegative>>, 1, 1, {kReal}},
      {"log", realFunction<fixedWidth<10>, unaryIn<naturalLog, positive>>, 1, 1, {kReal}},
      {"log10", realFunction<fixedWidth<10>, unaryIn<decimalLog, positive>>, 1, 1, {kReal}},
      {"exp", realFunction<fixedWidth<10>, unary<exponential>>, 1, 1, {kReal}},
      {"sin", realFunction<firstWidthPlus3, unary<sine>>, 1, 1, {kReal}},
      {"cos", realFunction<firstWidthPlus3, unary<cosine>>, 1, 1, {kReal}},
      {"tan", realFunction<firstWidthPlus3, unary<tangent>>, 1, 1, {kReal}},
      {"equal", realFunction<fixedWidth<3>, comparison<eq>>, 2, 1, {kReal}},
      {"notEqual", realFunction<fixedWidth<3>, comparison<ne>>, 2, 1, {kReal}},
      {"lessOrEqual", realFunction<fixedWidth<3>, comparison<le>>, 2, 1, {kReal}},
      {"lessThan", realFunction<fixedWidth<3>, comparison<lt>>, 2, 1, {kReal}},
      {"subtract", realFunction<maxWidth, binary<always, minus>>, 2, 1, {kReal}},
      {"divide", realFunction<maxWidth, binary<divisorNotZero, quotient>>, 2, 1, {kReal}},
      {"percent", realFunction<maxWidth, binary<divisorNotZero, percentage>>, 2, 1, {kReal}},
      {"min", realFunction<maxWidth, extreme<smaller>>, 0, 1, {kReal}},
      {"max", realFunction<maxWidth, extreme<larger>>, 0, 1, {kReal}},
      {"sum", realFunction<maxWidthPlusDigits, foldAll<0, plus>>, 0, 1, {kReal}},
      {"average", realFunction<maxWidth, average>, 0, 1, {kReal}},
      {"product", realFunction<sumWidth, foldAll<1, times>>, 0, 1, {kReal}},
      {"ifr", realFunction<choiceWidth, ifReal>, 3, 1, {kReal}},
      {"ifrValid", realFunction<choiceWidth, ifRealValid>, 3, 1, {kEither, kReal}},
      {"movingAverage", movingAverage, 2, 0, {kReal}},
      {"stringToReal", realFunction<fixedWidth<10>, stringToReal>, 1, 1, {kText}},
      {"stringEqual", realFunction<fixedWidth<3>, stringEqual>, 2, 1, {kText}},
  });
}

void vekDeclareBuiltInTextFunctions() {
  declareAll(VEK_FR_TEXT, {
      {"stringToUpper", textFunction<argWidth<0>, mapBytes<upper>>, 1, 1, {kText}},
      {"stringToLower", textFunction<argWidth<0>, mapBytes<lower>>, 1, 1, {kText}},
      {"realToString", textFunction<fixedWidth<10>, realToString>, 1, 1, {kReal}},
      {"ifs", textFunction<choiceWidth, ifText>, 3, 1, {kReal, kText}},
      {"ifsValid", textFunction<choiceWidth, ifTextValid>, 3, 1, {kEither, kText}},
      {"concat", textFunction<sumWidth, concat>, 0, 1, {kText}},
      {"subString", textFunction<argWidth<0>, subString>, 3, 1, {kText, kReal}},
  });
}
