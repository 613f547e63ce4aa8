// The caption of a running command: its per cent, the time left, the wait for the device, and how
// often it may change.
#include <QTest>
#include <chrono>
#include <cstdint>
#include <optional>

#include "progress_caption.h"

using progress_caption::Command;
using std::chrono::milliseconds;

class ProgressCaptionTest : public QObject {
  Q_OBJECT

 private slots:
  void text_data();
  void text();
  void pace();
  void aPauseDoesNotCountAsRunning();
};

void ProgressCaptionTest::text_data() {
  QTest::addColumn<bool>("split");
  QTest::addColumn<quint64>("done");
  QTest::addColumn<quint64>("total");
  QTest::addColumn<int>("elapsedMs");
  QTest::addColumn<QString>("caption");

  constexpr quint64 kGiB = quint64{1} << 30;
  QTest::newRow("split, nothing yet")
      << true << quint64{0} << quint64{100} << 0 << "Morcelo !! — Découpage : 0 %";
  QTest::newRow("join, 39 %") << false << quint64{39} << quint64{100} << 500
                              << "Morcelo !! — Jonction : 39 %";
  QTest::newRow("rounded down") << true << quint64{399} << quint64{1000} << 0
                                << "Morcelo !! — Découpage : 39 %";
  QTest::newRow("one byte short of the end")
      << true << 5 * kGiB - 1 << 5 * kGiB << 0 << "Morcelo !! — Découpage : 99 %";
  QTest::newRow("no time left before two seconds")
      << true << quint64{50} << quint64{100} << 1999 << "Morcelo !! — Découpage : 50 %";
  QTest::newRow("two seconds: as long again")
      << true << quint64{50} << quint64{100} << 2000 << "Morcelo !! — Découpage : 50 %, reste 2 s";
  QTest::newRow("a quarter of 5 GiB in 10 s")
      << false << 5 * kGiB / 4 << 5 * kGiB << 10000 << "Morcelo !! — Jonction : 25 %, reste 30 s";
  QTest::newRow("a part of a second left counts as one")
      << true << quint64{999} << quint64{1000} << 5000
      << "Morcelo !! — Découpage : 99 %, reste 1 s";
  QTest::newRow("rounded up to the second")
      << true << quint64{2} << quint64{3} << 2001 << "Morcelo !! — Découpage : 66 %, reste 2 s";
  QTest::newRow("99 s") << true << quint64{1} << quint64{2} << 99000
                        << "Morcelo !! — Découpage : 50 %, reste 99 s";
  QTest::newRow("100 s: in minutes")
      << true << quint64{1} << quint64{2} << 100000 << "Morcelo !! — Découpage : 50 %, reste 2 min";
  QTest::newRow("2 min 29 s") << true << quint64{1} << quint64{2} << 149000
                              << "Morcelo !! — Découpage : 50 %, reste 2 min";
  QTest::newRow("2 min 30 s") << true << quint64{1} << quint64{2} << 150000
                              << "Morcelo !! — Découpage : 50 %, reste 3 min";
  QTest::newRow("nothing copied after 5 s: no rate to go by")
      << true << quint64{0} << quint64{100} << 5000 << "Morcelo !! — Découpage : 0 %";
  QTest::newRow("a length near the 64-bit limit")
      << true << (quint64{1} << 62) << (quint64{1} << 63) << 0 << "Morcelo !! — Découpage : 50 %";
  QTest::newRow("split, every byte copied") << true << quint64{100} << quint64{100} << 3000
                                            << "Morcelo !! — Découpage : écriture sur le disque";
  QTest::newRow("join, every byte copied")
      << false << 5 * kGiB << 5 * kGiB << 0 << "Morcelo !! — Jonction : écriture sur le disque";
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

void ProgressCaptionTest::pace() {
  using Clock = progress_caption::Pace::Clock;
  const Clock::time_point start{};
  progress_caption::Pace pace(Command::kSplit, start);
  struct Step {
    std::uint64_t done;
    int atMs;
    std::optional<QString> caption;
  };
  const Step steps[] = {
      {1, 10, "Morcelo !! — Découpage : 1 %"},  // the first progress shows at once
      {5, 100, std::nullopt},
      {10, 259, std::nullopt},  // 249 ms after the last change
      {11, 260, "Morcelo !! — Découpage : 11 %"},
      {12, 400, std::nullopt},
      {40, 2600, "Morcelo !! — Découpage : 40 %, reste 4 s"},
      {99, 2700, std::nullopt},
      {100, 2710, "Morcelo !! — Découpage : écriture sur le disque"},  // at once: nothing follows
      {100, 3500, std::nullopt},
  };
  for (const Step& step : steps) {
    QCOMPARE(pace.Next(step.done, 100, start + milliseconds(step.atMs)), step.caption);
  }
}

void ProgressCaptionTest::aPauseDoesNotCountAsRunning() {
  using Clock = progress_caption::Pace::Clock;
  const Clock::time_point start{};
  progress_caption::Pace pace(Command::kJoin, start);
  QCOMPARE(pace.Next(10, 100, start + milliseconds(500)), "Morcelo !! — Jonction : 10 %");
  // Three seconds on the question: 1.5 s of running so far, no time left shown yet.
  pace.Pause(milliseconds(3000));
  QCOMPARE(pace.Next(20, 100, start + milliseconds(4500)), "Morcelo !! — Jonction : 20 %");
  // Then at the rate of the running time only: 60 % in 3 s, 2 s left.
  QCOMPARE(pace.Next(60, 100, start + milliseconds(6000)),
           "Morcelo !! — Jonction : 60 %, reste 2 s");
}

QTEST_MAIN(ProgressCaptionTest)
#include "progress_caption_test.moc"
