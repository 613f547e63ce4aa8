// The caption of a running command: its per cent, the time left, the wait for the device, and how
// often it may change.
#include <QTest>
#include <chrono>
#include <cstdint>
#include <optional>

#include "progress_caption.h"

using progress_caption::Command;
using std::chrono::milliseconds;

// Text is checked as a plain function of its arguments, one row for each case. Pace keeps state
// between calls, so pace() takes a single object through a sequence of steps.
class ProgressCaptionTest : public QObject {
  Q_OBJECT

 private slots:
  void text_data();
  void text();
  void flushText_data();
  void flushText();
  void pace();
};

void ProgressCaptionTest::text_data() {
  QTest::addColumn<bool>("split");
  QTest::addColumn<quint64>("done");
  QTest::addColumn<quint64>("total");
  QTest::addColumn<int>("elapsedMs");
  QTest::addColumn<QString>("caption");

  // Of 64 bits, since 5 GiB does not fit in 32.
  constexpr quint64 kGiB = quint64{1} << 30;
  QTest::newRow("split, nothing yet")
      << true << quint64{0} << quint64{100} << 0 << "Morcelo !! — Découpage : 0 %";
  QTest::newRow("join, 39 %") << false << quint64{39} << quint64{100} << 500
                              << "Morcelo !! — Jonction : 39 %";
  QTest::newRow("rounded down") << true << quint64{399} << quint64{1000} << 0
                                << "Morcelo !! — Découpage : 39 %";
  // The exact value is just under 100, and rounding to the nearest would announce the end too
  // early.
  QTest::newRow("one byte short of the end")
      << true << 5 * kGiB - 1 << 5 * kGiB << 0 << "Morcelo !! — Découpage : 99 %";
  QTest::newRow("no time left before two seconds")
      << true << quint64{50} << quint64{100} << 1999 << "Morcelo !! — Découpage : 50 %";
  // The time left is the elapsed time × bytes left / bytes done: 2000 ms × 50 / 50 is exactly 2 s,
  // with nothing to round up. One millisecond less, in the row above, gives no time at all.
  QTest::newRow("two seconds: as long again")
      << true << quint64{50} << quint64{100} << 2000 << "Morcelo !! — Découpage : 50 %, reste 2 s";
  // A quarter took 10 s, so the other three quarters take 30 s.
  QTest::newRow("a quarter of 5 GiB in 10 s")
      << false << 5 * kGiB / 4 << 5 * kGiB << 10000 << "Morcelo !! — Jonction : 25 %, reste 30 s";
  // 5000 ms × 1 / 999 is about 5 ms, which must not show as 0 s.
  QTest::newRow("a part of a second left counts as one")
      << true << quint64{999} << quint64{1000} << 5000
      << "Morcelo !! — Découpage : 99 %, reste 1 s";
  // 2001 ms × 1 / 2 is 1000.5 ms, just over one second, hence 2 s.
  QTest::newRow("rounded up to the second")
      << true << quint64{2} << quint64{3} << 2001 << "Morcelo !! — Découpage : 66 %, reste 2 s";
  QTest::newRow("99 s") << true << quint64{1} << quint64{2} << 99000
                        << "Morcelo !! — Découpage : 50 %, reste 99 s";
  // From 100 s on the unit is the minute, rounded to the nearest and no longer up: 100 s is 1.67
  // min and shows as 2.
  QTest::newRow("100 s: in minutes")
      << true << quint64{1} << quint64{2} << 100000 << "Morcelo !! — Découpage : 50 %, reste 2 min";
  // 149 s is 2.48 min and goes down to 2; the 150 s of the next row are 2.5 min and go up to 3.
  QTest::newRow("2 min 29 s") << true << quint64{1} << quint64{2} << 149000
                              << "Morcelo !! — Découpage : 50 %, reste 2 min";
  QTest::newRow("2 min 30 s") << true << quint64{1} << quint64{2} << 150000
                              << "Morcelo !! — Découpage : 50 %, reste 3 min";
  // With no byte done, the formula for the time left would divide by zero.
  QTest::newRow("nothing copied after 5 s: no rate to go by")
      << true << quint64{0} << quint64{100} << 5000 << "Morcelo !! — Découpage : 0 %";
  // 2^62 × 100 does not fit in 64 bits, so a per cent computed by multiplying first would come out
  // wrong here.
  QTest::newRow("a length near the 64-bit limit")
      << true << (quint64{1} << 62) << (quint64{1} << 63) << 0 << "Morcelo !! — Découpage : 50 %";
  // Once done reaches total, the wait for the device takes the place of the per cent and of the
  // time left, even after two seconds.
  QTest::newRow("split, every byte copied") << true << quint64{100} << quint64{100} << 3000
                                            << "Morcelo !! — Découpage : écriture sur le disque";
  QTest::newRow("join, every byte copied")
      << false << 5 * kGiB << 5 * kGiB << 0 << "Morcelo !! — Jonction : écriture sur le disque";
}

void ProgressCaptionTest::flushText_data() {
  QTest::addColumn<quint64>("onDevice");
  QTest::addColumn<quint64>("total");
  QTest::addColumn<QString>("caption");
  QTest::newRow("none yet") << quint64{0} << quint64{100}
                            << "Morcelo !! — Découpage : écriture sur le disque, 0 %";
  QTest::newRow("45 %, rounded down")
      << quint64{459} << quint64{1000} << "Morcelo !! — Découpage : écriture sur le disque, 45 %";
  QTest::newRow("all of 5 GiB") << quint64{5} << quint64{5}
                                << "Morcelo !! — Découpage : écriture sur le disque, 100 %";
}

// Passes total as done too, since the share on the device only matters once every byte is copied.
// The rows of text_data leave that last argument out and get the caption without a share.
void ProgressCaptionTest::flushText() {
  QFETCH(quint64, onDevice);
  QFETCH(quint64, total);
  QFETCH(QString, caption);
  QCOMPARE(progress_caption::Text(Command::kSplit, total, total, milliseconds(0), onDevice),
           caption);
}

void ProgressCaptionTest::text() {
  QFETCH(bool, split);
  QFETCH(quint64, done);
  QFETCH(quint64, total);
  QFETCH(int, elapsedMs);
  QFETCH(QString, caption);
  QCOMPARE(progress_caption::Text(split ? Command::kSplit : Command::kJoin, done, total,
                                  milliseconds(elapsedMs)),
           caption);
}

// Next returns the new caption, or nothing when the one on show has to stay. The steps share one
// Pace, so their order matters: each depends on when the caption last changed.
void ProgressCaptionTest::pace() {
  using Clock = progress_caption::Pace::Clock;
  // The times are made up from this start and no clock is read, so the limits can be checked to
  // the millisecond on a slow machine too.
  const Clock::time_point start{};
  progress_caption::Pace pace(Command::kSplit, start);
  struct Step {
    std::uint64_t done;
    std::uint64_t onDevice;
    int atMs;
    std::optional<QString> caption;
  };
  // A step that gets no caption does not restart the interval: 259 ms is refused, yet 260 ms
  // passes, 250 ms after the change at 10 ms. At 2600 ms, 40 % done leaves 2600 × 60 / 40 = 3900
  // ms, shown as 4 s. The wait begins at 2710 ms, so its share first shows at 3710 ms, and next at
  // 3960 ms.
  const Step steps[] = {
      {1, 0, 10, "Morcelo !! — Découpage : 1 %"},  // the first progress shows at once
      {5, 0, 100, std::nullopt},
      {10, 0, 259, std::nullopt},  // 249 ms after the last change
      {11, 0, 260, "Morcelo !! — Découpage : 11 %"},
      {12, 0, 400, std::nullopt},
      {40, 0, 2600, "Morcelo !! — Découpage : 40 %, reste 4 s"},
      {99, 0, 2700, std::nullopt},
      // At once: the wait for the device may be long.
      {100, 30, 2710, "Morcelo !! — Découpage : écriture sur le disque"},
      {100, 40, 3000, std::nullopt},
      {100, 45, 3709, std::nullopt},  // its share only once it has lasted a second
      {100, 45, 3710, "Morcelo !! — Découpage : écriture sur le disque, 45 %"},
      {100, 50, 3959, std::nullopt},  // then at most four times a second
      {100, 60, 3960, "Morcelo !! — Découpage : écriture sur le disque, 60 %"},
      {100, 100, 4300, "Morcelo !! — Découpage : écriture sur le disque, 100 %"},
  };
  // The total is 100, so done and onDevice read directly as per cents.
  for (const Step& step : steps) {
    QCOMPARE(pace.Next(step.done, 100, step.onDevice, start + milliseconds(step.atMs)),
             step.caption);
  }
}

QTEST_MAIN(ProgressCaptionTest)
#include "progress_caption_test.moc"
