// The hint chime comes from its module: a chime file that is there plays
// (or, without an audio output, says so once) and never fails to load; a
// missing file is said once and then left alone.

#include "core/Log.h"
#include "help/hints/HintChime.h"
#include "help/hints/TolSoundPlayer.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

// A tenth of a second of a 440 Hz tone, 16-bit mono PCM at 22,050 Hz.
void writeChime(const QString& path) {
  const int rate = 22050;
  const int samples = rate / 10;
  QByteArray pcm;
  QDataStream data(&pcm, QIODevice::WriteOnly);
  data.setByteOrder(QDataStream::LittleEndian);
  for (int i = 0; i < samples; ++i) data << qint16((i / 25) % 2 ? 8000 : -8000);
  QByteArray wav;
  QDataStream out(&wav, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + pcm.size());
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(pcm.size());
  wav += pcm;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(wav);
}

TEST(HintChime, AChimeThatIsThereLoadsThroughTheModule) {
  ASSERT_NE(hintChimeModule(), nullptr) << "the chime module was not loaded";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("chime.wav"));
  writeChime(path);
  LogCapture log;
  TolSoundPlayer player(path);
  player.play();
  player.play();
  EXPECT_FALSE(log.contains(QStringLiteral("Fehler beim Laden"))) << log.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Datei fehlt")));
  EXPECT_LE(log.lines().filter(QStringLiteral("kein Audioausgang")).size(), 1);
}

TEST(HintChime, AMissingFileIsSaidOnce) {
  QTemporaryDir dir;
  LogCapture log;
  TolSoundPlayer player(dir.filePath(QStringLiteral("none.wav")));
  player.play();
  player.play();
  EXPECT_EQ(log.lines().filter(QStringLiteral("Datei fehlt")).size(), 1);
}

}  // namespace
}  // namespace tolvane::help
