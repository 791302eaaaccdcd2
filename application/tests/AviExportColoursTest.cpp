// An AVI exported from the program shows the frames as the player shows
// them: the overflow colours and the frame markers keep their colours
// (each has a palette entry of its own) instead of turning black, as ffmpeg
// decodes the file.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvFileSpec.h"
#include "AdvFrame.h"
#include "CDlgExportVideoFile.h"
#include "CDlgFrameMarkers.h"
#include "CHistogramControl.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CommandIds.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "Histogram.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"
#include "VideoProbe.h"

namespace {

using libtavrinfile::FrameMarker;
using libtavrinfile::FrameMarkerService;

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;
constexpr int kFrames = 2;
constexpr int kExportTimeoutMs = 60000;

// A sky of 1000 to 1499 with a saturated patch (red when overflow is
// marked) and one of 60000 (yellow), both inside the rows the player marks.
uint16_t SkyValue(int frame, int32_t x, int32_t y) {
  if (x >= 20 && x < 24 && y >= 30 && y < 34) return 65535;
  if (x >= 20 && x < 24 && y >= 60 && y < 64) return 60000;
  return static_cast<uint16_t>(1000 + (x * 7 + y * 3 + frame * 11) % 500);
}

bool WriteSky(const QString& path) {
  libtavrinfile::AdvFileSpec description;
  description.width = kWidth;
  description.height = kHeight;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(SkyValue(f, x, y));
    }
    description.frames.push_back(libtavrinfile::AdvFrameSpec::Exposed(
        511220225120000000 + int64_t{f} * 40000000, 40'000'000, libtavrinfile::AdvFileBuilder::RawPayload16(pixels)));
  }
  return libtavrinfile::AdvFileBuilder::Build(description).WriteTo(QFile::encodeName(path).toStdString());
}

uint32_t Rgb(const std::vector<uint8_t>& rgb, size_t pixel) {
  return uint32_t{rgb[3 * pixel]} << 16 | uint32_t{rgb[3 * pixel + 1]} << 8 | rgb[3 * pixel + 2];
}

}  // namespace

class AviExportColoursTest : public QObject {
  Q_OBJECT

 private slots:
  void overflowAndMarkersShowAsInThePlayer();
};

void AviExportColoursTest::overflowAndMarkersShowAsInThePlayer() {
  TestSettings settings;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString source = folder.filePath(QStringLiteral("sky.adv"));
  QVERIFY(WriteSky(source));

  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), source}));
  COrbicastDoc& document = *app.document();
  COrbicastView& view = *app.view();
  // Levels well below the patches: overflow shows in full red and yellow.
  view.histogramControl()->control().histogram().SetLevels(900, 1600, 32767);
  view.overflowSwitch()->setChecked(true);

  // One marker of each colour, made in the Frame Markers window, opaque and
  // drawn with lines of their exact colour (medium: 48 x 48 pictures around
  // their positions).
  QVERIFY(app.commands().Execute(command_id::kFrameMarkers));
  auto* markers = qobject_cast<CDlgFrameMarkers*>(app.toolDialog(command_id::kFrameMarkers));
  QVERIFY(markers != nullptr);
  struct Look {
    int32_t type;
    int32_t color;
    int32_t x, y;
  };
  for (const Look& look : {Look{FrameMarker::kCrosshairs, FrameMarker::kYellow, 60, 40},
                           Look{FrameMarker::kCircle, FrameMarker::kRed, 95, 60},
                           Look{FrameMarker::kArrow, FrameMarker::kGreen, 50, 20}}) {
    markers->AddMarker();
    FrameMarker* marker = FrameMarkerService::Instance().Selected();
    QVERIFY(marker != nullptr);
    marker->SetType(look.type);
    marker->SetColor(look.color);
    marker->SetPosition(1, kFrames, look.x, look.y);
  }

  QVERIFY(app.commands().Execute(command_id::kExport));
  auto* dialog = qobject_cast<CDlgExportVideoFile*>(app.toolDialog(command_id::kExport));
  QVERIFY(dialog != nullptr);
  dialog->formatList()->setCurrentText(QStringLiteral("AVI"));
  const QString target = folder.filePath(QStringLiteral("sky.avi"));
  dialog->targetEdit()->setText(target);
  dialog->OnStartStop();
  QVERIFY(dialog->isExporting());
  QVERIFY(QTest::qWaitFor([&] { return !dialog->isExporting(); }, kExportTimeoutMs));
  QVERIFY(QFile::exists(target));

  const std::vector<uint8_t> rgb = tavrintest::DecodeRgb(QFile::encodeName(target).toStdString());
  const size_t framePixels = size_t{kWidth} * kHeight;
  QCOMPARE(rgb.size(), framePixels * 3 * kFrames);

  // Frame by frame, every decoded pixel is the player's: exactly, but for
  // the greys 252 to 254, whose entries the colours took (shown at most two
  // levels off).
  for (int f = 0; f < kFrames; ++f) {
    QVERIFY(document.ReadFrame(f));
    std::vector<uint32_t> shown(framePixels);
    view.Preprocess(document.currentFrame()->pixels.data(), shown.data(), kWidth, kHeight, false);
    std::map<uint32_t, int> colours;
    for (size_t k = 0; k < framePixels; ++k) {
      const uint32_t player = shown[k];
      const uint32_t decoded = Rgb(rgb, f * framePixels + k);
      ++colours[player];
      const uint32_t grey = player & 0xFF;
      const bool nearTopGrey = player == grey * 0x010101u && grey >= 252 && grey <= 254;
      if (nearTopGrey) {
        QVERIFY(decoded == 0x00FBFBFBu || decoded == 0x00FFFFFFu);
        continue;
      }
      if (decoded != player) {
        QFAIL(qPrintable(QStringLiteral("frame %1 pixel (%2, %3): player %4, AVI %5")
                             .arg(f)
                             .arg(k % kWidth)
                             .arg(k / kWidth)
                             .arg(player, 6, 16, QLatin1Char('0'))
                             .arg(decoded, 6, 16, QLatin1Char('0'))));
      }
    }
    // The frame holds what the comparison is about: both overflow colours
    // and every marker colour, in numbers.
    QVERIFY(colours[0x00FF0000u] >= 16);   // the saturated patch and the circle
    QVERIFY(colours[0x00FFFF00u] >= 16);   // the 60000 patch and the crosshairs
    QVERIFY(colours[0x0000FF00u] >= 10);   // the arrow
    QCOMPARE(Rgb(rgb, f * framePixels + 31 * kWidth + 21), 0x00FF0000u);
    QCOMPARE(Rgb(rgb, f * framePixels + 61 * kWidth + 21), 0x00FFFF00u);
  }
}

QTEST_MAIN(AviExportColoursTest)
#include "AviExportColoursTest.moc"
