// Integer arithmetic on a real database file: SMALLINT and INTEGER operations give an INTEGER, any
// operation with a BIGINT a BIGINT, and a result beyond that type's range is refused with 22003 instead
// of going on as a floating-point number. An operand of another numeric type leaves the operation as it
// was.
#include "platform/orx/dialect.h"
#include "platform/orx/tests/dialect_fixture.h"

namespace orx::testing {
namespace {

class IntegerArithmeticTest : public DialectDatabase {
 protected:
  void SetUp() override {
    DialectDatabase::SetUp();
    if (HasFatalFailure()) return;
    run("CREATE TABLE N (K INTEGER, S SMALLINT, I INTEGER, B BIGINT, D DOUBLE, M DECIMAL(19,0))");
    // Row 1 holds the largest value of each integer type, row 2 the smallest.
    run("INSERT INTO N VALUES (1, 32767, 2147483647, 9223372036854775807, 2, 1)");
    run("INSERT INTO N VALUES (2, -32768, -2147483648, -9223372036854775808, 2, 1)");
    run("CREATE TABLE R (X BIGINT, Y INTEGER)");
  }

  // The first value of the statement's first row ("<none>" without rows), or the SQLSTATE it fails with;
  // parameters (each an integer, or a double when it has a fraction) bound to its markers.
  std::string outcome(const std::string& sql, const std::vector<double>& parameters = {}) {
    const auto bind = [&](sqlite3_stmt* stmt) {
      for (int p = 1; p <= sqlite3_bind_parameter_count(stmt) && p <= static_cast<int>(parameters.size()); ++p) {
        const double v = parameters[static_cast<size_t>(p - 1)];
        if (v == static_cast<double>(static_cast<long long>(v))) sqlite3_bind_int64(stmt, p, static_cast<long long>(v));
        else sqlite3_bind_double(stmt, p, v);
      }
    };
    return firstValue(sql, bind, "translation ", "");
  }
};

struct Case {
  const char* sql;
  const char* expected;  // the value, or the SQLSTATE
};

TEST_F(IntegerArithmeticTest, BigintOperationsAreRefusedBeyondTheirRange) {
  const std::vector<Case> cases = {
      {"SELECT B + 0 FROM N WHERE K = 1", "9223372036854775807"},
      {"SELECT B + 1 FROM N WHERE K = 1", "22003"},
      {"SELECT B - 1 FROM N WHERE K = 1", "9223372036854775806"},
      {"SELECT B - 1 FROM N WHERE K = 2", "22003"},
      {"SELECT B + -1 FROM N WHERE K = 2", "22003"},
      {"SELECT 1 + B FROM N WHERE K = 1", "22003"},
      {"SELECT B * 2 FROM N WHERE K = 1", "22003"},
      {"SELECT B * -1 FROM N WHERE K = 1", "-9223372036854775807"},
      {"SELECT B * -1 FROM N WHERE K = 2", "22003"},
      {"SELECT B / -1 FROM N WHERE K = 2", "22003"},
      {"SELECT B / 1 FROM N WHERE K = 2", "-9223372036854775808"},
      {"SELECT B / 2 FROM N WHERE K = 2", "-4611686018427387904"},
      {"SELECT -B FROM N WHERE K = 1", "-9223372036854775807"},
      {"SELECT -B FROM N WHERE K = 2", "22003"},
      {"SELECT - -B FROM N WHERE K = 2", "22003"},
      {"SELECT - -B FROM N WHERE K = 1", "9223372036854775807"},
      {"VALUES - -9223372036854775808", "22003"},
      {"VALUES - - 9223372036854775807", "9223372036854775807"},
      {"VALUES -(-9223372036854775808)", "22003"},
      {"SELECT COUNT(B + 1) FROM N", "22003"},
      {"SELECT COUNT(DISTINCT B * 2) FROM N", "22003"},
      {"SELECT COUNT(B - 1) FROM N WHERE K = 1", "1"},
      {"VALUES MOD(9223372036854775807, 10)", "7"},
      {"VALUES MOD(-9223372036854775807, 10)", "-7"},
      {"SELECT MOD(B, 1000) FROM N WHERE K = 2", "-808"},
      {"SELECT MOD(B, -1) FROM N WHERE K = 2", "0"},
      {"VALUES MOD(-6, 3)", "0"},
      {"VALUES MOD(-7, 3)", "-1"},
      {"VALUES MOD(7, -3)", "1"},
      {"SELECT B + I FROM N WHERE K = 1", "22003"},
      {"SELECT B - I FROM N WHERE K = 1", "9223372034707292160"},
      {"SELECT (B - 1) + 1 FROM N WHERE K = 1", "9223372036854775807"},
      {"SELECT B - 1 + 2 FROM N WHERE K = 1", "22003"},
      {"SELECT 2 * B / 2 FROM N WHERE K = 1", "22003"},
      {"SELECT ABS(B + 1) FROM N WHERE K = 1", "22003"},
      {"SELECT N.B + 1 FROM N WHERE K = 1", "22003"},
      {"SELECT Q.V + 1 FROM (SELECT B AS V FROM N WHERE K = 1) Q", "22003"},
      {"SELECT (SELECT B FROM N WHERE K = 1) + 1 FROM N WHERE K = 1", "22003"},
      {"SELECT B FROM N WHERE K = 1 AND B + 1 > 0", "22003"},
      {"SELECT COUNT(*) FROM N WHERE B - 1 < 0", "22003"},
      {"SELECT COUNT(*) FROM N WHERE K IN (1, 2) AND (B * 2 = 0 OR K = 3)", "22003"},
      {"SELECT COUNT(*) FROM N WHERE B / 2 > 0", "1"},
      {"SELECT K FROM N ORDER BY B + 1", "22003"},
      // Constants: an integer constant is an INTEGER or a BIGINT by its magnitude, its sign included.
      {"VALUES -9223372036854775808 / -1", "22003"},
      {"VALUES 9223372036854775807 + 1", "22003"},
      {"VALUES -9223372036854775807 - 1", "-9223372036854775808"},
      {"VALUES -9223372036854775807 - 2", "22003"},
      {"VALUES 4611686018427387904 * 2", "22003"},
      {"VALUES 4611686018427387904 * -2", "-9223372036854775808"},
      {"VALUES (1, 9223372036854775807 + 1)", "22003"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

TEST_F(IntegerArithmeticTest, IntegerAndSmallintOperationsAreRefusedBeyondTheIntegerRange) {
  const std::vector<Case> cases = {
      {"SELECT I + 0 FROM N WHERE K = 1", "2147483647"},
      {"SELECT I + 1 FROM N WHERE K = 1", "22003"},
      {"SELECT I - 1 FROM N WHERE K = 2", "22003"},
      {"SELECT I - 1 FROM N WHERE K = 1", "2147483646"},
      {"SELECT I * 2 FROM N WHERE K = 1", "22003"},
      {"SELECT I * -1 FROM N WHERE K = 2", "22003"},
      {"SELECT I / -1 FROM N WHERE K = 2", "22003"},
      {"SELECT I / -1 FROM N WHERE K = 1", "-2147483647"},
      {"SELECT -I FROM N WHERE K = 2", "22003"},
      {"SELECT -I FROM N WHERE K = 1", "-2147483647"},
      {"SELECT ABS(I) FROM N WHERE K = 2", "22003"},
      {"SELECT ABS(I) FROM N WHERE K = 1", "2147483647"},
      {"SELECT ABS(I + 1) FROM N WHERE K = 2", "2147483647"},
      {"VALUES ABS(-2147483648)", "22003"},
      {"VALUES ABS(-2147483647)", "2147483647"},
      {"SELECT ABS(B) FROM N WHERE K = 1", "9223372036854775807"},
      {"SELECT I + S FROM N WHERE K = 1", "22003"},
      {"SELECT I * S FROM N WHERE K = 2", "22003"},
      // SMALLINT with SMALLINT gives an INTEGER: beyond SMALLINT is no error, beyond INTEGER is.
      {"SELECT S + S FROM N WHERE K = 1", "65534"},
      {"SELECT S * S FROM N WHERE K = 2", "1073741824"},
      {"SELECT S * S * 2 FROM N WHERE K = 2", "22003"},
      {"SELECT -S FROM N WHERE K = 2", "32768"},
      // With a BIGINT the result is a BIGINT.
      {"SELECT I + CAST(1 AS BIGINT) FROM N WHERE K = 1", "2147483648"},
      {"SELECT I * B FROM N WHERE K = 1", "22003"},
      {"SELECT I + 2147483648 FROM N WHERE K = 1", "4294967295"},
      {"SELECT COUNT(*) FROM N WHERE I + 1 > 0", "22003"},
      {"SELECT COUNT(*) FROM N WHERE S + 1 > 0", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND I + 1 - 1 = I", "22003"},
      {"VALUES 2147483647 + 1", "22003"},
      {"VALUES -2147483648 - 1", "22003"},
      {"VALUES -2147483647 - 1", "-2147483648"},
      {"VALUES 2147483648 + 1", "2147483649"},
      {"VALUES 65536 * 32768", "22003"},
      {"VALUES 65536 * 32767", "2147418112"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

TEST_F(IntegerArithmeticTest, AnOperandOfAnotherTypeIsNoIntegerOperation) {
  const std::vector<Case> cases = {
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND B + D > 9.2e18", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND B * 2.5 > 9.2e18", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND I * D = 4294967294", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND I + 1.0 = 2147483648", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND M + I = 2147483648", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND I + CAST(1 AS DOUBLE) = 2147483648", "1"},
      {"SELECT I || 'x' FROM N WHERE K = 1", "2147483647x"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND I + NULL IS NULL", "1"},
      {"SELECT COUNT(*) FROM N WHERE K = 1 AND B / 0 IS NULL", "22012"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

TEST_F(IntegerArithmeticTest, InsertFromAQueryAndUpdateWriteNothingOnOverflow) {
  const std::vector<Case> cases = {
      {"INSERT INTO R (X) SELECT B + 1 FROM N WHERE K = 1", "22003"},
      {"INSERT INTO R (X) SELECT I + 1 FROM N WHERE K = 1", "22003"},
      {"INSERT INTO R (X, Y) SELECT -B, -I FROM N", "22003"},
      {"INSERT INTO R (X, Y) VALUES (9223372036854775807 * 2, 1)", "22003"},
      {"INSERT INTO R SELECT B - 1, I FROM N WHERE K = 1", "<none>"},
      {"UPDATE R SET X = X + 2", "22003"},
      {"UPDATE R SET Y = Y + 1", "22003"},
      {"UPDATE R SET X = X + 1 WHERE Y * 2 > 0", "22003"},
      {"DELETE FROM R WHERE X * 2 > 0", "22003"},
      {"UPDATE R SET X = X + 1, Y = Y - 1", "<none>"},
      {"SELECT X FROM R", "9223372036854775807"},
      {"SELECT Y FROM R", "2147483646"},
      {"SELECT COUNT(*) FROM R", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

TEST_F(IntegerArithmeticTest, AViewComputesItsIntegerColumnsWithTheSameChecks) {
  run("CREATE VIEW NV AS SELECT K, B + 1 AS B1, B - 1 AS B0, I * 2 AS I2, S * S AS S2 FROM N");
  run("CREATE VIEW NW AS SELECT K, B0 + 2 AS B2 FROM NV WHERE K + 0 > 0");
  const std::vector<Case> cases = {
      {"SELECT B1 FROM NV WHERE K = 1", "22003"},
      {"SELECT B0 FROM NV WHERE K = 1", "9223372036854775806"},
      {"SELECT B0 FROM NV WHERE K = 2", "22003"},
      {"SELECT I2 FROM NV WHERE K = 1", "22003"},
      {"SELECT S2 FROM NV WHERE K = 2", "1073741824"},
      {"SELECT B0 + 1 FROM NV WHERE K = 1", "9223372036854775807"},
      {"SELECT B0 + 2 FROM NV WHERE K = 1", "22003"},
      {"SELECT B2 FROM NW", "22003"},
      // The catalog types the columns as before.
      {"SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'NV' AND COLNAME = 'B1'", "BIGINT"},
      {"SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'NV' AND COLNAME = 'I2'", "INTEGER"},
      {"SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'NW' AND COLNAME = 'B2'", "BIGINT"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

// A SUM of SMALLINT or INTEGER values is an INTEGER and an ABS has its argument's type: beyond them is
// refused with 22003 as any other integer operation.
TEST_F(IntegerArithmeticTest, SumsAndAbsoluteValuesStayWithinTheirType) {
  run("CREATE TABLE T (G INTEGER, S SMALLINT, I INTEGER, B BIGINT)");
  run("INSERT INTO T VALUES (1, 32767, 2147483647, 9223372036854775807)");
  run("INSERT INTO T VALUES (1, 32767, 1, 1)");
  run("INSERT INTO T VALUES (2, -32768, -2147483647, -2)");
  run("INSERT INTO T VALUES (2, -1, -2, -9223372036854775807)");
  const std::vector<Case> cases = {
      {"SELECT SUM(I) FROM T WHERE G = 1", "22003"},
      {"SELECT SUM(I) FROM T WHERE G = 2", "22003"},
      {"SELECT SUM(I) FROM T WHERE I < 2", "-2147483648"},
      {"SELECT SUM(I) FROM T WHERE G = 3", "<null>"},
      {"SELECT G, SUM(I) FROM T GROUP BY G ORDER BY G", "22003"},
      {"SELECT COUNT(*) FROM T GROUP BY G HAVING SUM(I) > 0", "22003"},
      {"SELECT SUM(CAST(I AS BIGINT)) FROM T WHERE G = 1", "2147483648"},
      {"SELECT SUM(S) FROM T WHERE G = 1", "65534"},
      {"SELECT SUM(S) FROM T", "32765"},
      {"SELECT SUM(B) FROM T WHERE G = 1", "22003"},
      {"SELECT SUM(B) FROM T WHERE G = 2", "22003"},
      // Only the total is held against the range, whatever the order of the rows: the first two leave
      // 64 bits on the way, and the total comes back (Python's integers).
      {"SELECT SUM(B) FROM T", "-1"},
      {"SELECT SUM(B) FROM T WHERE B <> -2", "1"},
      {"SELECT SUM(B) FROM T WHERE B <> -9223372036854775807", "9223372036854775806"},
      {"SELECT SUM(B) FROM T WHERE B < 2", "-9223372036854775808"},
      {"SELECT SUM(B) + 0 FROM T WHERE B > 0", "22003"},
      {"SELECT ABS(S) FROM T WHERE S = -32768", "22003"},
      {"SELECT ABS(S) FROM T WHERE S = -1", "1"},
      {"SELECT ABS(S) + 1 FROM T WHERE S = -1", "2"},
      {"SELECT ABS(I) FROM T WHERE I = -2147483647", "2147483647"},
      // Nested within one another and around other operations, each in its own type.
      {"SELECT ABS(ABS(S)) FROM T WHERE S = -32768", "22003"},
      {"SELECT ABS(ABS(ABS(I))) FROM T WHERE I = -2147483647", "2147483647"},
      {"SELECT ABS(ABS(I) - 2147483647) FROM T WHERE I = 1", "2147483646"},
      {"SELECT ABS(ABS(I) + 1) FROM T WHERE I = -2147483647", "22003"},
      {"SELECT ABS(ABS(B)) FROM T WHERE B = -9223372036854775807", "9223372036854775807"},
      {"VALUES ABS(ABS(-9223372036854775808))", "22003"},
      {"VALUES ABS(-9223372036854775807 - 1)", "22003"},
      {"VALUES ABS(ABS(CAST(NULL AS INTEGER)))", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
  EXPECT_EQ(outcome("SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'T' AND COLNAME = 'S'"), "SMALLINT");
}

// A parameter marker takes the type of the integer it meets: the value bound to it is converted to that
// type as a column of it takes it (a fraction cut toward zero, 22003 beyond the type), and the operation
// is checked as any other.
// The conditions of a CASE are checked as any condition.
TEST_F(IntegerArithmeticTest, AMarkerBesideAnIntegerAndTheConditionsOfACaseAreChecked) {
  struct Bound {
    const char* sql;
    std::vector<double> parameters;
    const char* expected;
  };
  const std::vector<Bound> cases = {
      {"SELECT I + ? FROM N WHERE K = 1", {1}, "22003"},
      {"SELECT I + ? FROM N WHERE K = 1", {-1}, "2147483646"},
      {"SELECT ? - I FROM N WHERE K = 1", {-2}, "22003"},
      {"SELECT S * ? FROM N WHERE K = 1", {32767}, "1073676289"},
      {"SELECT S * ? FROM N WHERE K = 1", {-32768}, "-1073709056"},
      {"SELECT S * ? FROM N WHERE K = 1", {32768}, "22003"},
      {"SELECT B * ? FROM N WHERE K = 1", {2}, "22003"},
      {"SELECT I + ? FROM N WHERE K = 1", {2147483648.0}, "22003"},
      {"SELECT I + ? FROM N WHERE K = 1", {0.5}, "2147483647"},
      {"SELECT I - ? FROM N WHERE K = 1", {-0.99}, "2147483647"},
      {"SELECT MOD(B, ?) FROM N WHERE K = 1", {2.5}, "1"},
      {"SELECT MOD(?, I) FROM N WHERE K = 1", {7.9}, "7"},
      {"SELECT MOD(S, ?) FROM N WHERE K = 1", {3.5}, "1"},
      {"SELECT MOD(S, ?) FROM N WHERE K = 1", {40000}, "22003"},
      {"SELECT COUNT(*) FROM N WHERE I + ? > 0", {1}, "22003"},
      {"SELECT COUNT(*) FROM N WHERE K = ? AND I - ? < 0", {2, 1}, "22003"},
      {"UPDATE R SET Y = ? + 1", {2147483647}, "<none>"},
      {"INSERT INTO R (X, Y) SELECT 0, I + ? FROM N WHERE K = 1", {1}, "22003"},
      {"SELECT COUNT(*) FROM R", {}, "0"},
  };
  for (const Bound& c : cases) EXPECT_EQ(outcome(c.sql, c.parameters), c.expected) << c.sql;
  const std::vector<Case> conditions = {
      {"SELECT CASE WHEN I + 1 > 0 THEN 1 ELSE 0 END FROM N WHERE K = 1", "22003"},
      {"SELECT CASE WHEN K = 2 THEN 0 WHEN I * 2 > 0 THEN 1 END FROM N WHERE K = 1", "22003"},
      {"SELECT CASE WHEN I - 1 > 0 THEN 1 ELSE 0 END FROM N WHERE K = 1", "1"},
      {"SELECT COUNT(*) FROM N WHERE CASE WHEN I + 1 > 0 THEN 1 END = 1", "22003"},
  };
  for (const Case& c : conditions) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

// Long sums and deep brackets are rewritten no deeper than they are written: SQLite's parser has a
// fixed depth, and each operation a nested call of its own would exhaust it after a few dozen terms.
TEST_F(IntegerArithmeticTest, LongSumsAndDeepBracketsAreComputedAndChecked) {
  std::string table = "CREATE TABLE W48 (M1 INTEGER", row = "INSERT INTO W48 VALUES (1", sum48 = "M1";
  for (int m = 2; m <= 48; ++m) {
    table += ", M" + std::to_string(m) + " INTEGER";
    row += ", " + std::to_string(m);
    sum48 += " + M" + std::to_string(m);
  }
  run(table + ")");
  run(row + ")");
  std::string ones = "K", twoHundredUp = "I", backAgain = "I + 1", nested = "K", rightNested = "K", mixed = "K";
  for (int t = 1; t < 500; ++t) ones += " + 1";
  for (int t = 1; t < 200; ++t) twoHundredUp += " - 1";
  for (int t = 1; t < 200; ++t) twoHundredUp += " + 1";
  for (int t = 1; t < 300; ++t) backAgain += " - 1";  // over the top at the first step
  for (int t = 0; t < 100; ++t) nested = "(" + nested + " + 1)";
  for (int t = 0; t < 25; ++t) rightNested = "1 - (" + rightNested + ")";
  for (int t = 0; t < 150; ++t) mixed += " * 2 / 2 + (1 - 1)";
  struct Long {
    std::string sql, expected;
  };
  const std::vector<Long> cases = {
      {("SELECT " + sum48 + " FROM W48"), "1176"},
      {("SELECT " + ones + " FROM N WHERE K = 1"), "500"},
      {("SELECT " + ones + " FROM N WHERE K = 2"), "501"},
      {("SELECT " + twoHundredUp + " FROM N WHERE K = 1"), "2147483647"},
      {("SELECT " + twoHundredUp + " + 1 FROM N WHERE K = 1"), "22003"},
      {("SELECT " + backAgain + " FROM N WHERE K = 1"), "22003"},
      {("SELECT " + nested + " FROM N WHERE K = 1"), "101"},
      {("SELECT " + rightNested + " FROM N WHERE K = 1"), "0"},
      {("SELECT " + mixed + " FROM N WHERE K = 2"), "2"},
      {("SELECT COUNT(*) FROM N WHERE " + nested + " = 101"), "1"},
      {("SELECT I * (" + ones + ") FROM N WHERE K = 1"), "22003"},
      {("SELECT B + NULL + " + ones + " FROM N WHERE K = 1"), "<null>"},
  };
  for (const Long& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
  run("CREATE VIEW WV AS SELECT " + sum48 + " AS T, " + nested + " AS U FROM W48, N WHERE K = 1");
  EXPECT_EQ(outcome("SELECT T + U FROM WV"), "1277");
}

// A division by zero is refused with 22012 when its row is computed, whatever the operands' types
// (integers, DECIMALs, REAL or DOUBLE) and wherever it stands, as is MOD by zero; where SQLite would
// give NULL. A NULL operand gives NULL before the divisor is looked at.
TEST_F(IntegerArithmeticTest, DivisionByZeroIsRefusedWhereverTheRowIsComputed) {
  run("CREATE TABLE Z (K INTEGER, I INTEGER, J INTEGER, S SMALLINT, B BIGINT, D DECIMAL(9,2), E DECIMAL(9,2), "
      "F DOUBLE, H DOUBLE, RZ REAL)");
  run("INSERT INTO Z VALUES (1, 7, 0, 0, 0, 1.50, 0.00, 2.5, 0, 0)");
  run("CREATE TABLE ZN (I INTEGER, J INTEGER, D DECIMAL(9,2), F DOUBLE)");
  run("INSERT INTO ZN VALUES (NULL, NULL, NULL, NULL)");
  run("CREATE VIEW ZV AS SELECT K, I / J AS IQ, D / E AS DQ, F / 0.0 AS FQ, MOD(I, J) AS IM, I + 1 AS I1 FROM Z");
  const std::vector<Case> cases = {
      {"SELECT I / 0 FROM Z", "22012"},
      {"SELECT I / J FROM Z", "22012"},
      {"SELECT I / S FROM Z", "22012"},
      {"SELECT B / B FROM Z", "22012"},
      {"SELECT (I + 1) / (I - 7) FROM Z", "22012"},
      {"VALUES 1 / 0", "22012"},
      {"VALUES 9223372036854775807 / 0", "22012"},
      {"SELECT D / E FROM Z", "22012"},
      {"SELECT D / 0 FROM Z", "22012"},
      {"SELECT I / E FROM Z", "22012"},
      {"SELECT D / J FROM Z", "22012"},
      {"SELECT SUM(D) / SUM(E) FROM Z", "22012"},
      {"SELECT SUM(D / E) FROM Z", "22012"},
      {"SELECT AVG(D / E) FROM Z", "22012"},
      {"SELECT F / 0.0 FROM Z", "22012"},
      {"SELECT F / 0 FROM Z", "22012"},
      {"SELECT F / H FROM Z", "22012"},
      {"SELECT F / RZ FROM Z", "22012"},
      {"SELECT F / J FROM Z", "22012"},
      {"SELECT F / E FROM Z", "22012"},
      {"SELECT I / H FROM Z", "22012"},
      {"SELECT (F / 2) / (I - 7) FROM Z", "22012"},
      // In the start or the length of a part of a string, where SQLite would take NULL for the quotient
      // and give NULL for the part.
      {"SELECT SUBSTR('abcdef', 1, 4 / J) FROM Z", "22012"},
      {"SELECT SUBSTR('abcdef', ABS(D / E)) FROM Z", "22012"},
      {"SELECT SUBSTRING('abcdef', 1.5 / 0) FROM Z", "22012"},
      {"SELECT SUBSTR('abcdef', F / H, 2) FROM Z", "22012"},
      {"SELECT SUBSTR('abcdef', I - 5, 14 / I) FROM Z", "bc"},
      {"SELECT F / -0.0e0 FROM Z", "22012"},
      {"SELECT MOD(I, 0) FROM Z", "22012"},
      {"SELECT MOD(I, J) FROM Z", "22012"},
      {"SELECT MOD(B, S) FROM Z", "22012"},
      {"SELECT MOD(D, E) FROM Z", "22012"},
      {"SELECT MOD(F, H) FROM Z", "22012"},
      {"SELECT MOD(D, 0) FROM Z", "22012"},
      {"SELECT MOD(D, 1.5 / 0) FROM Z", "22012"},
      {"SELECT MOD(D, MOD(1.5, 0)) FROM Z", "22012"},
      // A divisor of constants alone fails only where a row computes it: here none does.
      {"SELECT MOD(D, 1.5 / 0) FROM Z WHERE K = 2", "<none>"},
      {"SELECT MOD(D, MOD(1.5, 0)) FROM Z WHERE K = 2", "<none>"},
      {"SELECT MOD(B, MOD(26623.474, 0)) FROM Z WHERE K = 2", "<none>"},
      {"SELECT ROUND(D, 1.5 / 0) FROM Z WHERE K = 2", "<none>"},
      {"SELECT COUNT(CASE WHEN K = 2 THEN MOD(D, 7.5 / 0) END) FROM Z", "0"},
      {"SELECT COALESCE(D, MOD(D, MOD(1.5, 0))) FROM Z", "1.50"},
      // In a condition, a CASE, an ORDER BY, a view's column.
      {"SELECT COUNT(*) FROM Z WHERE I / J > 0", "22012"},
      {"SELECT COUNT(*) FROM Z WHERE F / H > 0", "22012"},
      {"SELECT COUNT(*) FROM Z WHERE D / E > 0", "22012"},
      {"SELECT CASE WHEN K = 1 THEN F / J END FROM Z", "22012"},
      {"SELECT K FROM Z ORDER BY I / J", "22012"},
      {"SELECT IQ FROM ZV", "22012"},
      {"SELECT DQ FROM ZV", "22012"},
      {"SELECT FQ FROM ZV", "22012"},
      {"SELECT IM FROM ZV", "22012"},
      {"SELECT I1 FROM ZV", "8"},
      // A value bound to the divisor's marker.
      {"SELECT I / ? FROM Z", "22012"},
      {"SELECT F / ? FROM Z", "22012"},
      {"SELECT D / ? FROM Z", "22012"},
      // A NULL operand gives NULL, the divisor zero or not.
      {"SELECT I / 0 FROM ZN", "<null>"},
      {"SELECT 0 / J FROM ZN", "<null>"},
      {"SELECT D / 0 FROM ZN", "<null>"},
      {"SELECT F / 0.0 FROM ZN", "<null>"},
      {"SELECT MOD(I, 0) FROM ZN", "<null>"},
      {"SELECT MOD(F, 0) FROM ZN", "<null>"},
      {"SELECT Z.I / ZN.J FROM Z, ZN", "<null>"},
      {"SELECT NULL / 0 FROM Z", "<null>"},
      {"SELECT CAST(NULL AS DOUBLE) / H FROM Z", "<null>"},
      // Divisors other than zero, as before.
      {"SELECT I / 2 FROM Z", "3"},
      {"SELECT -I / 2 FROM Z", "-3"},
      {"SELECT F / 2 FROM Z", "1.25"},
      {"SELECT F / (I - 6) FROM Z", "2.5"},
      {"SELECT D / F FROM Z", "0.6"},
      {"SELECT MOD(F, 2) FROM Z", "0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql, {0}), c.expected) << c.sql;
  // A statement that writes is refused whole: nothing stored, nothing changed.
  const std::vector<Case> writes = {
      {"INSERT INTO R (X, Y) SELECT I, I / J FROM Z", "22012"},
      {"INSERT INTO R (X, Y) SELECT F / H, 1 FROM Z", "22012"},
      {"INSERT INTO R (X, Y) VALUES (1, 1), (2, 2)", "<none>"},
      {"UPDATE R SET Y = Y / 0", "22012"},
      {"UPDATE R SET Y = MOD(Y, 0)", "22012"},
      {"UPDATE R SET Y = MOD(Y, MOD(1.5, 0)) WHERE X = 0", "<none>"},
      {"UPDATE R SET Y = 5 WHERE X / (Y - 1) > 0", "22012"},
      {"DELETE FROM R WHERE Y / (X - 2) = 0", "22012"},
      {"SELECT SUM(X * 10 + Y) FROM R", "33"},
  };
  for (const Case& c : writes) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

// A query that picks one row by its primary or a unique key computes its ORDER BY, GROUP BY, HAVING and
// DISTINCT for that row as for any number of rows: their errors are raised, and the order is kept.
TEST_F(IntegerArithmeticTest, AQueryOfOneKeyedRowComputesItsOrderAndGroups) {
  run("CREATE TABLE KT (ID INTEGER NOT NULL PRIMARY KEY, BIG BIGINT, U INTEGER NOT NULL, CONSTRAINT KU UNIQUE (U))");
  run("INSERT INTO KT VALUES (1, 9223372036854775807, 10), (2, 5, 20)");
  const std::vector<Case> cases = {
      // As on both rows ...
      {"SELECT ID FROM KT ORDER BY BIG * 2", "22003"},
      {"SELECT ID FROM KT ORDER BY 1 / 0", "22012"},
      // ... on the one row a key picks.
      {"SELECT ID FROM KT WHERE ID = 1 ORDER BY 1 / 0", "22012"},
      {"SELECT ID FROM KT WHERE ID = 1 ORDER BY BIG * 1000000", "22003"},
      {"SELECT ID FROM KT WHERE U = 10 ORDER BY BIG + 1", "22003"},
      {"SELECT ID FROM KT WHERE ID IN (1) ORDER BY BIG * 2 DESC", "22003"},
      {"SELECT ID FROM KT WHERE ID = 1 ORDER BY ID, ID / 0 FETCH FIRST 1 ROW ONLY", "22012"},
      {"SELECT * FROM KT WHERE ID = 1 ORDER BY BIG * 2", "22003"},
      {"SELECT * FROM (SELECT ID FROM KT WHERE ID = 1 ORDER BY ID / 0) AS Q", "22012"},
      {"SELECT (SELECT ID FROM KT WHERE ID = 1 ORDER BY BIG * 2) FROM KT", "22003"},
      {"SELECT A.ID FROM KT A, KT B WHERE A.ID = 1 ORDER BY A.BIG * 2", "22003"},
      {"SELECT COUNT(*) FROM KT WHERE ID = 1 GROUP BY BIG / 0", "22012"},
      {"SELECT ID FROM KT WHERE ID = 1 GROUP BY ID, BIG * 2", "22003"},
      {"SELECT ID FROM KT WHERE U = 10 GROUP BY ID HAVING SUM(BIG) + 1 > 0", "22003"},
      {"SELECT DISTINCT ID, BIG * 2 FROM KT WHERE ID = 1", "22003"},
      {"SELECT COUNT(DISTINCT BIG * 2) FROM KT WHERE U = 10", "22003"},
      // The row and its columns are those of the query without an ORDER BY; the order is the keys'.
      {"SELECT * FROM KT WHERE ID = 2 ORDER BY BIG - 1", "2"},
      {"SELECT COUNT(*) FROM (SELECT * FROM KT WHERE ID = 2 ORDER BY BIG - 1) AS Q", "1"},
      {"SELECT ID FROM KT ORDER BY BIG - ID", "2"},
      {"SELECT ID FROM KT ORDER BY -ID, BIG / 1", "2"},
      {"SELECT ID FROM KT ORDER BY U / 10 DESC FETCH FIRST 1 ROW ONLY", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
  // A '*' shows the table's columns only.
  EXPECT_EQ(run("SELECT * FROM KT WHERE ID = 2 ORDER BY BIG - 1"), (Rows{{"2", "5", "20"}}));
}

// A REAL or DOUBLE operation, SUM, AVG or floating-point function whose result leaves the doubles (an
// infinity) or is no number is refused with 22003, as is a function's argument outside its domain
// (SQRT of a negative number, LN or LOG10 of 0, ACOS of 2, POWER of a negative number to a fraction),
// wherever the row is computed; where SQLite would go on with an infinity, or a NaN it shows as NULL.
// Expected values: Python's float arithmetic and math module (an overflow there is math.isinf of the
// result, or an OverflowError; a domain error a ValueError).
TEST_F(IntegerArithmeticTest, FloatingPointOverflowAndUndefinedResultsAreRefused) {
  run("CREATE TABLE FP (K INTEGER, F DOUBLE, G DOUBLE, N DOUBLE, R REAL, D DECIMAL(9,2), I INTEGER)");
  run("INSERT INTO FP VALUES (1, 1e308, -1e308, -1, 3e38, 2.50, 10)");
  run("INSERT INTO FP VALUES (2, 1e308, 1e-300, 2, 1, 1.00, 0)");
  run("CREATE TABLE FN (F DOUBLE, N DOUBLE)");
  run("INSERT INTO FN VALUES (NULL, NULL)");
  run("CREATE VIEW FV AS SELECT K, F * I AS X, F / 2 AS H, SQRT(N) AS Q FROM FP");
  const std::vector<Case> cases = {
      // Overflow of + - * / of doubles, and of a REAL or DOUBLE with an integer or a DECIMAL.
      {"SELECT F * 10 FROM FP WHERE K = 1", "22003"},
      {"SELECT F + F FROM FP WHERE K = 1", "22003"},
      {"SELECT G - F FROM FP WHERE K = 1", "22003"},
      {"SELECT -F * 10 FROM FP WHERE K = 1", "22003"},
      {"SELECT F / 1e-10 FROM FP WHERE K = 1", "22003"},
      {"SELECT F / G FROM FP WHERE K = 2", "22003"},
      {"SELECT F * I FROM FP WHERE K = 1", "22003"},
      {"SELECT F * D FROM FP WHERE K = 1", "22003"},
      {"SELECT R * F FROM FP WHERE K = 1", "22003"},
      {"VALUES 1E308 * 10", "22003"},
      // Undefined: inf - inf never comes about, its first operation already refused.
      {"SELECT (F * 10) - (F * 10) FROM FP WHERE K = 1", "22003"},
      // Sums and averages whose running sum leaves the doubles.
      {"SELECT SUM(F) FROM FP", "22003"},
      {"SELECT AVG(F) FROM FP", "22003"},
      {"SELECT SUM(F) + SUM(F) FROM FP WHERE K = 1", "22003"},
      {"SELECT AVG(F * 2) FROM FP WHERE K = 1", "22003"},
      {"SELECT K FROM FP GROUP BY K HAVING SUM(F) * 2 > 0", "22003"},
      // Functions: a result beyond the doubles, an argument outside the domain.
      {"SELECT POWER(10.0E0, 400) FROM FP WHERE K = 1", "22003"},
      {"SELECT EXP(710) FROM FP WHERE K = 1", "22003"},
      {"SELECT SINH(F) FROM FP WHERE K = 1", "22003"},
      {"SELECT COSH(G) FROM FP WHERE K = 1", "22003"},
      {"SELECT DEGREES(F) FROM FP WHERE K = 1", "22003"},
      {"SELECT SQRT(N) FROM FP WHERE K = 1", "22003"},
      {"SELECT LN(0.0E0) FROM FP WHERE K = 1", "22003"},
      {"SELECT LN(N) FROM FP WHERE K = 1", "22003"},
      {"SELECT LOG(0) FROM FP WHERE K = 1", "22003"},
      {"SELECT LOG10(0) FROM FP WHERE K = 1", "22003"},
      {"SELECT POWER(N, 0.5) FROM FP WHERE K = 1", "22003"},
      {"SELECT POWER(0, -1) FROM FP WHERE K = 1", "22003"},
      {"SELECT ACOS(2) FROM FP WHERE K = 1", "22003"},
      {"SELECT ASIN(-2.0E0) FROM FP WHERE K = 1", "22003"},
      {"SELECT ATANH(N) FROM FP WHERE K = 1", "22003"},
      // In a condition, an ORDER BY, a CASE, a cast, a view's column, beside a marker.
      {"SELECT COUNT(*) FROM FP WHERE F * 10 = F * 100", "22003"},
      {"SELECT K FROM FP ORDER BY F * 2", "22003"},
      {"SELECT CASE WHEN K = 1 THEN F * I END FROM FP", "22003"},
      {"SELECT CAST(F * 10 AS VARCHAR(20)) FROM FP WHERE K = 1", "22003"},
      {"SELECT DECIMAL(F * 10, 31, 0) FROM FP WHERE K = 1", "22003"},
      {"SELECT X FROM FV WHERE K = 1", "22003"},
      {"SELECT Q FROM FV WHERE K = 1", "22003"},
      {"SELECT F / ? FROM FP WHERE K = 1", "22003"},
      // Results within the doubles, as before (shown with the shortest digits of the double).
      {"SELECT CAST(X AS VARCHAR(30)) FROM FV WHERE K = 2", "0"},
      {"SELECT CAST(H AS VARCHAR(30)) FROM FV WHERE K = 2", "5e+307"},
      {"SELECT CAST(Q AS VARCHAR(30)) FROM FV WHERE K = 2", "1.4142135623730951"},
      {"SELECT CAST(F / 2 + F / 2 AS VARCHAR(30)) FROM FP WHERE K = 1", "1e+308"},
      {"SELECT CAST(F * 1.5 + G AS VARCHAR(30)) FROM FP WHERE K = 2", "1.5e+308"},
      {"SELECT F * 1.8 FROM FP WHERE K = 2", "22003"},
      {"SELECT CAST(F * 0.5 + F * 0.5 + G AS VARCHAR(30)) FROM FP WHERE K = 1", "0"},
      {"SELECT CAST(F + G * 0.5 AS VARCHAR(30)) FROM FP WHERE K = 1", "5e+307"},
      {"SELECT CAST(R * 10 AS VARCHAR(30)) FROM FP WHERE K = 1", "3.000000005497756e+39"},
      {"SELECT CAST(F * G AS VARCHAR(30)) FROM FP WHERE K = 2", "1e+08"},
      {"SELECT CAST(SUM(F) AS VARCHAR(30)) FROM FP WHERE K = 1", "1e+308"},
      {"SELECT CAST(AVG(F) + AVG(G) AS VARCHAR(30)) FROM FP WHERE K = 1", "0"},
      {"SELECT CAST(LN(10) AS VARCHAR(30)) FROM FP WHERE K = 1", "2.302585092994046"},
      {"SELECT CAST(LOG10(1000) AS VARCHAR(30)) FROM FP WHERE K = 1", "3"},
      {"SELECT CAST(ACOS(N) AS VARCHAR(30)) FROM FP WHERE K = 1", "3.141592653589793"},
      {"SELECT CAST(ASIN(1) AS VARCHAR(30)) FROM FP WHERE K = 1", "1.5707963267948966"},
      {"SELECT CAST(EXP(709) AS VARCHAR(30)) FROM FP WHERE K = 1", "8.218407461554972e+307"},
      {"SELECT CAST(SINH(700) AS VARCHAR(30)) FROM FP WHERE K = 1", "5.0711602736750225e+303"},
      {"SELECT CAST(ATANH(0.5) AS VARCHAR(30)) FROM FP WHERE K = 1", "0.5493061443340548"},
      {"SELECT CAST(POWER(2, 1023) AS VARCHAR(30)) FROM FP WHERE K = 1", "8.98846567431158e+307"},
      {"SELECT CAST(POWER(N, -1) AS VARCHAR(30)) FROM FP WHERE K = 1", "-1"},
      {"SELECT CAST(POWER(-2, 3) AS VARCHAR(30)) FROM FP WHERE K = 1", "-8"},
      {"SELECT CAST(POWER(0, 0) AS VARCHAR(30)) FROM FP WHERE K = 1", "1"},
      {"SELECT CAST(SQRT(0) AS VARCHAR(30)) FROM FP WHERE K = 1", "0"},
      // A NULL operand or argument gives NULL.
      {"SELECT F * 10 FROM FN", "<null>"},
      {"SELECT SQRT(N), LN(N) FROM FN", "<null>"},
      {"SELECT POWER(N, 0.5) FROM FN", "<null>"},
      {"SELECT SUM(F) FROM FN", "<null>"},
      {"SELECT AVG(F) FROM FN", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql, {1e-10}), c.expected) << c.sql;
  // A statement that writes is refused whole: no infinity and no NULL in place of a NaN stored.
  const std::vector<Case> writes = {
      {"INSERT INTO FN (F) SELECT F * 10 FROM FP WHERE K = 1", "22003"},
      {"INSERT INTO FN (F) SELECT (F * 10) - (F * 10) FROM FP WHERE K = 1", "22003"},
      {"INSERT INTO FN (F, N) SELECT F, SQRT(N) FROM FP", "22003"},
      {"UPDATE FP SET F = F * 2", "22003"},
      {"UPDATE FP SET N = LN(N) WHERE K = 1", "22003"},
      {"DELETE FROM FP WHERE F * 10 > 0", "22003"},
      {"SELECT COUNT(*) FROM FN", "1"},
      {"SELECT CAST(SUM(F) AS VARCHAR(30)) FROM FP WHERE K = 2", "1e+308"},
      {"SELECT CAST(SUM(N) AS VARCHAR(30)) FROM FP", "1"},
  };
  for (const Case& c : writes) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

// AVG of SMALLINT, INTEGER and BIGINT values is an integer of their type, the exact average cut toward
// zero (1 and 2 average 1, -1 and -2 average -1), however near the ends of the BIGINT range the values
// lie. Expected values: Python's math.trunc(Fraction(sum(v), len(v))).
TEST_F(IntegerArithmeticTest, AveragesOfIntegersAreExactAndCutTowardZero) {
  run("CREATE TABLE A (G INTEGER, S SMALLINT, I INTEGER, B BIGINT, F DOUBLE, D DECIMAL(5,1))");
  run("INSERT INTO A VALUES (1, 1, 1, 9223372036854775807, 1, 1.0), (1, 2, 2, 9223372036854775806, 2, 2.0)");
  run("INSERT INTO A VALUES (2, -1, -1, -9223372036854775808, 1, 1.0), (2, -2, -2, -9223372036854775807, 1, 2.0)");
  run("INSERT INTO A VALUES (3, 32767, 2147483647, 9223372036854775807, NULL, NULL)");
  run("INSERT INTO A VALUES (3, 32766, 2147483647, 9223372036854775807, NULL, NULL)");
  run("INSERT INTO A VALUES (3, 32767, 2147483646, 9223372036854775807, NULL, NULL)");
  run("INSERT INTO A VALUES (3, 32767, 2147483647, 9223372036854775806, NULL, NULL)");
  run("INSERT INTO A VALUES (4, 1, 1, 1, NULL, NULL), (4, 1, 1, 1, NULL, NULL), (4, 1, 1, 1, NULL, NULL)");
  run("INSERT INTO A VALUES (4, 5, 5, 5, NULL, NULL), (5, NULL, NULL, NULL, NULL, NULL)");
  run("INSERT INTO A VALUES (6, -7, -7, -7, NULL, NULL), (6, 2, 2, 2, NULL, NULL)");
  const std::vector<Case> cases = {
      {"SELECT AVG(I) FROM A WHERE G = 1", "1"},
      {"SELECT AVG(S) FROM A WHERE G = 1", "1"},
      {"SELECT AVG(B) FROM A WHERE G = 1", "9223372036854775806"},
      {"SELECT AVG(I) FROM A WHERE G = 2", "-1"},
      {"SELECT AVG(S) FROM A WHERE G = 2", "-1"},
      {"SELECT AVG(B) FROM A WHERE G = 2", "-9223372036854775807"},
      {"SELECT AVG(S) FROM A WHERE G = 3", "32766"},
      {"SELECT AVG(I) FROM A WHERE G = 3", "2147483646"},
      {"SELECT AVG(B) FROM A WHERE G = 3", "9223372036854775806"},
      {"SELECT AVG(I) FROM A WHERE G = 6", "-2"},
      {"SELECT AVG(-I) FROM A WHERE G = 6", "2"},
      {"SELECT AVG(I) FROM A WHERE G = 4", "2"},
      {"SELECT AVG(DISTINCT I) FROM A WHERE G = 4", "3"},
      {"SELECT AVG(DISTINCT B) FROM A WHERE G = 3", "9223372036854775806"},
      {"SELECT AVG(I + 1) FROM A WHERE G = 1", "2"},
      {"SELECT AVG(I) * 2 FROM A WHERE G = 1", "2"},
      {"SELECT AVG(I) FROM A WHERE G = 5", "<null>"},
      {"SELECT AVG(I) FROM A WHERE G = 7", "<null>"},
      {"SELECT G FROM A GROUP BY G HAVING AVG(I) = 1", "1"},
      // DECIMAL and DOUBLE values keep their fractions.
      {"SELECT AVG(F) FROM A WHERE G = 1", "1.5"},
      {"SELECT AVG(D) FROM A WHERE G = 1", "1.500000000000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
  // A view's column, catalogued INTEGER, holds the integer: a condition on it finds its row; stored
  // into an integer column it is the same value.
  run("CREATE VIEW AV AS SELECT G, AVG(I) AS M, AVG(B) AS MB FROM A GROUP BY G");
  const std::vector<Case> stored = {
      {"SELECT G FROM AV WHERE M = 1", "1"},
      {"SELECT M * 2 FROM AV WHERE G = 1", "2"},
      {"SELECT MB FROM AV WHERE G = 2", "-9223372036854775807"},
      {"SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'AV' AND COLNAME = 'M'", "INTEGER"},
      {"SELECT TYPENAME FROM SYSCAT.COLUMNS WHERE TABNAME = 'AV' AND COLNAME = 'MB'", "BIGINT"},
      {"INSERT INTO R (X, Y) SELECT AVG(B), AVG(I) FROM A WHERE G = 1", "<none>"},
      {"SELECT Y FROM R", "1"},
      {"SELECT X FROM R", "9223372036854775806"},
  };
  for (const Case& c : stored) EXPECT_EQ(outcome(c.sql), c.expected) << c.sql;
}

}  // namespace
}  // namespace orx::testing
