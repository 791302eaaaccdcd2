// The program with a circle marker linked to the star tracker on the
// brightest star of the first frame, overflow and crosshair on, for looking
// at the player view's overlays before their dialogs exist:
//   player_view_harness FILE.adv [--play] [--screenshot OUT.png]
// The welcome message is closed by itself.

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "CMainFrame.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "TrackerService.h"
#include "WidgetUserPrompt.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: player_view_harness FILE.adv [--play] [--screenshot OUT.png]\n");
    return 2;
  }
  QTimer closeWelcome;
  QObject::connect(&closeWelcome, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closeWelcome.start(200);
  WidgetUserPrompt prompt;
  COrbicastApp app(prompt);
  if (!app.InitInstance({args[0], args[1]})) return 1;
  closeWelcome.stop();

  COrbicastDoc& document = *app.document();
  COrbicastView& view = *app.view();
  const AdvFrame* frame = document.currentFrame();
  if (frame == nullptr) return 1;
  // The brightest pixel away from the edges.
  const int32_t w = static_cast<int32_t>(document.frameWidth());
  const int32_t h = static_cast<int32_t>(document.frameHeight());
  int32_t bestX = w / 2, bestY = h / 2;
  uint16_t best = 0;
  for (int32_t y = 40; y < h - 40; ++y) {
    for (int32_t x = 40; x < w - 40; ++x) {
      const uint16_t v = frame->pixels[size_t(y) * size_t(w) + size_t(x)];
      if (v > best) best = v, bestX = x, bestY = y;
    }
  }
  auto& markers = libtavrinfile::FrameMarkerService::Instance();
  markers.SetDrawingProvider(&app);
  markers.SetFile(&document);
  static libtavrinfile::FrameMarker circle;
  circle.SetName("Star");
  circle.SetPosition(1, static_cast<int32_t>(document.frameCount()), bestX, bestY);
  circle.SetLinkedToTracker(true);
  markers.AddMarker(&circle);
  auto& tracker = libtavrinfile::TrackerService::Instance();
  tracker.SetEnabled(true);
  tracker.SetCentre(bestX, bestY);
  view.overflowSwitch()->click();
  view.crosshairSwitch()->click();
  app.mainFrame()->resize(1100, 850);
  if (args.contains(QStringLiteral("--play"))) view.TogglePlayback();

  const int shot = args.indexOf(QStringLiteral("--screenshot"));
  if (shot > 0 && shot + 1 < args.size()) {
    const QString out = args[shot + 1];
    QTimer::singleShot(1500, [&app, out] {
      const bool saved = app.mainFrame()->grab().save(out);
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return QApplication::exec();
}
