// The numeric test and the conversion of the size text, under a point and a comma locale.
#include <QLocale>
#include <QTest>
#include <cmath>

#include "size_text.h"

// Feeds one table of typed sizes through three steps: whether the text counts as numeric in a
// locale, which whole number it converts to, and whether that number is accepted as a size in KB.
// Only the first step is given the locale, so the answers can differ for one text. A separate test
// covers the values a double can't hold.
class SizeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void testAndConversion_data();
  void testAndConversion();
  void conversionBeyondADouble();
};

void SizeTextTest::testAndConversion_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("numeric");
  // The number after rounding but before the range check: -5 and 2097152 stand here as they are
  // and become 0 in the next column.
  QTest::addColumn<double>("whole");
  QTest::addColumn<int>("sizeKB");  // 0: refused

  const QString point = QStringLiteral("en_US");
  const QString comma = QStringLiteral("fr_FR");
  const QString commaPointGroups = QStringLiteral("de_DE");
  QTest::newRow("point: blank-padded 700") << point << " 700 " << true << 700.0 << 700;
  QTest::newRow("point: 1e3") << point << "1e3" << true << 1000.0 << 1000;
  QTest::newRow("point: 1400.5 halfway to even") << point << "1400.5" << true << 1400.0 << 1400;
  QTest::newRow("point: 701.5 halfway to even") << point << "701.5" << true << 702.0 << 702;
  QTest::newRow("point: 2.5 halfway to even") << point << "2.5" << true << 2.0 << 2;
  QTest::newRow("point: 700.4") << point << "700.4" << true << 700.0 << 700;
  QTest::newRow("point: 700.6") << point << "700.6" << true << 701.0 << 701;
  // In en_US the comma groups digits, so the text is numeric, but the conversion stops at the
  // comma and yields 1.
  QTest::newRow("point: grouped 1,400") << point << "1,400" << true << 1.0 << 1;
  QTest::newRow("point: +300") << point << "+300" << true << 300.0 << 300;
  QTest::newRow("point: empty") << point << "" << false << 0.0 << 0;
  QTest::newRow("point: blanks only") << point << "   " << false << 0.0 << 0;
  QTest::newRow("point: abc") << point << "abc" << false << 0.0 << 0;
  QTest::newRow("point: 12abc") << point << "12abc" << false << 12.0 << 12;
  // The conversion skips blanks between digits, so 7, 0 and 0 join into 700 although the text
  // isn't numeric.
  QTest::newRow("point: blanks inside") << point << "7 0\t0\n" << false << 700.0 << 700;
  QTest::newRow("point: 1e without exponent digits") << point << "1e" << false << 1.0 << 1;
  QTest::newRow("point: 0") << point << "0" << true << 0.0 << 0;
  QTest::newRow("point: 0.5 halfway to 0") << point << "0.5" << true << 0.0 << 0;
  QTest::newRow("point: -5") << point << "-5" << true << -5.0 << 0;
  QTest::newRow("point: smallest 1") << point << "1" << true << 1.0 << 1;
  QTest::newRow("point: largest 2097151") << point << "2097151" << true << 2097151.0 << 2097151;
  QTest::newRow("point: 2097152") << point << "2097152" << true << 2097152.0 << 0;
  // Rounding comes before the range check: 2097151.5 goes to the even 2097152, one above the
  // largest size accepted.
  QTest::newRow("point: 2097151.5 rounds beyond") << point << "2097151.5" << true << 2097152.0 << 0;
  QTest::newRow("point: 1e12") << point << "1e12" << true << 1e12 << 0;
  QTest::newRow("comma: 1,5") << comma << "1,5" << true << 1.0 << 1;
  QTest::newRow("comma: 1400,9") << comma << "1400,9" << true << 1400.0 << 1400;
  QTest::newRow("comma: blank-padded 700") << comma << " 700 " << true << 700.0 << 700;
  QTest::newRow("comma: 1400.5 is no number") << comma << "1400.5" << false << 1400.0 << 1400;
  QTest::newRow("comma: abc") << comma << "abc" << false << 0.0 << 0;
  QTest::newRow("comma: 1e3") << comma << "1e3" << true << 1000.0 << 1000;
  // The point groups digits in de_DE, yet the conversion reads it as a decimal point: 1.4, rounded
  // to 1.
  QTest::newRow("comma, point groups: 1.400") << commaPointGroups << "1.400" << true << 1.0 << 1;
}

void SizeTextTest::testAndConversion() {
  QFETCH(QString, locale);
  QFETCH(QString, text);
  QFETCH(bool, numeric);
  QFETCH(double, whole);
  QFETCH(int, sizeKB);

  QCOMPARE(size_text::IsNumeric(text, QLocale(locale)), numeric);
  const double converted = size_text::ToWholeNumber(text);
  QCOMPARE(converted, whole);
  // A refused size comes back empty and is turned into 0, which no accepted row expects.
  QCOMPARE(size_text::ToSizeKB(converted).value_or(0), sizeKB);
}

void SizeTextTest::conversionBeyondADouble() {
  QVERIFY(std::isinf(size_text::ToWholeNumber(u"1e400")));
  // Infinity must be refused like any number above the largest size.
  QVERIFY(!size_text::ToSizeKB(size_text::ToWholeNumber(u"1e400")));
  QCOMPARE(size_text::ToWholeNumber(u"-1e400"), -HUGE_VAL);
  QCOMPARE(size_text::ToWholeNumber(u"1e-400"), 0.0);
  // NaN fails every ordered comparison, so it needs its own check that the range test refuses it.
  QVERIFY(!size_text::ToSizeKB(std::nan("")));
}

QTEST_GUILESS_MAIN(SizeTextTest)
#include "size_text_test.moc"
