/*
 * Reads the Caps, Num and Scroll Lock indicators from the X server through XKB when built with X11
 * and running on an X11 connection. In every other case the state is unknown.
 */
#include "KeyboardLockState.h"

#ifdef TAVRIN_HAVE_X11
#include <QGuiApplication>
#include <X11/XKBlib.h>

namespace {

bool IndicatorOn(Display* display, const char* name) {
  // True asks only for an existing atom, so a name the server never interned counts as off.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on == True;
}

}  // namespace

std::optional<LockKeys> KeyboardLockState::Query() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->display() == nullptr) return std::nullopt;
  Display* display = x11->display();
  return LockKeys{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                  IndicatorOn(display, "Scroll Lock")};
}

#else

std::optional<LockKeys> KeyboardLockState::Query() { return std::nullopt; }

#endif
